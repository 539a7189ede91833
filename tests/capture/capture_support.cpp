/*
 * Runs the capture tool and the ffmpeg programs as child processes and turns what they leave into
 * values that tests can compare. Every run goes through childSetup and finish; runTool puts a
 * watch on progress between the two, while run has a plain time limit. The video helpers have
 * ffmpeg write a picture, raw samples or a WAV file into the caller's scratch folder and load that
 * file. They start in the root folder, so the paths given to them must be absolute. The remaining
 * functions measure pictures, or lay the song as it should sound against a recording.
 */
#include "capture_support.hpp"

#include "support/clock.hpp"
#include "support/files.hpp"

#include <nlohmann/json.hpp>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace capture {

const std::string toolPath = MORBEKU_CAPTURE_TOOL;

support::ChildSetup childSetup(const std::vector<std::string>& argv, const std::string& cwd,
                               const support::EnvChanges& env)
{
    support::ChildSetup setup;
    setup.argv = argv;
    setup.workingFolder = cwd;
    setup.environment.change(env);
    return setup;
}

RunResult finish(support::ChildProcess& child, double timeoutSeconds)
{
    RunResult result;
    // An end before the limit leaves this false, and so does a failed wait after which the child
    // was not killed at its limit. The fields below are read only once the wait is over.
    result.timedOut = !child.waitForExit(timeoutSeconds) && child.killedAtLimit();
    result.exited = child.exitedNormally();
    result.status = child.exitStatus();
    result.signal = child.signalNumber();
    result.ending = child.ending();
    result.out = child.output();
    result.err = child.errors();
    return result;
}

RunResult run(const std::vector<std::string>& argv, const std::string& cwd, const support::EnvChanges& env,
              double timeoutSeconds)
{
    support::ChildProcess child;
    child.start(childSetup(argv, cwd, env));
    return finish(child, timeoutSeconds);
}

namespace {

// The frame named by the last progress line ("morbeku-capture: frame N ..."), or -1.
long lastProgressFrame(const std::string& errors)
{
    const std::string key = "morbeku-capture: frame ";
    const std::size_t at = errors.rfind(key);
    // strtol stops at the first character that is no digit, so "frame 1200 of" gives 1200. A line
    // caught half written can give a smaller number, which runTool does not take for progress; a
    // later poll reads it whole.
    return at == std::string::npos ? -1 : std::strtol(errors.c_str() + at + key.size(), nullptr, 10);
}

} // namespace

RunResult runTool(const std::vector<std::string>& args, const support::EnvChanges& env,
                  const std::string& cwd)
{
    std::vector<std::string> argv{toolPath};
    argv.insert(argv.end(), args.begin(), args.end());
    support::ChildProcess child;
    child.start(childSetup(argv, cwd, env));

    // Starting at -1 lets frame 0 count as progress, while the -1 that means no progress line yet
    // does not.
    long reached = -1;
    double advanced = support::now();
    double longestStall = 0;
    bool stalled = false;
    while (child.running()) {
        const long frame = lastProgressFrame(child.errors());
        const double now = support::now();
        // Only a higher frame restarts the clock; the same line read again, or a lower number,
        // does not.
        if (frame > reached) {
            reached = frame;
            advanced = now;
        }
        // Taken after the restart above, so a wait that ends in this poll counts only up to the
        // poll before, about a quarter of a second short.
        longestStall = std::max(longestStall, now - advanced);
        if (now - advanced > toolStallSeconds) {
            child.killNow();
            stalled = true;
            break;
        }
        support::sleepFor(0.25);
    }
    // The child has ended or been killed by now, so no further time is granted; finish only
    // collects what is left.
    RunResult result = finish(child, 0.0);
    result.longestStall = longestStall;
    if (stalled) {
        // The kill came from the loop above and not from finish's limit, so it is recorded by
        // hand. If no frame was ever named, the text says frame -1.
        result.timedOut = true;
        result.ending = "killed by the test after " + std::to_string(static_cast<int>(toolStallSeconds)) +
                        " s without a later frame (the last named was frame " + std::to_string(reached) +
                        "): " + result.ending;
    }
    return result;
}

std::string describe(const RunResult& result) { return result.ending + "; stderr:\n" + result.err; }

std::vector<std::string> processesNaming(const std::string& marker)
{
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        // Only the folders in /proc whose names are all digits stand for processes; entries such
        // as "meminfo" are passed over.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string command = support::readFile("/proc/" + pid + "/cmdline");
        // The kernel separates the arguments with NUL bytes. As spaces they make one readable
        // line.
        std::replace(command.begin(), command.end(), '\0', ' ');
        // The test's own process is left out, since its command line may hold the marker too and
        // it would kill itself.
        if (command.find(marker) != std::string::npos && std::stol(pid) != getpid()) {
            found.push_back(pid + ": " + command);
            // A left-over found is a failure already; it must not live on past the test.
            ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
        }
    }
    closedir(proc);
    return found;
}

std::map<std::string, std::string> probeStream(const std::string& file, const std::string& stream)
{
    std::map<std::string, std::string> fields;
    // Counting packets makes ffprobe read the whole stream, and it adds the nb_read_packets field.
    const RunResult probe =
        run({"/usr/bin/ffprobe", "-v", "error", "-count_packets", "-select_streams", stream, "-show_entries",
             "stream", "-of", "default=noprint_wrappers=1", file},
            "/");
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The line is cut at its first equals sign, so a value may hold others. If a key comes
        // twice, the later value stays.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

double probeDuration(const std::string& file)
{
    const RunResult probe = run({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                 "default=noprint_wrappers=1:nokey=1", file},
                                "/");
    char* end = nullptr;
    const double value = std::strtod(probe.out.c_str(), &end);
    // When strtod reads no number it leaves end at the start of the text, as with empty output or
    // "N/A".
    return end == probe.out.c_str() ? -1.0 : value;
}

sf::Image videoFrame(const std::string& file, int frame, const support::TempFolder& scratch)
{
    const std::string png = scratch.file("frame-" + std::to_string(frame) + ".png");
    // The backslash keeps the comma inside eq() from ending the filter in ffmpeg's filter syntax.
    // For frame 90 the filter reads select=eq(n\,90).
    run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file, "-vf",
         "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", png},
        "/");
    sf::Image image;
    if (!image.loadFromFile(png))
        return sf::Image();
    return image;
}

sf::Image videoFrameAsPlayed(const std::string& file, int frame, const support::TempFolder& scratch)
{
    std::map<std::string, std::string> tags = probeStream(file, "v:0");
    // A tag that ffprobe did not give reads as empty text, atoi makes 0 of it, and the check below
    // refuses the file.
    const unsigned width = static_cast<unsigned>(std::atoi(tags["width"].c_str()));
    const unsigned height = static_cast<unsigned>(std::atoi(tags["height"].c_str()));
    // The arithmetic below holds for 4:2:0 samples only, with a colour plane of exactly half the
    // width and half the height.
    if (tags["pix_fmt"] != "yuv420p" || width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0)
        return sf::Image();
    // The samples as the decoder gives them, no conversion.
    const std::string raw = scratch.file("frame-" + std::to_string(frame) + ".yuv");
    run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file, "-vf",
         "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
         "yuv420p", raw},
        "/");
    const std::string samples = support::readFile(raw);
    // One full plane and two quarter planes: 1920 x 1080 gives 2073600 + 2 x 518400 = 3110400
    // bytes. This check also keeps the plane pointers below within the data.
    if (samples.size() != std::size_t{width} * height * 3 / 2)
        return sf::Image();

    // The luma weights of the matrix the tags name.
    double kr = 0.2126, kb = 0.0722;
    const std::string& matrix = tags["color_space"];
    if (matrix == "smpte170m" || matrix == "bt470bg") {
        kr = 0.299;
        kb = 0.114;
    }
    // Any other value, or none, counts as limited range.
    const bool fullRange = tags["color_range"] == "pc";
    const double kg = 1.0 - kr - kb;
    const auto* y = reinterpret_cast<const unsigned char*>(samples.data());
    const unsigned char* u = y + std::size_t{width} * height;
    const unsigned char* v = u + std::size_t{width / 2} * (height / 2);
    sf::Image image;
    image.create(width, height);
    // Samples beyond the nominal range give values below 0 or above 1, so they are clamped before
    // rounding; a limited-range luma of 10 becomes 0.
    auto level = [](double value) {
        return static_cast<sf::Uint8>(std::lround(std::min(1.0, std::max(0.0, value)) * 255.0));
    };
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned x = 0; x < width; ++x) {
            // Two by two pixels share one colour sample, taken without smoothing. At width 1920,
            // row 3 and x 5 use sample 1 x 960 + 2 = 962.
            const std::size_t c = std::size_t{row / 2} * (width / 2) + x / 2;
            // Limited range puts black at 16 and white at 235. A luma of 126 with both colour
            // samples at 128 gives 110 / 219, which is level 128 in all three channels.
            const double luma = fullRange ? y[std::size_t{row} * width + x] / 255.0
                                          : (y[std::size_t{row} * width + x] - 16) / 219.0;
            const double cb = fullRange ? (u[c] - 128) / 255.0 : (u[c] - 128) / 224.0;
            const double cr = fullRange ? (v[c] - 128) / 255.0 : (v[c] - 128) / 224.0;
            const double r = luma + 2.0 * (1.0 - kr) * cr;
            const double b = luma + 2.0 * (1.0 - kb) * cb;
            // Luma is the weighted sum of red, green and blue, so green is what remains once the
            // other two are known.
            const double g = (luma - kr * r - kb * b) / kg;
            image.setPixel(x, row, sf::Color(level(r), level(g), level(b)));
        }
    }
    return image;
}

sf::Image lastVideoFrame(const std::string& file, const support::TempFolder& scratch)
{
    // Each frame of the last quarter second overwrites the picture; the last one stays.
    const std::string png = scratch.file("last-frame.png");
    // The seek from the end is an input option and has to stand before -i.
    run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-sseof", "-0.25", "-i", file, "-update", "1",
         png},
        "/");
    sf::Image image;
    if (!image.loadFromFile(png))
        return sf::Image();
    return image;
}

double psnr(const sf::Image& a, const sf::Image& b)
{
    if (a.getSize() != b.getSize() || a.getSize().x == 0)
        return -1.0;
    const sf::Uint8* p = a.getPixelsPtr();
    const sf::Uint8* q = b.getPixelsPtr();
    const std::size_t count = std::size_t{a.getSize().x} * a.getSize().y;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        // Alpha, the fourth byte of each pixel, is left out.
        for (std::size_t c = 0; c < 3; ++c) {
            const double d = static_cast<double>(p[i * 4 + c]) - q[i * 4 + c];
            sum += d * d;
        }
    }
    const double mse = sum / (3.0 * static_cast<double>(count));
    // Equal pictures would divide by zero, so they get a fixed value. A difference of one level in
    // every channel gives about 48.1 dB.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double meanDifference(const sf::Image& a, const sf::Image& b, const sf::IntRect& area)
{
    if (a.getSize() != b.getSize() || a.getSize().x == 0)
        return -1.0;
    double sum = 0.0;
    // The area must lie within the picture, since getPixel does not check its coordinates, and it
    // must not be empty, because its size is the divisor. The same holds for meanLevel and
    // meanColour.
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            const sf::Color p = a.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
            const sf::Color q = b.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    }
    return sum / (3.0 * area.width * area.height);
}

double meanLevel(const sf::Image& image, const sf::IntRect& area)
{
    double sum = 0.0;
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            const sf::Color p = image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
            // The channels count equally, not by perceived brightness: pure red gives 255 / 3 =
            // 85.
            sum += p.r + p.g + p.b;
        }
    }
    return sum / (3.0 * area.width * area.height);
}

std::vector<double> meanColour(const sf::Image& image, const sf::IntRect& area)
{
    std::vector<double> sums(3, 0.0);
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            const sf::Color p = image.getPixel(static_cast<unsigned>(x), static_cast<unsigned>(y));
            sums[0] += p.r;
            sums[1] += p.g;
            sums[2] += p.b;
        }
    }
    for (double& sum : sums)
        sum /= static_cast<double>(area.width) * area.height;
    return sums;
}

bool decodeAudio(const std::string& video, const support::TempFolder& scratch, support::RecordedSound& sound)
{
    const std::string wav = scratch.file("decoded.wav");
    // No rate or channel count is asked for, so ffmpeg keeps those of the track.
    run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-i", video, "-map", "0:a:0", "-c:a",
         "pcm_s16le", wav},
        "/");
    return support::readSound(wav, sound);
}

bool readSong(Song& song)
{
    std::ifstream in(support::showFolder + "/assets/music.json");
    // With exceptions switched off, a missing or malformed file yields a discarded value, which
    // the next check turns into false.
    const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
    if (list.is_discarded() || !list.contains("music") || !list["music"].contains("demo_song"))
        return false;
    const nlohmann::json& entry = list["music"]["demo_song"];
    song.volume = entry.value("volume", 100.0);
    song.loopToMs = entry.value("loopTo", 0.0);
    return support::readSound(support::showFolder + "/" + entry.value("file", std::string()), song.sound);
}

std::vector<double> playedSong(const Song& song, long long start, std::size_t count)
{
    const long long frames = static_cast<long long>(song.sound.frames());
    // The loop point is stored in milliseconds and needed in frames: 500 ms at 44100 Hz is frame
    // 22050. It must lie before the song's end, or the remainder below would have a divisor of
    // zero or less.
    const long long loopStart = std::llround(song.loopToMs * song.sound.rate / 1000.0);
    const double gain = song.volume / 100.0;
    std::vector<double> out(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        long long position = start + static_cast<long long>(i);
        // Frames before the stream's start stay silent.
        if (position < 0)
            continue;
        // With 100 frames and a loop point at 40, position 250 becomes 40 + 150 % 60 = 70.
        if (position >= frames)
            position = loopStart + (position - frames) % (frames - loopStart);
        // Samples of all channels lie side by side, so the frame number times the channel count
        // lands on the left one.
        out[i] = gain * song.sound.samples[static_cast<std::size_t>(position) * song.sound.channels];
    }
    return out;
}

Alignment align(const support::RecordedSound& got, const std::vector<double>& expected, long maxLag)
{
    Alignment best;
    double energy = 0.0;
    for (double value : expected)
        energy += value * value;
    // Against silence there is nothing to match, and the defaults stand: lag 0, error 1.
    if (energy == 0.0 || got.channels == 0)
        return best;
    const long count = static_cast<long>(std::min(expected.size(), got.frames()));
    bool first = true;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double error = 0.0;
        // The loop leaves out maxLag frames at both ends, so i + lag stays from 0 to count - 1 at
        // every lag. If count is no more than twice maxLag, nothing is compared and each lag
        // scores 1.
        double used = 0.0;
        // Every third frame is plenty to tell a match from a miss.
        for (long i = maxLag; i < count - maxLag; i += 3) {
            // A positive lag means the recording runs ahead: at lag 5 its frame 1000 is held
            // against expected frame 1005.
            const double difference = got.samples[static_cast<std::size_t>(i) * got.channels] -
                                      expected[static_cast<std::size_t>(i + lag)];
            error += difference * difference;
            used += expected[static_cast<std::size_t>(i + lag)] * expected[static_cast<std::size_t>(i + lag)];
        }
        // The energy is summed anew for each lag because the stretch compared shifts with it. A
        // recording at half the expected volume scores 0.5 at the right lag.
        const double relative = used > 0.0 ? std::sqrt(error / used) : 1.0;
        // The first lag is taken whatever its score, so the result is always a measured one; on a
        // tie the lower lag stays.
        if (first || relative < best.relativeError) {
            best.lag = lag;
            best.relativeError = relative;
            first = false;
        }
    }
    return best;
}

} // namespace capture
