#pragma once

// Where the tool runs from, for its help and its refusals to name the right folders: a build
// folder, where the show's working folder is show/ beside the program, or the Debian package's
// layout, where the program is PREFIX/lib/games/morbeku/morbeku-capture, the show's folder
// PREFIX/share/games/morbeku/ and the launcher that starts it there PREFIX/games/morbeku-capture.
// The one binary serves in both places: it tells them apart by its own location.

#include <functional>
#include <string>

struct ToolPlace {
    bool installed = false;
    // Installed only: PREFIX/share/games/morbeku and PREFIX/games/morbeku-capture.
    std::string showFolder;
    std::string launcher;
};

// The place of a program whose file lies in `programFolder` (an absolute path without a
// trailing slash): installed where that folder is PREFIX/lib/games/morbeku and
// PREFIX/share/games/morbeku/assets is a folder (`isFolder`), a build folder otherwise.
ToolPlace placeOfProgram(const std::string& programFolder,
                         const std::function<bool(const std::string&)>& isFolder);

// What --help prints, naming the show's folder of that place.
std::string captureUsage(const ToolPlace& place);

// The hint after "no assets/ folder in ...": where to run the tool, or how to start it.
std::string whereToRun(const ToolPlace& place);
