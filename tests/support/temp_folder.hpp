#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes.

#include <string>
#include <vector>

namespace support {

class TempFolder {
public:
    // The folder is named morbeku-LABEL-XXXXXX, so that one left behind says whose it was.
    explicit TempFolder(const std::string& label = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ready() const { return !root.empty(); }
    const std::string& path() const { return root; }
    // A path inside the folder.
    std::string file(const std::string& relative) const { return root + "/" + relative; }
    // Every entry under the folder, or under a folder inside it, hidden ones too: relative to
    // that folder, sorted.
    std::vector<std::string> listing(const std::string& relative = "") const;
    // Leaves the folder where it is when the object goes, for a look after a failed run.
    void keep() { kept = true; }

private:
    std::string root;
    bool kept = false;
};

} // namespace support
