#pragma once

// A video cut into parts (capture/part_split.hpp), each drawn and encoded by its own process of
// this program (the hidden --part form), side by side, and joined without re-encoding. Each
// part runs the show from its first frame, so every part shows what one process would show at
// the same frames.

#include "capture/child_process.hpp"
#include "capture/options.hpp"
#include "capture/part_split.hpp"
#include "capture/progress.hpp"
#include "capture/read_back.hpp"
#include "capture/show_pass.hpp"
#include "capture/tool_lines.hpp"
#include "capture/work_folder.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The plan for the video the options ask for, on what this machine lets us use, and the
// tool's first line, which says it.
VideoPlan planAndSayIt(const CaptureOptions& options);

// The video's frames [options.videoFirstFrame, videoEnd) cut into parts for the plan, the
// intro's frames (before the pass's scrollerStart) counting more, with a line that says where
// they start.
std::vector<PartRange> cutIntoParts(const CaptureOptions& options, const VideoPlan& plan,
                                    const ShowPassResult& pass, std::int64_t videoEnd, const VideoWork& work);
// The list of the parts for their join (partListText); false, with a line, when it cannot be
// written.
bool writePartList(const std::vector<PartRange>& parts, const std::string& path);
// Runs the parts, as many at once as there are, with one progress line for all of them.
// Otherwise the run ends, with a line.
RunEnd runParts(const std::vector<PartRange>& parts, const VideoPlan& plan);

// For the hidden --part form: the part draws with the rasteriser threads of its share of the
// cores, unless told otherwise. Call before OpenGL starts.
void useThePartsCores(const CaptureOptions& options);
// The hidden --part form: the frames [first, end) of the show, encoded without sound into the
// file given, for the process that runs the parts; the exit status.
int runPart(const CaptureOptions& options, const std::string& ffmpeg, OffScreenTargets& targets);
