/*
 * Splits paths at their last slash and builds, recognises and measures work folder names. The
 * three work folder functions share the marker and the part lengths above them, so a change to the
 * name's form has to reach all three, or folders made by one are not known by another.
 */
#include "capture/work_folder_names.hpp"

#include <cctype>

namespace {

const std::string marker = ".capture-";
// A process id has at most 7 digits (the kernel's largest pid_max is 4194304).
const std::size_t pidDigits = 7;
const std::size_t randomPart = 6; // mkdtemp's XXXXXX

} // namespace

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/show.mp4" lies in "/", not in an empty folder name.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string workFolderTemplate(const std::string& videoName, long pid)
{
    return "." + videoName + marker + std::to_string(pid) + "-" + std::string(randomPart, 'X');
}

bool isWorkFolderName(const std::string& name)
{
    // "." NAME ".capture-" PID "-" SIX, NAME not empty.
    const std::size_t at = name.rfind(marker);
    // The last marker counts, so a video name may contain the marker itself.
    if (name.size() < 2 || name[0] != '.' || at == std::string::npos || at < 2)
        return false;
    const std::string rest = name.substr(at + marker.size());
    const std::size_t dash = rest.find('-');
    // The first character that is not a digit must be the dash, so "12a-" fails.
    if (dash == std::string::npos || dash == 0 || dash > pidDigits ||
        rest.find_first_not_of("0123456789") != dash)
        return false;
    const std::string random = rest.substr(dash + 1);
    if (random.size() != randomPart)
        return false;
    for (char c : random) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::size_t longestVideoName(std::size_t nameMax)
{
    // Counts the longest process id: 1 + 9 + 7 + 1 + 6 = 24, so a limit of 255 leaves 231.
    const std::size_t overhead = 1 + marker.size() + pidDigits + 1 + randomPart;
    return nameMax > overhead ? nameMax - overhead : 0;
}
