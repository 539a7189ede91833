// morbeku-capture: plays the show off-screen with fixed frame times and writes stills and a
// video of it. It loads the show and draws its frames through the very functions the window
// loop calls, so what it writes is what the live show shows at the same moment.

#include "app/frame.hpp"
#include "registry/music_manager.hpp"
#include "scenes/name_scroller.hpp"
#include "scenes/shared_state.hpp"
#include "tools/capture_audio.hpp"
#include "tools/capture_options.hpp"
#include "tools/capture_process.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>
#include <SFML/System/Clock.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

// The music player is a process-wide object, and building it opens the audio device before
// main() runs. This runs before any of those objects are built and sends OpenAL Soft to its
// silent device, so the capture never makes a sound (the variable outranks any config file).
__attribute__((constructor(101))) static void useSilentAudio()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
}

namespace {

const unsigned width = 1920;
const unsigned height = 1080;
const float frameTime = 1.0f / 60.0f;

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signalNumber)
{
    stopSignal = signalNumber;
}

void installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write to ffmpeg returns, and we stop
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A dead ffmpeg shows up as a failed write, not as the end of the tool.
    signal(SIGPIPE, SIG_IGN);
}

void fail(const std::string& message)
{
    std::cerr << "morbeku-capture: " << message << std::endl;
}

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string absoluteFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr)
        return "";
    return resolved;
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string frameTimeText(std::int64_t frame)
{
    return secondsText(static_cast<double>(frame) / 60.0);
}

// A private folder beside the video for its intermediate files, so that the finished file
// moves to its name in one rename and nothing is left under that name if the work stops.
class VideoWork {
public:
    bool create(const std::string& target)
    {
        const std::string folder = absoluteFolder(folderOf(target));
        if (folder.empty() || !isFolder(folder)) {
            fail("cannot write the video: no folder " + folderOf(target));
            return false;
        }
        std::string pattern = folder + "/." + baseOf(target) + ".capture-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) {
            fail("cannot write the video into " + folder + ": " + std::strerror(errno));
            return false;
        }
        dir = name.data();
        return true;
    }
    ~VideoWork() { remove(); }
    std::string picture() const { return dir + "/picture.mp4"; }
    std::string soundtrack() const { return dir + "/soundtrack.wav"; }
    std::string finished() const { return dir + "/video.mp4"; }
    void remove()
    {
        if (dir.empty())
            return;
        ::unlink(picture().c_str());
        ::unlink(soundtrack().c_str());
        ::unlink(finished().c_str());
        ::rmdir(dir.c_str());
        dir.clear();
    }

private:
    std::string dir;
};

std::vector<std::string> encoderArguments(const std::string& ffmpeg, const std::string& picture)
{
    return {ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pixel_format", "rgba", "-video_size", "1920x1080",
            "-framerate", "60", "-i", "pipe:0",
            // OpenGL hands the rows over bottom first.
            "-vf", "vflip", "-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
            "-f", "mp4", "file:" + picture};
}

std::vector<std::string> muxerArguments(const std::string& ffmpeg, const VideoWork& work)
{
    return {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
            "-i", "file:" + work.picture(), "-i", "file:" + work.soundtrack(),
            "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
            "-movflags", "+faststart", "-f", "mp4", "file:" + work.finished()};
}

// The progress line: frames done, of how many, and the speed against the show's own clock.
class Progress {
public:
    explicit Progress(std::int64_t total) : total(total), interactive(isatty(STDERR_FILENO) == 1) {}

    void setEstimate(std::int64_t frames) { estimate = frames; }

    void update(std::int64_t done, bool force = false)
    {
        const float now = clock.getElapsedTime().asSeconds();
        // In place on a terminal; in a log one line now and then.
        const float every = interactive ? 0.25f : 10.0f;
        if (!force && now - lastShown < every)
            return;
        lastShown = now;
        std::string of;
        if (total > 0)
            of = " of " + std::to_string(total);
        else if (estimate > 0)
            of = " of ~" + std::to_string(estimate);
        char speed[32];
        std::snprintf(speed, sizeof speed, "%.2f", now > 0.0f ? (done / 60.0) / now : 0.0);
        std::cerr << (interactive ? "\r" : "") << "morbeku-capture: frame " << done << of << ", "
                  << speed << "x real time" << (interactive ? "   " : "\n") << std::flush;
        shown = true;
    }

    void finish(std::int64_t done)
    {
        update(done, true);
        if (interactive && shown)
            std::cerr << std::endl;
    }

    float seconds() const { return clock.getElapsedTime().asSeconds(); }

private:
    std::int64_t total;
    std::int64_t estimate = 0;
    bool interactive;
    bool shown = false;
    float lastShown = -1.0f;
    sf::Clock clock;
};

// A rough end of the show for the progress line, once the name scroller has filled its list:
// a name every 1.5 s, the end 5 s after the list runs out, and up to a frame lost per timer.
std::int64_t estimateEnd(std::int64_t scrollerStart)
{
    const double releases = static_cast<double>(scrollerList.size()) + 1.0;
    return scrollerStart + static_cast<std::int64_t>(std::ceil((releases * 1.5 + 5.0) * 60.0)) +
           static_cast<std::int64_t>(releases) + 1;
}

// The frame's pixels as OpenGL keeps them: RGBA, the bottom row first. Reading the render
// texture's framebuffer directly is several times faster than copying its texture to an image.
void readFrame(sf::RenderTexture& target, std::vector<sf::Uint8>& pixels)
{
    pixels.resize(std::size_t{width} * height * 4);
    target.setActive(true);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
}

bool saveStill(const std::vector<sf::Uint8>& pixels, const std::string& path)
{
    sf::Image image;
    image.create(width, height, pixels.data());
    image.flipVertically();

    // Written under a temporary name beside it, so that a failed save leaves no broken PNG.
    const std::string temporary = folderOf(path) + "/." + baseOf(path) + "." + std::to_string(getpid()) + ".png";
    if (!image.saveToFile(temporary)) {
        ::unlink(temporary.c_str());
        fail("cannot write " + path);
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        fail("cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

int statusForSignal(bool video)
{
    fail("stopped by signal " + std::to_string(stopSignal) + (video ? "; no video written" : ""));
    return 128 + stopSignal;
}

} // namespace

int main(int argc, char** argv)
{
    CaptureOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        fail(error);
        std::cerr << "Try 'morbeku-capture --help'." << std::endl;
        return 2;
    }
    if (options.help) {
        std::cout << captureUsage;
        return 0;
    }

    if (!isFolder("assets")) {
        const std::string here = absoluteFolder(".");
        fail("no assets/ folder in " + (here.empty() ? std::string(".") : here) +
             ": run me in the show's working folder (build/show/ after a build)");
        return 1;
    }
    for (const StillRequest& still : options.stills) {
        if (!isFolder(folderOf(still.path))) {
            fail("cannot write " + still.path + ": no folder " + folderOf(still.path));
            return 1;
        }
    }
    const bool video = !options.videoPath.empty();
    std::string ffmpeg;
    if (video) {
        ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            fail("a video needs ffmpeg, and there is none on PATH (Debian: apt-get install ffmpeg)");
            return 1;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        fail("OpenGL needs an X display and DISPLAY is not set: run me under xvfb-run -a");
        return 1;
    }

    installSignalHandlers();

    // Frames that nobody asked to see still have to run, so that the show's state advances
    // as it does live; they are drawn on a tiny target.
    sf::RenderTexture small;
    sf::RenderTexture full;
    if (!small.create(64, 36) || !full.create(width, height)) {
        fail("cannot create an off-screen " + std::to_string(width) + "x" + std::to_string(height) + " target");
        return 1;
    }

    VideoWork work;
    ChildProcess encoder;
    if (video) {
        if (!work.create(options.videoPath))
            return 1;
        if (!encoder.start(encoderArguments(ffmpeg, work.picture()), true)) {
            fail("cannot start " + ffmpeg);
            return 1;
        }
    }

    loadShow();

    // The last frame the run needs, or -1 to run to the show's end.
    std::int64_t lastNeeded = -1;
    if (!video || options.hasTo) {
        for (const StillRequest& still : options.stills)
            lastNeeded = std::max(lastNeeded, still.frame);
        if (video)
            lastNeeded = std::max(lastNeeded, options.videoEndFrame - 1);
    }
    Progress progress(lastNeeded + 1);

    std::int64_t frame = 0;
    std::int64_t songStart = -1;
    std::int64_t scrollerStart = -1;
    std::int64_t videoFrames = 0;
    std::vector<sf::Uint8> pixels;
    bool ok = true;
    while (running && stopSignal == 0) {
        const bool inVideo =
            video && frame >= options.videoFirstFrame && (!options.hasTo || frame < options.videoEndFrame);
        bool wanted = inVideo;
        for (const StillRequest& still : options.stills)
            wanted = wanted || still.frame == frame;

        if (scrollerStart < 0 && sceneNumber == 1)
            scrollerStart = frame;
        sf::RenderTexture& target = wanted ? full : small;
        frameStep(target, frame == 0 ? 0.0f : frameTime);
        if (songStart < 0 && MusicManager::playCalls() > 0)
            songStart = frame;
        if (scrollerStart >= 0 && frame == scrollerStart)
            progress.setEstimate(estimateEnd(scrollerStart));

        if (wanted) {
            full.display();
            readFrame(full, pixels);
            if (inVideo) {
                if (!encoder.write(pixels.data(), pixels.size(), stopSignal)) {
                    if (stopSignal == 0)
                        fail("ffmpeg stopped taking frames");
                    ok = false;
                    break;
                }
                ++videoFrames;
            }
            for (const StillRequest& still : options.stills) {
                if (still.frame == frame && !saveStill(pixels, still.path))
                    ok = false;
            }
        }

        ++frame;
        progress.update(frame);
        if (lastNeeded >= 0 && frame > lastNeeded)
            break;
    }
    const std::int64_t framesRun = frame;
    progress.finish(framesRun);
    if (stopSignal != 0)
        return statusForSignal(video);

    for (const StillRequest& still : options.stills) {
        if (still.frame >= framesRun) {
            fail("the show ends at " + frameTimeText(framesRun - 1) + " (frame " + std::to_string(framesRun - 1) +
                 "): no still at " + secondsText(still.seconds) + " for " + still.path);
            ok = false;
        }
    }
    if (!video)
        return ok ? 0 : 1;

    if (!ok) {
        encoder.kill();
        return 1;
    }
    if (videoFrames == 0) {
        encoder.kill();
        fail("the show ends at " + frameTimeText(framesRun - 1) + " (frame " + std::to_string(framesRun - 1) +
             "), before the video's start; nothing written");
        return 1;
    }
    if (!encoder.wait(stopSignal)) {
        if (stopSignal != 0)
            return statusForSignal(video);
        fail("ffmpeg failed to encode the video; nothing written");
        return 1;
    }
    const std::int64_t videoEnd = options.videoFirstFrame + videoFrames;
    if (options.hasTo && videoEnd < options.videoEndFrame)
        std::cerr << "morbeku-capture: the show ends at " << frameTimeText(framesRun - 1) << " (frame "
                  << framesRun - 1 << "); the video stops there." << std::endl;

    if (!writeSoundtrack(MusicManager::find("demo_song"), songStart, options.videoFirstFrame, videoEnd,
                         work.soundtrack()))
        return 1;
    if (stopSignal != 0)
        return statusForSignal(video);

    ChildProcess muxer;
    if (!muxer.start(muxerArguments(ffmpeg, work), false)) {
        fail("cannot start " + ffmpeg);
        return 1;
    }
    if (!muxer.wait(stopSignal)) {
        if (stopSignal != 0)
            return statusForSignal(video);
        fail("ffmpeg failed to add the soundtrack; nothing written");
        return 1;
    }
    if (std::rename(work.finished().c_str(), options.videoPath.c_str()) != 0) {
        fail("cannot move the video to " + options.videoPath + ": " + std::strerror(errno));
        return 1;
    }
    std::cerr << "morbeku-capture: wrote " << options.videoPath << ": " << videoFrames << " frames, "
              << frameTimeText(videoFrames) << ", in " << progress.seconds() << " s" << std::endl;
    return 0;
}
