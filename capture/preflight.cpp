/*
 * Settles whether a run can go ahead before anything is drawn. The command line is handled first
 * and may already end the run with an exit status. The options it filled in are then checked
 * against the machine, stopping at the first problem, which gets one line. The ffmpeg path found
 * on the way goes back to the caller through a parameter.
 */
#include "capture/preflight.hpp"

#include "app/display_check.hpp"
#include "capture/child_process.hpp"
#include "capture/stop.hpp"
#include "capture/tool_place.hpp"
#include "capture/work_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// This program's place, from its own file as the kernel names it (every link resolved).
ToolPlace placeOfThisProgram()
{
    std::string program(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
    // readlink adds no terminator and does not report a cut path, so a length that fills the whole
    // buffer counts as a failure too; the caller then gets a default ToolPlace.
    if (length <= 0 || static_cast<std::size_t>(length) >= program.size())
        return {};
    program.resize(static_cast<std::size_t>(length));
    return placeOfProgram(folderOf(program), [](const std::string& path) { return isFolder(path); });
}

} // namespace

RunEnd readCommandLine(int argc, char** argv, CaptureOptions& options)
{
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        say(error);
        std::cerr << "Try 'morbeku-capture --help'." << std::endl;
        return 2;
    }
    if (options.help) {
        std::cout << captureUsage(placeOfThisProgram());
        return 0;
    }
    // No value means the run goes on; 0 and 2 above are exit statuses that end it.
    return std::nullopt;
}

bool readyToWork(const CaptureOptions& options, std::string& ffmpeg)
{
    // The path is relative, so the answer depends on the folder the program was started in.
    if (!isFolder("assets")) {
        const std::string here = absoluteFolder(".");
        say("no assets/ folder in " + (here.empty() ? std::string(".") : here) + ": " +
            whereToRun(placeOfThisProgram()));
        return false;
    }
    for (const StillRequest& still : options.stills) {
        if (!isFolder(folderOf(still.path))) {
            say("cannot write " + still.path + ": no folder " + folderOf(still.path));
            return false;
        }
    }
    const bool video = !options.videoPath.empty();
    if (video) {
        const std::string problem = videoTargetProblem(options.videoPath);
        if (!problem.empty()) {
            say(problem);
            return false;
        }
    }
    // A part run encodes as well, so it needs ffmpeg even when no video path is set.
    if (video || options.part) {
        ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty()) {
            say("a video needs ffmpeg, and there is none on PATH (Debian: apt-get install ffmpeg)");
            return false;
        }
    }
    // SFML aborts when it cannot open the display; say so plainly before any target is made.
    std::string why;
    if (!displayAvailable(why)) {
        say("OpenGL needs an X display and " + why + ": run me under xvfb-run -a");
        return false;
    }
    return true;
}

bool takeStopSignals()
{
    if (StopRequest::install())
        return true;
    say(std::string("cannot take the stop signals: ") + std::strerror(errno));
    return false;
}
