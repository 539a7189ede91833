#pragma once

// A temporary folder for one run of the show: show/ is the program's working folder, a copy of
// the shipped show; the sound settings, the recording and the captured streams lie beside it.
// MORBEKU_E2E_KEEP keeps the folder for a look after a failed run.

#include "support/temp_folder.hpp"

#include <string>
#include <vector>

namespace support {

class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ready() const { return copied; }
    const std::string& path() const { return root.path(); }
    std::string showPath() const { return root.file("show"); }
    // A path inside the working folder.
    std::string file(const std::string& relative) const { return showPath() + "/" + relative; }

    // Writes a file of the working folder, with the folders it needs.
    void write(const std::string& relative, const std::string& text) const;
    void remove(const std::string& relative) const;
    // Every file under the working folder, relative, sorted.
    std::vector<std::string> listing() const { return root.listing("show"); }

private:
    TempFolder root{"e2e"};
    bool copied = false;
};

} // namespace support
