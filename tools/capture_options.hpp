#pragma once

// The capture tool's command line.

#include <cstdint>
#include <string>
#include <vector>

struct StillRequest {
    double seconds = 0.0;
    std::int64_t frame = 0;  // round(seconds * 60)
    std::string path;
};

struct CaptureOptions {
    bool help = false;
    std::vector<StillRequest> stills;
    std::string videoPath;  // empty: no video
    bool hasFrom = false;
    bool hasTo = false;
    double fromSeconds = 0.0;
    double toSeconds = 0.0;
    std::int64_t videoFirstFrame = 0;  // first frame of the video
    std::int64_t videoEndFrame = 0;    // one past its last frame, when hasTo
};

// The frame that shows the given moment of the show.
std::int64_t frameAt(double seconds);

// Reads the arguments; false, with the reason in `error`, when they make no sense.
bool parseOptions(int argc, char** argv, CaptureOptions& options, std::string& error);

extern const char* const captureUsage;
