// morbeku-capture: plays the show off-screen with fixed frame times and writes stills and a
// video of it. It loads the show and draws its frames through the very functions the window
// loop calls, so what it writes is what the live show shows at the same moment.

#include "app/display_check.hpp"
#include "app/frame.hpp"
#include "registry/music_manager.hpp"
#include "scenes/name_scroller.hpp"
#include "state/picture.hpp"
#include "state/show_state.hpp"
#include "tools/capture_audio.hpp"
#include "tools/capture_frame_writer.hpp"
#include "tools/capture_options.hpp"
#include "tools/capture_parts.hpp"
#include "tools/capture_process.hpp"
#include "tools/capture_progress.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>
#include <SFML/System/Clock.hpp>

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// The music player is a process-wide object, and building it opens the audio device before
// main() runs. This runs before any of those objects are built and sends OpenAL Soft to its
// silent device, so the capture never makes a sound (the variable outranks any config file).
__attribute__((constructor(101))) static void useSilentAudio() { setenv("ALSOFT_DRIVERS", "null", 1); }

namespace {

const float frameTime = 1.0f / framesPerSecond;

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signalNumber) { stopSignal = signalNumber; }

void installSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked write to ffmpeg returns, and we stop
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A dead ffmpeg shows up as a failed write, not as the end of the tool.
    signal(SIGPIPE, SIG_IGN);
}

void fail(const std::string& message) { std::cerr << "morbeku-capture: " << message << std::endl; }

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
    return secondsText(static_cast<double>(frame) / framesPerSecond);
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
        location = name.data();
        return true;
    }
    ~VideoWork() { remove(); }
    const std::string& folder() const { return location; }
    std::string picture() const { return location + "/picture.mp4"; }
    std::string soundtrack() const { return location + "/soundtrack.wav"; }
    std::string partList() const { return location + "/parts.txt"; }
    std::string finished() const { return location + "/video.mp4"; }
    // The folder is ours alone (mkdtemp): everything in it goes.
    void remove()
    {
        if (location.empty())
            return;
        if (DIR* folder = opendir(location.c_str())) {
            while (dirent* entry = readdir(folder)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    ::unlink((location + "/" + name).c_str());
            }
            closedir(folder);
        }
        ::rmdir(location.c_str());
        location.clear();
    }

private:
    std::string location;
};

// The frames come converted already (FrameWriter), the top row first. `threads` 0 leaves the
// encoder's threads to ffmpeg.
std::vector<std::string> encoderArguments(const std::string& ffmpeg, const std::string& picture,
                                          unsigned threads = 0)
{
    // clang-format off
    return {ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pixel_format", "yuv420p",
            "-video_size", std::to_string(pictureWidth) + "x" + std::to_string(pictureHeight),
            "-framerate", std::to_string(framesPerSecond), "-i", "pipe:0",
            "-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
            "-threads", std::to_string(threads), "-f", "mp4", "file:" + picture};
    // clang-format on
}

// The picture from one file, or from the parts joined as they stand (the concat list names
// them relative to itself), and the soundtrack over the whole.
std::vector<std::string> muxerArguments(const std::string& ffmpeg, const VideoWork& work, bool parts)
{
    std::vector<std::string> picture = {"-i", "file:" + work.picture()};
    if (parts)
        picture = {"-f", "concat", "-i", "file:" + work.partList()};
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    args.insert(args.end(), picture.begin(), picture.end());
    args.insert(args.end(),
                {"-i", "file:" + work.soundtrack(), "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a",
                 "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4", "file:" + work.finished()});
    return args;
}

// A rough end of the show for the progress line, once the name scroller has filled its list:
// a name every scrollerReleaseEvery, the end scrollerEndAfter after the list runs out, and up
// to a frame lost per timer.
std::int64_t estimateEnd(std::int64_t scrollerStart)
{
    const double releases = static_cast<double>(scrollerList.size()) + 1.0;
    const double seconds =
        releases * static_cast<double>(scrollerReleaseEvery) + static_cast<double>(scrollerEndAfter);
    return scrollerStart + static_cast<std::int64_t>(std::ceil(seconds * framesPerSecond)) +
           static_cast<std::int64_t>(releases) + 1;
}

// The frame's pixels as OpenGL keeps them: RGBA, the bottom row first. Reading the render
// texture's framebuffer directly is several times faster than copying its texture to an image.
void readFrame(sf::RenderTexture& target, std::vector<sf::Uint8>& pixels)
{
    pixels.resize(std::size_t{pictureWidth} * pictureHeight * 4);
    target.setActive(true);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(pictureWidth), static_cast<GLsizei>(pictureHeight), GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
}

bool saveStill(const std::vector<sf::Uint8>& pixels, const std::string& path)
{
    sf::Image image;
    image.create(pictureWidth, pictureHeight, pixels.data());
    image.flipVertically();

    // Written under a temporary name beside it, so that a failed save leaves no broken PNG.
    const std::string temporary =
        folderOf(path) + "/." + baseOf(path) + "." + std::to_string(getpid()) + ".png";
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

// A part shorter than this costs more in starting up than it saves.
const std::int64_t shortestPart = 120;
// An intro frame (four full-screen sprites) costs about this many name scroller frames to
// draw and encode: 24.4 against 15.2 s of CPU for 300 frames each, measured in one run.
const double introFrameCost = 1.6;

bool writeTextFile(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The cores this process may run on.
unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// What one pass over the show asks for: stills, and the video frames [videoFirst, videoEnd)
// handed to `writer` (none without one; videoEnd -1: to the show's end). The pass stops after
// lastNeeded, or at the show's end when it is -1.
struct ShowPass {
    const std::vector<StillRequest>* stills = nullptr;
    FrameWriter* writer = nullptr;
    std::int64_t videoFirst = 0;
    std::int64_t videoEnd = -1;
    std::int64_t lastNeeded = -1;
    // A part's count of frames done goes to standard output, for the process that runs it.
    bool reportToParent = false;
};

struct ShowPassResult {
    std::int64_t framesRun = 0;
    std::int64_t songStart = -1;
    std::int64_t scrollerStart = -1; // the name scroller's first frame, -1 before it
    std::int64_t videoFrames = 0;
    bool ok = true;
};

void reportFramesDone(std::int64_t frames)
{
    const std::string line = std::to_string(frames) + "\n";
    // A parent that stopped reading does not stop the part: SIGPIPE is ignored.
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {
    }
}

// Frames that nobody asked to see still have to run, so that the show's state advances as it
// does live; they are drawn on the small target.
ShowPassResult playShow(const ShowPass& pass, sf::RenderTexture& small, sf::RenderTexture& full,
                        Progress* progress)
{
    ShowPassResult result;
    std::int64_t& frame = result.framesRun;
    std::int64_t& scrollerStart = result.scrollerStart;
    std::vector<sf::Uint8> pixels;
    while (running && stopSignal == 0) {
        const bool inVideo = pass.writer != nullptr && frame >= pass.videoFirst &&
                             (pass.videoEnd < 0 || frame < pass.videoEnd);
        bool wanted = inVideo;
        for (const StillRequest& still : *pass.stills)
            wanted = wanted || still.frame == frame;

        if (scrollerStart < 0 && sceneNumber == sceneNameScroller)
            scrollerStart = frame;
        sf::RenderTexture& target = wanted ? full : small;
        frameStep(target, frame == 0 ? 0.0f : frameTime);
        if (result.songStart < 0 && MusicManager::playCalls() > 0)
            result.songStart = frame;
        if (progress != nullptr && scrollerStart >= 0 && frame == scrollerStart)
            progress->setEstimate(estimateEnd(scrollerStart));

        if (wanted) {
            full.display();
            // A video frame is read straight into the writer's buffer.
            std::vector<sf::Uint8>& frameBuffer = inVideo ? pass.writer->nextBuffer() : pixels;
            readFrame(full, frameBuffer);
            for (const StillRequest& still : *pass.stills) {
                if (still.frame == frame && !saveStill(frameBuffer, still.path))
                    result.ok = false;
            }
            if (inVideo) {
                if (!pass.writer->submit()) {
                    if (stopSignal == 0)
                        fail("ffmpeg stopped taking frames");
                    result.ok = false;
                    ++frame;
                    break;
                }
                ++result.videoFrames;
                if (pass.reportToParent && (result.videoFrames % 15 == 0))
                    reportFramesDone(result.videoFrames);
            }
        }

        ++frame;
        if (progress != nullptr)
            progress->update(frame);
        if (pass.lastNeeded >= 0 && frame > pass.lastNeeded)
            break;
    }
    return result;
}

// The hidden --part form: the frames [first, end) of the show, encoded without sound into the
// file given, for the process that runs the parts.
int runPart(const CaptureOptions& options, const std::string& ffmpeg, sf::RenderTexture& small,
            sf::RenderTexture& full)
{
    ChildProcess encoder;
    const unsigned cores = static_cast<unsigned>(options.partCores);
    if (!encoder.start(encoderArguments(ffmpeg, options.partPath, cores), true)) {
        fail("cannot start " + ffmpeg);
        return 1;
    }
    loadShow();
    const std::vector<StillRequest> noStills;
    ShowPassResult result;
    {
        FrameWriter writer(encoder, pictureWidth, pictureHeight, stopSignal);
        ShowPass pass;
        pass.stills = &noStills;
        pass.writer = &writer;
        pass.videoFirst = options.partFirstFrame;
        pass.videoEnd = options.partEndFrame;
        pass.lastNeeded = options.partEndFrame - 1;
        pass.reportToParent = true;
        result = playShow(pass, small, full, nullptr);
        if (result.ok && stopSignal == 0 && !writer.finish())
            result.ok = false;
    }
    bool ok = result.ok && stopSignal == 0;
    if (ok && result.videoFrames != options.partEndFrame - options.partFirstFrame) {
        fail("the show ends at frame " + std::to_string(result.framesRun - 1) +
             ", before the part's end (frame " + std::to_string(options.partEndFrame - 1) + ")");
        ok = false;
    }
    if (ok && !encoder.wait(stopSignal)) {
        if (stopSignal == 0)
            fail("ffmpeg failed to encode frames " + std::to_string(options.partFirstFrame) + " to " +
                 std::to_string(options.partEndFrame - 1));
        ok = false;
    }
    if (!ok) {
        encoder.kill();
        ::unlink(options.partPath.c_str());
        return stopSignal != 0 ? 128 + stopSignal : 1;
    }
    reportFramesDone(result.videoFrames);
    return 0;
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
    if (video || options.part) {
        ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            fail("a video needs ffmpeg, and there is none on PATH (Debian: apt-get install ffmpeg)");
            return 1;
        }
    }
    // SFML aborts when it cannot open the display; say so plainly before any target is made.
    std::string why;
    if (!displayAvailable(why)) {
        fail("OpenGL needs an X display and " + why + ": run me under xvfb-run -a");
        return 1;
    }

    installSignalHandlers();
    // A part draws with the rasteriser threads of its share of the cores, unless told otherwise.
    if (options.part)
        setenv("LP_NUM_THREADS", std::to_string(options.partCores).c_str(), 0);

    // Frames that nobody asked to see still have to run, so that the show's state advances
    // as it does live; they are drawn on a tiny target.
    sf::RenderTexture small;
    sf::RenderTexture full;
    if (!small.create(64, 36) || !full.create(pictureWidth, pictureHeight)) {
        fail("cannot create an off-screen " + std::to_string(pictureWidth) + "x" +
             std::to_string(pictureHeight) + " target");
        return 1;
    }

    if (options.part)
        return runPart(options, ffmpeg, small, full);

    const unsigned jobs = options.hasJobs ? options.jobs : usableCores();
    // With more than one process the video is cut into parts, which needs the end first: this
    // pass runs the show without a video (the stills on the way), the parts then draw it.
    const bool shortVideo =
        options.hasTo && options.videoEndFrame - options.videoFirstFrame < 2 * shortestPart;
    const bool inParts = video && jobs > 1 && !shortVideo;

    VideoWork work;
    ChildProcess encoder;
    std::unique_ptr<FrameWriter> writer;
    if (video) {
        if (!work.create(options.videoPath))
            return 1;
        if (!inParts) {
            if (!encoder.start(encoderArguments(ffmpeg, work.picture()), true)) {
                fail("cannot start " + ffmpeg);
                return 1;
            }
            writer = std::make_unique<FrameWriter>(encoder, pictureWidth, pictureHeight, stopSignal);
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
    Progress progress(inParts ? 0 : lastNeeded + 1);

    ShowPass pass;
    pass.stills = &options.stills;
    pass.writer = writer.get();
    pass.videoFirst = options.videoFirstFrame;
    pass.videoEnd = options.hasTo ? options.videoEndFrame : -1;
    pass.lastNeeded = lastNeeded;
    // The parts' progress is the one shown; this pass is short.
    const ShowPassResult result = playShow(pass, small, full, inParts ? nullptr : &progress);
    const std::int64_t framesRun = result.framesRun;
    if (!inParts)
        progress.finish(framesRun);
    if (stopSignal != 0) {
        if (writer)
            writer->abandon();
        return statusForSignal(video);
    }

    bool ok = result.ok;
    for (const StillRequest& still : options.stills) {
        if (still.frame >= framesRun) {
            fail("the show ends at " + frameTimeText(framesRun - 1) + " (frame " +
                 std::to_string(framesRun - 1) + "): no still at " + secondsText(still.seconds) + " for " +
                 still.path);
            ok = false;
        }
    }
    if (!video)
        return ok ? 0 : 1;

    if (!ok) {
        if (writer)
            writer->abandon();
        encoder.kill();
        return 1;
    }
    const std::int64_t videoEnd =
        inParts ? (options.hasTo ? std::min(options.videoEndFrame, framesRun) : framesRun)
                : options.videoFirstFrame + result.videoFrames;
    const std::int64_t videoFrames = videoEnd - options.videoFirstFrame;
    if (videoFrames <= 0) {
        if (writer)
            writer->abandon();
        encoder.kill();
        fail("the show ends at " + frameTimeText(framesRun - 1) + " (frame " + std::to_string(framesRun - 1) +
             "), before the video's start; nothing written");
        return 1;
    }
    if (inParts) {
        const std::vector<PartRange> parts = splitParts(
            options.videoFirstFrame, videoEnd, jobs, shortestPart,
            result.scrollerStart >= 0 ? result.scrollerStart : framesRun, introFrameCost, work.folder());
        std::string list;
        std::string starts;
        for (const PartRange& part : parts) {
            // Without its duration the join takes each part's as its file gives it, in whole
            // milliseconds, and the frames after it slip by the rounding.
            char duration[64];
            std::snprintf(duration, sizeof duration, "duration %.6f\n",
                          static_cast<double>(part.endFrame - part.firstFrame) / framesPerSecond);
            list += "file '" + baseOf(part.path) + "'\n" + duration;
            starts += " " + std::to_string(part.firstFrame);
        }
        std::cerr << "morbeku-capture: " << videoFrames << " frames in " << parts.size()
                  << (parts.size() == 1 ? " part" : " parts") << ", starting at frames" << starts
                  << std::endl;
        if (!writeTextFile(work.partList(), list)) {
            fail("cannot write " + work.partList());
            return 1;
        }
        // The cores shared out, so that the parts' threads together do not ask for many
        // times the cores there are.
        PartRunner runner("/proc/self/exe",
                          std::max(1u, usableCores() / static_cast<unsigned>(parts.size())));
        if (!runner.run(parts, progress, stopSignal)) {
            if (stopSignal != 0)
                return statusForSignal(video);
            fail("nothing written");
            return 1;
        }
    } else {
        if (!writer->finish()) {
            encoder.kill();
            if (stopSignal != 0)
                return statusForSignal(video);
            fail("ffmpeg stopped taking frames; nothing written");
            return 1;
        }
        if (!encoder.wait(stopSignal)) {
            if (stopSignal != 0)
                return statusForSignal(video);
            fail("ffmpeg failed to encode the video; nothing written");
            return 1;
        }
    }
    if (options.hasTo && videoEnd < options.videoEndFrame)
        std::cerr << "morbeku-capture: the show ends at " << frameTimeText(framesRun - 1) << " (frame "
                  << framesRun - 1 << "); the video stops there." << std::endl;

    if (!writeSoundtrack(MusicManager::find("demo_song"), result.songStart, options.videoFirstFrame, videoEnd,
                         work.soundtrack()))
        return 1;
    if (stopSignal != 0)
        return statusForSignal(video);

    ChildProcess muxer;
    if (!muxer.start(muxerArguments(ffmpeg, work, inParts), false)) {
        fail("cannot start " + ffmpeg);
        return 1;
    }
    if (!muxer.wait(stopSignal)) {
        if (stopSignal != 0)
            return statusForSignal(video);
        fail(std::string("ffmpeg failed to ") + (inParts ? "join the parts and add" : "add") +
             " the soundtrack; nothing written");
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
