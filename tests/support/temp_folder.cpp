/*
 * Creates a uniquely named folder when built and deletes it with its contents when destroyed,
 * unless it was kept. An empty root marks a failed creation, which the destructor and the listing
 * check first.
 */
#include "support/temp_folder.hpp"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

namespace support {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& label)
{
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error)
        return;
    // mkdtemp replaces the X's in place, so pattern holds the real name once it succeeds.
    std::string pattern = (base / ("morbeku-" + label + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr)
        root = pattern;
}

TempFolder::~TempFolder()
{
    if (!root.empty() && !kept) {
        std::error_code error;
        fs::remove_all(root, error);
    }
}

std::vector<std::string> TempFolder::listing(const std::string& relative) const
{
    std::vector<std::string> names;
    if (root.empty())
        return names;
    const fs::path top = relative.empty() ? fs::path(root) : fs::path(root) / relative;
    std::error_code error;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error))
        names.push_back(fs::relative(it->path(), top).string());
    // Directory iteration has no set order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace support
