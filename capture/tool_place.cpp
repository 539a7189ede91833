/*
 * Works out from the program's own folder whether it runs installed or from a build folder, and
 * words the help and the hint on where to run it to match. placeOfProgram makes the decision once,
 * as a ToolPlace; the two text functions only read it. The folder test is passed in, so nothing
 * here touches the file system itself.
 */
#include "capture/tool_place.hpp"

namespace {

const std::string programsFolder = "/lib/games/morbeku";

// The length is compared first because the sizes are unsigned: a text shorter than the tail would
// make the subtraction wrap.
bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string usageLine =
    "Usage: morbeku-capture [--still SECONDS FILE.png]... [--video FILE.mp4 [--from SECONDS] [--to SECONDS]\n"
    "                       [--jobs N]]\n"
    "\n";

const std::string usageOptions =
    "Frame n shows the show n/60 seconds after its first frame.\n"
    "\n"
    "  --still SECONDS FILE.png  write the frame at that moment as a 1920x1080 PNG (repeatable)\n"
    "  --video FILE.mp4          write the show to its end as H.264 video at 60 fps with its\n"
    "                            song (needs ffmpeg on PATH)\n"
    "  --from SECONDS            start the video at that moment (default: the first frame)\n"
    "  --to SECONDS              end the video at that moment (default: the show's end)\n"
    "  --jobs N                  draw and encode the video in N processes at once, each its own\n"
    "                            part, joined without re-encoding (default: one per core this\n"
    "                            process may run on, as far as its CPU quota and the available\n"
    "                            memory allow, about 400 MB a process; 1: all in this process)\n"
    "  --help                    show this text\n"
    "\n"
    "It needs an X display for OpenGL; without one run it under xvfb-run -a.\n";

} // namespace

ToolPlace placeOfProgram(const std::string& programFolder,
                         const std::function<bool(const std::string&)>& isFolder)
{
    // The tail begins with a slash, so whole folder names must match: "/usr/lib/games/morbeku"
    // does, "/usr/mylib/games/morbeku" does not. The empty result has installed false and empty
    // paths, so installed must be checked before the paths are used.
    if (!endsWith(programFolder, programsFolder))
        return {};
    // "/usr/lib/games/morbeku" leaves "/usr", which gives "/usr/share/games/morbeku" and the
    // launcher "/usr/games/morbeku-capture".
    const std::string prefix = programFolder.substr(0, programFolder.size() - programsFolder.size());
    const std::string show = prefix + "/share/games/morbeku";
    // A matching path alone is not enough: without the assets folder there it still counts as a
    // build folder.
    if (!isFolder(show + "/assets"))
        return {};
    return {true, show, prefix + "/games/morbeku-capture"};
}

std::string captureUsage(const ToolPlace& place)
{
    const std::string where =
        place.installed
            ? "Plays the show of " + place.showFolder +
                  "/ off-screen at exactly 60 frames per second,\n"
                  "without a window or sound. Relative file names are taken from the folder it is started "
                  "in.\n"
            : "Plays the show off-screen at exactly 60 frames per second, without a window or sound,\n"
              "from the show's working folder (the one holding assets/, e.g. build/show/).\n";
    return usageLine + where + usageOptions;
}

std::string whereToRun(const ToolPlace& place)
{
    if (place.installed)
        return "start me as " + place.launcher + ", which runs me in the show's folder " + place.showFolder +
               "/";
    return "run me in the show's working folder (build/show/ after a build)";
}
