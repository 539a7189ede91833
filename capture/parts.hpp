#pragma once

// A video cut into parts, each drawn and encoded by its own process of this program (the
// hidden --part form), side by side. Each part runs the show from its first frame, so every
// part shows what one process would show at the same frames.

#include "capture/child_process.hpp"
#include "capture/progress.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

class PartRunner {
public:
    // `program` is this program; each part gets threads for `coresEach` cores.
    PartRunner(std::string program, unsigned coresEach);
    // Stops what still runs.
    ~PartRunner();

    // Runs every part at once and shows their frames done on `progress`. True when all parts
    // were written. A failing part, or a stop request (capture/stop.hpp), stops the
    // others; a failure is reported on std::cerr.
    bool run(const std::vector<PartRange>& parts, Progress& progress);

private:
    struct Worker {
        ChildProcess process;
        std::string pending; // output not yet ended by a line end
        std::int64_t done = 0;
        bool finished = false;
    };
    void readProgress(Worker& worker);
    void stopAll();

    std::string program;
    unsigned coresEach;
    std::vector<std::unique_ptr<Worker>> workers;
};
