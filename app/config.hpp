#pragma once

#include <filesystem>

// Reads config.json into the two settings, fullscreenFlag and vsyncFlag
// (state/show_state.hpp), once, before the window exists.
void loadConfig();

// What a folder holds of the show's own files: config.json, and the assets/ folder.
struct ShowFiles {
    bool config = false;
    bool assets = false;
};
ShowFiles showFilesIn(const std::filesystem::path& folder);

// Whether the show takes its files from its program's folder rather than the working one:
// only when the working folder holds neither config.json nor assets/ and the program's folder
// holds either. A working folder with one of them is the viewer's choice and stands.
bool takeProgramFolder(const ShowFiles& working, const ShowFiles& program);
