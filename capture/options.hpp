#pragma once

// The capture tool's command line.

#include <cstdint>
#include <string>
#include <vector>

struct StillRequest {
    double seconds = 0.0;
    std::int64_t frame = 0; // round(seconds * framesPerSecond)
    std::string path;
};

struct CaptureOptions {
    bool help = false;
    std::vector<StillRequest> stills;
    std::string videoPath; // empty: no video
    bool hasFrom = false;
    bool hasTo = false;
    double fromSeconds = 0.0;
    double toSeconds = 0.0;
    std::int64_t videoFirstFrame = 0; // first frame of the video
    std::int64_t videoEndFrame = 0;   // one past its last frame, when hasTo
    bool hasJobs = false;
    unsigned jobs = 0; // processes for a video; 0: as many as the cores we may use

    // The hidden worker form "--part FIRST END CORES FILE": encode the frames [FIRST, END)
    // alone, without sound, to FILE, with threads for CORES cores, and the count of frames
    // done on standard output.
    bool part = false;
    std::int64_t partFirstFrame = 0;
    std::int64_t partEndFrame = 0;
    std::int64_t partCores = 1;
    std::string partPath;
};

// The most processes --jobs takes.
const unsigned maxJobs = 256;

// The frame that shows the given moment of the show.
std::int64_t frameAt(double seconds);

// Reads the arguments; false, with the reason in `error`, when they make no sense.
bool parseOptions(int argc, char** argv, CaptureOptions& options, std::string& error);

// The last frame the pass over the show needs for what the options ask (the latest still, the
// video's last frame), or -1 when it runs to the show's end (a video without --to).
std::int64_t lastFrameNeeded(const CaptureOptions& options);

// One past the video's last frame, once the pass has run `framesRun` frames: with parts, the
// --to frame or the show's end, whichever comes first; in one process, after the frames the
// pass handed to the encoder.
std::int64_t videoEndFrame(const CaptureOptions& options, bool inParts, std::int64_t framesRun,
                           std::int64_t videoFramesWritten);
