/*
 * Copies the shipped show into a temporary folder, where a test may change or delete its files
 * without touching the original.
 */
#include "support/work_folder.hpp"

#include "support/files.hpp"
#include "support/show.hpp"

#include <cstdlib>
#include <filesystem>

namespace support {

namespace fs = std::filesystem;

WorkFolder::WorkFolder()
{
    if (!root.ready())
        return;
    std::error_code error;
    fs::copy(showFolder, showPath(), fs::copy_options::recursive, error);
    // A copy that fails part-way also leaves copied false, so ready() is true just for a whole
    // show.
    copied = !error;
}

WorkFolder::~WorkFolder()
{
    // This body runs before root is destroyed, so keep() still reaches it in time.
    if (std::getenv("MORBEKU_E2E_KEEP") != nullptr)
        root.keep();
}

void WorkFolder::write(const std::string& relative, const std::string& text) const
{
    const fs::path target = file(relative);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    writeFile(target.string(), text);
}

void WorkFolder::remove(const std::string& relative) const
{
    std::error_code error;
    fs::remove(file(relative), error);
}

} // namespace support
