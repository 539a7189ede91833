// morbeku-capture, the capture tool: plays the show off-screen with fixed frame times and
// writes stills and a video of it. It loads the show and draws its frames through the very
// functions the window loop calls (app/show_driver.hpp), so what it writes is what the live
// show shows at the same moment. This is its outline; each step is a module of this folder.

#include "app/show_driver.hpp"
#include "capture/encoder.hpp"
#include "capture/options.hpp"
#include "capture/part_split.hpp"
#include "capture/parts.hpp"
#include "capture/preflight.hpp"
#include "capture/progress.hpp"
#include "capture/read_back.hpp"
#include "capture/show_pass.hpp"
#include "capture/soundtrack.hpp"
#include "capture/stop.hpp"
#include "capture/tool_lines.hpp"
#include "capture/work_folder.hpp"

#include <cstdint>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const double started = steadySeconds();
    CaptureOptions options;
    if (const RunEnd end = readCommandLine(argc, argv, options))
        return *end;
    std::string ffmpeg;
    if (!readyToWork(options, ffmpeg) || !takeStopSignals())
        return 1;
    useThePartsCores(options);
    OffScreenTargets targets;
    if (!targets.create())
        return 1;
    if (options.part)
        return runPart(options, ffmpeg, targets);

    // With more than one process the video is cut into parts, which needs the show's end
    // first: this pass runs the show without a video (the stills on the way), the parts then
    // draw it. In one process the pass hands its frames to the encoder.
    const bool video = !options.videoPath.empty();
    const VideoPlan plan = video ? planAndSayIt(options) : VideoPlan{};
    VideoWork work;
    VideoEncoder encoder;
    if (video && !makeWorkFolder(options.videoPath, work))
        return 1;
    if (video && !plan.inParts && !encoder.start(ffmpeg, work.picture()))
        return 1;

    loadShow();
    // The parts' progress is the one shown; the pass that finds the end for them is short.
    const ShowPassResult pass = playShow(passFor(options, encoder.writer()), targets, !plan.inParts);
    if (StopRequest::requested()) {
        encoder.abandon();
        return stoppedBySignal(video);
    }
    const bool stillsWritten = stillsWithinShow(options.stills, pass.framesRun) && pass.ok;
    if (!video)
        return stillsWritten ? 0 : 1;

    const std::int64_t videoEnd = videoEndFrame(options, plan.inParts, pass.framesRun, pass.videoFrames);
    if (!stillsWritten || !videoWithinShow(options.videoFirstFrame, videoEnd, pass.framesRun)) {
        encoder.abandon();
        return 1;
    }
    // The soundtrack is encoded while the frames are: the muxer at the end then copies both. A
    // soundtrack that fails while the video's encoder has failed already (a full disk fails
    // both) is not the first cause: that encoder is named too.
    const auto sayIfTheVideoFailed = [&] {
        if (!plan.inParts && encoder.failedAlready())
            say("the video's encoder (ffmpeg) failed (" + encoder.endDescription() + ") before that");
    };
    if (!writeSoundtrack(showSong(), pass.songStart, options.videoFirstFrame, videoEnd, work.soundtrack())) {
        sayIfTheVideoFailed();
        encoder.abandon();
        return 1;
    }
    ChildProcess soundEncoder;
    if (const RunEnd end = startSoundEncoder(ffmpeg, work, soundEncoder)) {
        encoder.abandon();
        return *end;
    }
    if (plan.inParts) {
        const std::vector<PartRange> parts = cutIntoParts(options, plan, pass, videoEnd, work);
        if (!writePartList(parts, work.partList()))
            return 1;
        if (const RunEnd end = runParts(parts, plan))
            return *end;
    } else if (const RunEnd end = finishVideo(encoder)) {
        return *end;
    }
    sayWhereTheVideoStops(options, videoEnd, pass.framesRun);

    if (const RunEnd end = finishSoundtrack(soundEncoder))
        return *end;
    if (StopRequest::requested())
        return stoppedBySignal(video);
    if (const RunEnd end = muxVideo(ffmpeg, work, plan.inParts))
        return *end;
    return moveVideoToItsName(work, options.videoPath, videoEnd - options.videoFirstFrame, started) ? 0 : 1;
}
