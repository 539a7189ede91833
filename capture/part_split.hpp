#pragma once

// How a video is shared out among processes: how many parts run at once, and which frames
// each draws. A part has at least shortestPart frames, and the parts cost about the same,
// the intro's frames counting introFrameCost times a name scroller frame.

#include "capture/jobs.hpp"
#include "capture/options.hpp"

#include <cstdint>
#include <string>
#include <vector>

// A part shorter than this costs more in starting up than it saves.
const std::int64_t shortestPart = 120;
// An intro frame costs about this many name scroller frames to draw and encode, most of it
// the encoder's work on the logos' detail: 300 frames of the intro took 15.2 to 19.0 s of CPU
// (2 to 7 s and 10 to 15 s) against 11.0 to 11.5 s for 300 of the names (40 to 45 s), each
// part's run up to its first frame included, measured in one run with --jobs 1.
const double introFrameCost = 1.6;

// How many parts can run at once, from --jobs or from what the machine lets us use, and the
// tool's first line, which says so and why.
struct VideoPlan {
    unsigned jobs = 1;
    double cpus = 1.0; // cores' worth of CPU to share among the parts' threads
    bool inParts = false;
    std::string line; // without the tool's name
};

// The plan for the video the options ask for, on a machine that allows `machine`. The
// video's length is known only with --to; without it the line says "up to".
VideoPlan planVideo(const CaptureOptions& options, const JobsChoice& machine);

struct PartRange {
    std::int64_t firstFrame = 0;
    std::int64_t endFrame = 0; // one past the last
    std::string path;          // the part's picture, H.264 in MP4
};

// Cuts the frames [firstFrame, endFrame) into at most `jobs` parts of nearly equal cost, none
// shorter than `shortest` frames unless the whole is; frames before `heavyEnd` cost
// `heavyCost` times the others. Their files are part-NNN.mp4 in `folder`.
std::vector<PartRange> splitParts(std::int64_t firstFrame, std::int64_t endFrame, unsigned jobs,
                                  std::int64_t shortest, std::int64_t heavyEnd, double heavyCost,
                                  const std::string& folder);

// The list that ffmpeg's concat demuxer joins the parts by: each part's file, named relative
// to the list (which lies beside them), with its duration. Without the duration the join takes
// each part's as its file gives it, in whole milliseconds, and the frames after it slip by the
// rounding.
std::string partListText(const std::vector<PartRange>& parts);
