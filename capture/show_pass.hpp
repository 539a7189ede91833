#pragma once

// One pass over the show, frame by frame at exactly 1/60 s, through the show's own frame step
// (app/show_driver.hpp): the stills saved and the video's frames handed to the encoder on the
// way, and what the pass learnt of the show (its length, the song's start, the names' start).

#include "capture/frame_writer.hpp"
#include "capture/options.hpp"
#include "capture/read_back.hpp"

#include <cstdint>
#include <vector>

// What one pass over the show asks for: stills, and the video frames [videoFirst, videoEnd)
// handed to `writer` (none without one; videoEnd -1: to the show's end). The pass stops after
// lastNeeded, or at the show's end when it is -1.
struct ShowPass {
    const std::vector<StillRequest>* stills = nullptr;
    FrameWriter* writer = nullptr;
    std::int64_t videoFirst = 0;
    std::int64_t videoEnd = -1;
    std::int64_t lastNeeded = -1;
    // Called with the count of video frames written, every 15 of them; none when null.
    void (*reportVideoFrames)(std::int64_t frames) = nullptr;
};

struct ShowPassResult {
    std::int64_t framesRun = 0;
    std::int64_t songStart = -1;     // the frame that started the song, -1 before it
    std::int64_t scrollerStart = -1; // the name scroller's first frame, -1 before it
    std::int64_t videoFrames = 0;    // handed to the writer
    bool ok = true;                  // false when a still or a video frame could not be written
};

// The pass for what the options ask: their stills, and the video's frames handed to `writer`
// (none without one).
ShowPass passFor(const CaptureOptions& options, FrameWriter* writer);

// Plays the show through the pass. With `showProgress` a progress line counts its frames,
// and the show's own lines (a sprite missing when the names start) keep apart from it.
ShowPassResult playShow(const ShowPass& pass, OffScreenTargets& targets, bool showProgress);

// Says when the show ended before the video's first frame, so that there is no video; false then.
bool videoWithinShow(std::int64_t videoFirstFrame, std::int64_t videoEndFrame, std::int64_t framesRun);
// Says when the show ended before the video's asked end (--to), where the video stops.
void sayWhereTheVideoStops(const CaptureOptions& options, std::int64_t videoEndFrame, std::int64_t framesRun);
