// morbeku-capture: plays the show off-screen with fixed frame times and writes stills and a
// video of it. It loads the show and draws its frames through the very functions the window
// loop calls, so what it writes is what the live show shows at the same moment.

#include "app/display_check.hpp"
#include "app/frame.hpp"
#include "capture/child_process.hpp"
#include "capture/colour.hpp"
#include "capture/frame_writer.hpp"
#include "capture/jobs.hpp"
#include "capture/options.hpp"
#include "capture/parts.hpp"
#include "capture/progress.hpp"
#include "capture/soundtrack.hpp"
#include "capture/stop.hpp"
#include "capture/work_folder.hpp"
#include "registry/music_manager.hpp"
#include "scenes/name_scroller.hpp"
#include "state/picture.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/OpenGL.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/System/Err.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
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

// The tool's own lines. A part sends the show's lines nowhere (runPart), but not these.
std::ostream* toolLines = &std::cerr;

void fail(const std::string& message) { *toolLines << "morbeku-capture: " << message << std::endl; }

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

// The frames come converted already (FrameWriter), the top row first, and the stream is tagged
// as they are converted. `threads` 0 leaves the encoder's threads to ffmpeg.
std::vector<std::string> encoderArguments(const std::string& ffmpeg, const std::string& picture,
                                          unsigned threads = 0)
{
    // clang-format off
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pixel_format", "yuv420p",
            "-video_size", std::to_string(pictureWidth) + "x" + std::to_string(pictureHeight),
            "-framerate", std::to_string(framesPerSecond), "-i", "pipe:0",
            "-an", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p"};
    // clang-format on
    const std::vector<std::string> tags = colourTagArguments();
    args.insert(args.end(), tags.begin(), tags.end());
    args.insert(args.end(), {"-threads", std::to_string(threads), "-f", "mp4", "file:" + picture});
    return args;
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
    const int signalNumber = StopRequest::signalNumber();
    fail("stopped by signal " + std::to_string(signalNumber) + (video ? "; no video written" : ""));
    return 128 + signalNumber;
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

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
    while (running && !StopRequest::requested()) {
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
                    if (progress != nullptr)
                        progress->endLine();
                    if (!StopRequest::requested())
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

// Takes what is written to it and throws it away.
class Nowhere : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// While it lives, the show's own lines (its registries' on std::cerr, SFML's on sf::err()) go
// nowhere, and the tool's lines still go out.
class ShowLinesSilenced {
public:
    ShowLinesSilenced()
        : ownLines(std::cerr.rdbuf()), cerrBuffer(std::cerr.rdbuf()), sfmlBuffer(sf::err().rdbuf())
    {
        toolLines = &ownLines;
        std::cerr.rdbuf(&nowhere);
        sf::err().rdbuf(&nowhere);
    }
    ~ShowLinesSilenced()
    {
        std::cerr.rdbuf(cerrBuffer);
        sf::err().rdbuf(sfmlBuffer);
        toolLines = &std::cerr;
    }
    ShowLinesSilenced(const ShowLinesSilenced&) = delete;
    ShowLinesSilenced& operator=(const ShowLinesSilenced&) = delete;

private:
    Nowhere nowhere;
    std::ostream ownLines;
    std::streambuf* cerrBuffer;
    std::streambuf* sfmlBuffer;
};

// The hidden --part form: the frames [first, end) of the show, encoded without sound into the
// file given, for the process that runs the parts.
int runPart(const CaptureOptions& options, const std::string& ffmpeg, sf::RenderTexture& small,
            sf::RenderTexture& full)
{
    // The process that runs the parts has played the show through every frame a part plays
    // and reported each of the show's faults once: a part keeps them to itself.
    const ShowLinesSilenced quiet;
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
        FrameWriter writer(encoder, pictureWidth, pictureHeight);
        ShowPass pass;
        pass.stills = &noStills;
        pass.writer = &writer;
        pass.videoFirst = options.partFirstFrame;
        pass.videoEnd = options.partEndFrame;
        pass.lastNeeded = options.partEndFrame - 1;
        pass.reportToParent = true;
        result = playShow(pass, small, full, nullptr);
        if (result.ok && !StopRequest::requested() && !writer.finish())
            result.ok = false;
    }
    bool ok = result.ok && !StopRequest::requested();
    if (ok && result.videoFrames != options.partEndFrame - options.partFirstFrame) {
        fail("the show ends at frame " + std::to_string(result.framesRun - 1) +
             ", before the part's end (frame " + std::to_string(options.partEndFrame - 1) + ")");
        ok = false;
    }
    if (ok && !encoder.wait()) {
        if (!StopRequest::requested())
            fail("ffmpeg failed to encode frames " + std::to_string(options.partFirstFrame) + " to " +
                 std::to_string(options.partEndFrame - 1));
        ok = false;
    }
    if (!ok) {
        encoder.kill();
        ::unlink(options.partPath.c_str());
        return StopRequest::requested() ? 128 + StopRequest::signalNumber() : 1;
    }
    reportFramesDone(result.videoFrames);
    return 0;
}

// How many parts can run at once, from --jobs or from what the machine lets us use, and the
// first line, which says so and why. `frames` is the video's length when it is known (--to),
// else -1.
struct VideoPlan {
    unsigned jobs = 1;
    double cpus = 1.0;
    bool inParts = false;
};

VideoPlan planVideo(const CaptureOptions& options, std::int64_t frames)
{
    VideoPlan plan;
    const JobsChoice machine = chooseJobs(readMachineShare(), maxJobs);
    plan.cpus = machine.cpus;
    plan.jobs = options.hasJobs ? options.jobs : machine.jobs;
    std::string why =
        options.hasJobs ? "as --jobs " + std::to_string(options.jobs) + " asks" : machine.reason;
    // Parts of at least shortestPart frames each.
    const std::int64_t most =
        frames < 0 ? plan.jobs : std::min<std::int64_t>(plan.jobs, frames / shortestPart);
    if (most < plan.jobs)
        why += "; " + std::to_string(frames) + " frames make at most " + std::to_string(most) + " parts of " +
               std::to_string(shortestPart);
    plan.inParts = plan.jobs > 1 && most > 1;
    if (plan.inParts)
        *toolLines << "morbeku-capture: the video in " << (frames < 0 ? "up to " : "") << most
                   << " parts at once: " << why << std::endl;
    else if (plan.jobs > 1)
        *toolLines << "morbeku-capture: the video in one process: it is too short to share out (" << frames
                   << " frames; a part takes at least " << shortestPart << ")" << std::endl;
    else
        *toolLines << "morbeku-capture: the video in one process: " << why << std::endl;
    return plan;
}

} // namespace

int main(int argc, char** argv)
{
    const double started = steadySeconds();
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
    if (video) {
        const std::string problem = videoTargetProblem(options.videoPath);
        if (!problem.empty()) {
            fail(problem);
            return 1;
        }
    }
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

    if (!StopRequest::install()) {
        fail(std::string("cannot take the stop signals: ") + std::strerror(errno));
        return 1;
    }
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

    // With more than one process the video is cut into parts, which needs the end first: this
    // pass runs the show without a video (the stills on the way), the parts then draw it.
    VideoPlan plan;
    if (video)
        plan = planVideo(options, options.hasTo ? options.videoEndFrame - options.videoFirstFrame : -1);
    const bool inParts = video && plan.inParts;

    VideoWork work;
    ChildProcess encoder;
    std::unique_ptr<FrameWriter> writer;
    if (video) {
        for (const std::string& name : removeAbandonedWork(folderOf(options.videoPath)))
            fail("removed " + name + ", the work folder of a capture that ended without removing it");
        if (!work.create(options.videoPath, error)) {
            fail(error);
            return 1;
        }
        if (!inParts) {
            if (!encoder.start(encoderArguments(ffmpeg, work.picture()), true)) {
                fail("cannot start " + ffmpeg);
                return 1;
            }
            writer = std::make_unique<FrameWriter>(encoder, pictureWidth, pictureHeight);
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

    ShowPass pass;
    pass.stills = &options.stills;
    pass.writer = writer.get();
    pass.videoFirst = options.videoFirstFrame;
    pass.videoEnd = options.hasTo ? options.videoEndFrame : -1;
    pass.lastNeeded = lastNeeded;
    // The parts' progress is the one shown; the pass that finds the end for them is short.
    std::unique_ptr<Progress> passProgress;
    std::unique_ptr<OtherLinesApart> apart;
    if (!inParts) {
        passProgress = std::make_unique<Progress>(lastNeeded + 1);
        // A line of the show's, e.g. a sprite missing when the names start, is not glued to
        // the progress line.
        apart = std::make_unique<OtherLinesApart>(std::cerr, *passProgress);
    }
    const ShowPassResult result = playShow(pass, small, full, passProgress.get());
    const std::int64_t framesRun = result.framesRun;
    if (passProgress)
        passProgress->finish(framesRun);
    if (StopRequest::requested()) {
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
            options.videoFirstFrame, videoEnd, plan.jobs, shortestPart,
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
        const unsigned cpus = static_cast<unsigned>(std::max(1.0, std::floor(plan.cpus)));
        PartRunner runner("/proc/self/exe", std::max(1u, cpus / static_cast<unsigned>(parts.size())));
        // The progress clock starts with the parts, so that its speed is theirs.
        Progress progress(videoFrames);
        const OtherLinesApart apartFromParts(std::cerr, progress);
        if (!runner.run(parts, progress)) {
            if (StopRequest::requested())
                return statusForSignal(video);
            fail("nothing written");
            return 1;
        }
    } else {
        if (!writer->finish()) {
            encoder.kill();
            if (StopRequest::requested())
                return statusForSignal(video);
            fail("ffmpeg stopped taking frames; nothing written");
            return 1;
        }
        if (!encoder.wait()) {
            if (StopRequest::requested())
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
    if (StopRequest::requested())
        return statusForSignal(video);

    ChildProcess muxer;
    if (!muxer.start(muxerArguments(ffmpeg, work, inParts), false)) {
        fail("cannot start " + ffmpeg);
        return 1;
    }
    if (!muxer.wait()) {
        if (StopRequest::requested())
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
              << frameTimeText(videoFrames) << ", in " << (steadySeconds() - started) << " s" << std::endl;
    return 0;
}
