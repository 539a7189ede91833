#include "capture_support.hpp"

#include <SFML/Audio/InputSoundFile.hpp>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace capture {

const std::string toolPath = MORBEKU_CAPTURE_TOOL;
const std::string showFolder = MORBEKU_SHOW_FOLDER;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

void collect(const std::string& root, const std::string& relative, std::vector<std::string>& out)
{
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = relative.empty() ? name : relative + "/" + name;
        out.push_back(path);
        struct stat info {};
        if (stat((root + "/" + path).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            collect(root, path, out);
    }
    closedir(dir);
}

std::vector<std::string> childEnvironment(const EnvChanges& changes)
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line = *entry;
        const std::string name = line.substr(0, line.find('='));
        const bool changed = std::any_of(changes.begin(), changes.end(),
                                         [&](const auto& change) { return change.first == name; });
        if (!changed)
            env.push_back(line);
    }
    for (const auto& change : changes) {
        if (change.second)
            env.push_back(change.first + "=" + *change.second);
    }
    return env;
}

} // namespace

TempFolder::TempFolder()
{
    char pattern[] = "/tmp/morbeku-capture-test-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        root = pattern;
}

TempFolder::~TempFolder()
{
    if (!root.empty())
        nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> TempFolder::listing() const
{
    std::vector<std::string> out;
    collect(root, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

Child::Child(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env,
             const TempFolder& logs)
{
    static int counter = 0;
    ++counter;
    outPath = logs.file(".child-" + std::to_string(counter) + ".out");
    errPath = logs.file(".child-" + std::to_string(counter) + ".err");
    const std::vector<std::string> environment = childEnvironment(env);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    id = fork();
    if (id == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || chdir(cwd.c_str()) != 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
}

Child::~Child()
{
    if (id > 0) {
        ::kill(id, SIGKILL);
        waitpid(id, nullptr, 0);
    }
}

RunResult Child::wait(double timeoutSeconds)
{
    RunResult result;
    if (id <= 0)
        return result;
    int status = 0;
    const double deadline = now() + timeoutSeconds;
    for (;;) {
        const pid_t done = waitpid(id, &status, WNOHANG);
        if (done == id)
            break;
        if (now() > deadline) {
            ::kill(id, SIGKILL);
            waitpid(id, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    id = -1;
    result.timeLimit = timeoutSeconds;
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return result;
}

RunResult run(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env,
              double timeoutSeconds)
{
    TempFolder logs;
    Child child(argv, cwd, env, logs);
    return child.wait(timeoutSeconds);
}

RunResult runTool(const std::vector<std::string>& args, const EnvChanges& env, const std::string& cwd,
                  double timeoutSeconds)
{
    std::vector<std::string> argv{toolPath};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, cwd, env, timeoutSeconds);
}

std::string describe(const RunResult& result)
{
    std::string how;
    if (result.exited)
        how = "exit status " + std::to_string(result.status);
    else if (result.signal != 0)
        how = "killed by signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) + ")";
    else
        how = "no status (it never ran)";
    if (result.timedOut)
        how += ", sent by the test at its time limit of " + std::to_string(static_cast<long>(result.timeLimit)) + " s";
    return how + "; stderr:\n" + result.err;
}

std::vector<std::string> processesNaming(const std::string& marker)
{
    std::vector<std::string> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string command = readFile("/proc/" + pid + "/cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (command.find(marker) != std::string::npos)
            found.push_back(pid + ": " + command);
    }
    closedir(proc);
    return found;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text, bool executable)
{
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        chmod(path.c_str(), 0755);
}

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::map<std::string, std::string> probeStream(const std::string& file, const std::string& stream)
{
    std::map<std::string, std::string> fields;
    const RunResult probe = run({"/usr/bin/ffprobe", "-v", "error", "-count_packets", "-select_streams", stream,
                                 "-show_entries", "stream", "-of", "default=noprint_wrappers=1", file},
                                "/");
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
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
    return end == probe.out.c_str() ? -1.0 : value;
}

sf::Image videoFrame(const std::string& file, int frame, const TempFolder& scratch)
{
    const std::string png = scratch.file("frame-" + std::to_string(frame) + ".png");
    run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file, "-vf",
         "select=eq(n\\," + std::to_string(frame) + ")", "-frames:v", "1", png},
        "/");
    sf::Image image;
    if (!image.loadFromFile(png))
        return sf::Image();
    return image;
}

sf::Image lastVideoFrame(const std::string& file, const TempFolder& scratch)
{
    // Each frame of the last quarter second overwrites the picture; the last one stays.
    const std::string png = scratch.file("last-frame.png");
    run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-sseof", "-0.25", "-i", file, "-update", "1", png},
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
        for (std::size_t c = 0; c < 3; ++c) {
            const double d = static_cast<double>(p[i * 4 + c]) - q[i * 4 + c];
            sum += d * d;
        }
    }
    const double mse = sum / (3.0 * static_cast<double>(count));
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

double meanDifference(const sf::Image& a, const sf::Image& b, const sf::IntRect& area)
{
    if (a.getSize() != b.getSize() || a.getSize().x == 0)
        return -1.0;
    double sum = 0.0;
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
            sum += p.r + p.g + p.b;
        }
    }
    return sum / (3.0 * area.width * area.height);
}

bool readSound(const std::string& path, Sound& sound)
{
    sf::InputSoundFile file;
    if (!file.openFromFile(path))
        return false;
    sound.rate = file.getSampleRate();
    sound.channels = file.getChannelCount();
    sound.samples.resize(static_cast<std::size_t>(file.getSampleCount()));
    sound.samples.resize(static_cast<std::size_t>(file.read(sound.samples.data(), sound.samples.size())));
    return true;
}

bool decodeAudio(const std::string& video, const TempFolder& scratch, Sound& sound)
{
    const std::string wav = scratch.file("decoded.wav");
    run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-i", video, "-map", "0:a:0", "-c:a", "pcm_s16le",
         wav},
        "/");
    return readSound(wav, sound);
}

bool readSong(Song& song)
{
    std::ifstream in(showFolder + "/assets/music.json");
    const nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
    if (list.is_discarded() || !list.contains("music") || !list["music"].contains("demo_song"))
        return false;
    const nlohmann::json& entry = list["music"]["demo_song"];
    song.volume = entry.value("volume", 100.0);
    song.loopToMs = entry.value("loopTo", 0.0);
    return readSound(showFolder + "/" + entry.value("file", std::string()), song.sound);
}

std::vector<double> playedSong(const Song& song, long long start, std::size_t count)
{
    const long long frames = static_cast<long long>(song.sound.frames());
    const long long loopStart = std::llround(song.loopToMs * song.sound.rate / 1000.0);
    const double gain = song.volume / 100.0;
    std::vector<double> out(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        long long position = start + static_cast<long long>(i);
        if (position < 0)
            continue;
        if (position >= frames)
            position = loopStart + (position - frames) % (frames - loopStart);
        out[i] = gain * song.sound.samples[static_cast<std::size_t>(position) * song.sound.channels];
    }
    return out;
}

Alignment align(const Sound& got, const std::vector<double>& expected, long maxLag)
{
    Alignment best;
    double energy = 0.0;
    for (double value : expected)
        energy += value * value;
    if (energy == 0.0 || got.channels == 0)
        return best;
    const long count = static_cast<long>(std::min(expected.size(), got.frames()));
    bool first = true;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double error = 0.0;
        double used = 0.0;
        // Every third frame is plenty to tell a match from a miss.
        for (long i = maxLag; i < count - maxLag; i += 3) {
            const double difference = got.samples[static_cast<std::size_t>(i) * got.channels] -
                                      expected[static_cast<std::size_t>(i + lag)];
            error += difference * difference;
            used += expected[static_cast<std::size_t>(i + lag)] * expected[static_cast<std::size_t>(i + lag)];
        }
        const double relative = used > 0.0 ? std::sqrt(error / used) : 1.0;
        if (first || relative < best.relativeError) {
            best.lag = lag;
            best.relativeError = relative;
            first = false;
        }
    }
    return best;
}

} // namespace capture
