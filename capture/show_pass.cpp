#include "capture/show_pass.hpp"

#include "app/show_driver.hpp"
#include "capture/progress.hpp"
#include "capture/sprite_compositor.hpp"
#include "capture/stop.hpp"
#include "capture/tool_lines.hpp"

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>

namespace {

const float frameTime = 1.0f / framesPerSecond;

// True when the two frames, as readAreas puts them, hold the same pixels in the areas.
bool sameIn(const std::vector<PictureArea>& areas, const std::vector<sf::Uint8>& a, const std::vector<sf::Uint8>& b)
{
    const std::size_t stride = std::size_t{pictureWidth} * 4;
    for (const PictureArea& area : areas) {
        for (unsigned y = area.top; y < area.bottom; ++y) {
            const std::size_t at = (pictureHeight - 1 - y) * stride + std::size_t{area.left} * 4;
            if (std::memcmp(a.data() + at, b.data() + at, std::size_t{area.right - area.left} * 4) != 0)
                return false;
        }
    }
    return true;
}

// A rough end of the show for the progress line, once the name scroller has filled its list
// of `names`: a name every releaseEvery, the end endAfter after the list runs out, and up to a
// frame lost per timer.
std::int64_t estimateEnd(std::int64_t scrollerStart, std::size_t names)
{
    const NameScrollerTimers timers = nameScrollerTimers();
    const double releases = static_cast<double>(names) + 1.0;
    const double seconds = releases * timers.releaseEvery + timers.endAfter;
    return scrollerStart + static_cast<std::int64_t>(std::ceil(seconds * framesPerSecond)) +
           static_cast<std::int64_t>(releases) + 1;
}

// Frames that nobody asked to see still have to run, so that the show's state advances as it
// does live; they are composed and not drawn. Of a frame that is, only the areas where it may
// differ from what the target holds are drawn, and of a video frame those areas alone are read
// back and converted again: the video's frames follow one another, so from its second frame on
// the target holds the video's frame before. A video frame of whole pictures on black (the
// logos fading) is made on the CPU rather than drawn (capture/sprite_compositor.hpp); the target
// then no longer holds it, and the next frame drawn is drawn whole.
ShowPassResult runPass(const ShowPass& pass, OffScreenTargets& targets, Progress* progress)
{
    ShowPassResult result;
    std::int64_t& frame = result.framesRun;
    std::int64_t& scrollerStart = result.scrollerStart;
    std::vector<sf::Uint8> pixels;
    FramePicture picture;
    FramePicture onTarget; // what the target holds, once haveDrawn
    TextureInk ink;
    SpriteCompositor compositor;
    // haveDrawn: onTarget holds the list of the last frame drawn or composed; targetHoldsList:
    // the target holds that frame's pixels (a composed frame is not on it).
    bool haveDrawn = false;
    bool targetHoldsList = true;
    bool haveVideo = false; // a video frame has been handed over: the frame before this one
    const std::vector<PictureArea> everywhere = {PictureArea{0, 0, pictureWidth, pictureHeight}};
    // The show goes on until a frame step says it has ended.
    bool goesOn = true;
    while (goesOn && !StopRequest::requested()) {
        const bool inVideo = pass.writer != nullptr && frame >= pass.videoFirst &&
                             (pass.videoEnd < 0 || frame < pass.videoEnd);
        bool still = false;
        for (const StillRequest& request : *pass.stills)
            still = still || request.frame == frame;

        const FrameReport report = composeShow(targets.full, frame == 0 ? 0.0f : frameTime, picture);
        goesOn = report.goesOn;
        if (scrollerStart < 0 && report.scene == ShowScene::nameScroller)
            scrollerStart = frame;
        if (result.songStart < 0 && report.songPlays > 0)
            result.songStart = frame;
        if (progress != nullptr && scrollerStart >= 0 && frame == scrollerStart)
            progress->setEstimate(estimateEnd(scrollerStart, report.names));

        if (inVideo || still) {
            const std::vector<PictureArea> differ =
                haveDrawn ? PictureAreas::mayDiffer(onTarget, picture, targets.full, &ink) : everywhere;
            const std::vector<PictureArea> changed = !inVideo    ? std::vector<PictureArea>()
                                                     : haveVideo ? differ
                                                                 : everywhere;
            bool compose = inVideo && !still && !changed.empty() && compositor.suits(picture, targets.full);
            if (compose && !compositor.learnt()) {
                // Learning draws on the target.
                targetHoldsList = false;
                compose = compositor.learn(targets);
            }
            bool written = true;
            if (inVideo && changed.empty() && !still) {
                written = pass.writer->submitSame();
            } else if (compose) {
                // Made on the CPU rather than drawn, into the writer's buffer; the first frame of
                // its textures is drawn as well, and must come out the same.
                std::vector<sf::Uint8>& frameBuffer = pass.writer->nextBuffer();
                compositor.compose(picture, changed, frameBuffer);
                if (compositor.firstOfItsKind(picture)) {
                    drawAreas(targets, picture, targetHoldsList ? differ : everywhere);
                    targets.full.display();
                    targetHoldsList = true;
                    readAreas(targets.full, changed, pixels);
                    if (!sameIn(changed, pixels, frameBuffer)) {
                        compositor.giveUp();
                        readAreas(targets.full, changed, frameBuffer);
                    }
                } else {
                    targetHoldsList = false;
                }
                std::swap(onTarget, picture);
                haveDrawn = true;
                written = pass.writer->submit(changed);
            } else {
                if (!differ.empty() || !targetHoldsList) {
                    drawAreas(targets, picture, targetHoldsList ? differ : everywhere);
                    targets.full.display();
                    targetHoldsList = true;
                }
                if (!differ.empty()) {
                    // The next frame is composed over the other list.
                    std::swap(onTarget, picture);
                    haveDrawn = true;
                }
                // A video frame is read straight into the writer's buffer.
                std::vector<sf::Uint8>& frameBuffer = inVideo ? pass.writer->nextBuffer() : pixels;
                readAreas(targets.full, still ? everywhere : changed, frameBuffer);
                for (const StillRequest& request : *pass.stills) {
                    if (request.frame == frame && !saveStill(frameBuffer, request.path))
                        result.ok = false;
                }
                if (inVideo)
                    written = pass.writer->submit(changed);
            }
            if (inVideo) {
                if (!written) {
                    if (progress != nullptr)
                        progress->endLine();
                    if (!StopRequest::requested())
                        say("the video's encoder (ffmpeg) stopped taking frames");
                    result.ok = false;
                    ++frame;
                    break;
                }
                haveVideo = true;
                ++result.videoFrames;
                if (pass.reportVideoFrames != nullptr && (result.videoFrames % 15 == 0))
                    pass.reportVideoFrames(result.videoFrames);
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

} // namespace

ShowPass passFor(const CaptureOptions& options, FrameWriter* writer)
{
    ShowPass pass;
    pass.stills = &options.stills;
    pass.writer = writer;
    pass.videoFirst = options.videoFirstFrame;
    pass.videoEnd = options.hasTo ? options.videoEndFrame : -1;
    pass.lastNeeded = lastFrameNeeded(options);
    return pass;
}

ShowPassResult playShow(const ShowPass& pass, OffScreenTargets& targets, bool showProgress)
{
    if (!showProgress)
        return runPass(pass, targets, nullptr);
    Progress progress(pass.lastNeeded + 1);
    // A line of the show's, e.g. a sprite missing when the names start, is not glued to the
    // progress line.
    const OtherLinesApart apart(std::cerr, progress);
    const ShowPassResult result = runPass(pass, targets, &progress);
    progress.finish(result.framesRun);
    return result;
}

bool videoWithinShow(std::int64_t videoFirstFrame, std::int64_t videoEndFrame, std::int64_t framesRun)
{
    if (videoEndFrame - videoFirstFrame > 0)
        return true;
    say("the show ends at " + frameTimeText(framesRun - 1) + " (frame " + std::to_string(framesRun - 1) +
        "), before the video's start; nothing written");
    return false;
}

void sayWhereTheVideoStops(const CaptureOptions& options, std::int64_t videoEndFrame, std::int64_t framesRun)
{
    if (options.hasTo && videoEndFrame < options.videoEndFrame)
        std::cerr << "morbeku-capture: the show ends at " << frameTimeText(framesRun - 1) << " (frame "
                  << framesRun - 1 << "); the video stops there." << std::endl;
}
