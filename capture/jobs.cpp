/*
 * Works out how many parts can be made at once from the machine's cores, CPU quota and memory, and
 * reads such limits from the text of Linux's /proc and cgroup files. The parsers take file
 * contents as strings and open nothing themselves. cgroupFolder() finds the folder of this
 * process's group, the quota and memory functions turn text into numbers, and chooseJobs() takes
 * the smallest count. A parser's 0 or "" stands for no limit or for text it could not use, and
 * chooseJobs() skips a quota or memory of 0.
 */
#include "capture/jobs.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> words(const std::string& text, char separator = ' ')
{
    std::vector<std::string> found;
    std::string word;
    std::istringstream in(text);
    // Splitting at spaces takes any run of white space as one gap and yields no empty words.
    // Another separator keeps an empty field between two neighbours: "a,,b" gives three.
    if (separator == ' ') {
        while (in >> word)
            found.push_back(word);
    } else {
        while (std::getline(in, word, separator))
            found.push_back(word);
    }
    return found;
}

// A whole decimal number, or false.
bool parseCount(const std::string& text, std::uint64_t& value)
{
    // The digit check comes first because strtoull would accept leading space and a sign, turning
    // "-1" into a huge number. It also refuses "max", and errno catches values beyond 64 bits.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

std::string trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t\n");
    const std::size_t end = text.find_last_not_of(" \t\n");
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// mountinfo writes a space in a path as \040, and so on.
std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // True for a backslash followed by at least three octal digits; npos, the largest value,
        // passes the comparison too when only such digits remain. "\040" is octal 40, so 32, a
        // space.
        const bool octal =
            text[i] == '\\' && i + 3 < text.size() && text.find_first_not_of("01234567", i + 1) >= i + 4;
        if (octal) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string gigabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

std::string coresText(double cores)
{
    char text[32];
    if (cores == std::floor(cores))
        std::snprintf(text, sizeof text, "%.0f", cores);
    else
        std::snprintf(text, sizeof text, "%.2f", cores);
    return text;
}

} // namespace

JobsChoice chooseJobs(const MachineShare& share, unsigned most)
{
    JobsChoice choice;
    const unsigned cores = std::max(1u, share.cores);
    std::string reason = std::to_string(cores) + (cores == 1 ? " core" : " cores") + " to run on";
    unsigned jobs = cores;
    double cpus = cores;

    if (share.cpuQuota > 0.0) {
        // Jobs are whole, so the quota is rounded down, while cpus keeps the fraction: 8 cores
        // with a quota of 2.5 give 2 jobs and 2.5 cpus. A quota of 0.5 still gives 1 of each.
        const unsigned byQuota = static_cast<unsigned>(std::max(1.0, std::floor(share.cpuQuota)));
        reason += ", CPU time for " + coresText(share.cpuQuota) + " (" + share.quotaSource + ")";
        jobs = std::min(jobs, byQuota);
        cpus = std::min(cpus, std::max(1.0, share.cpuQuota));
    }
    if (share.memory > 0) {
        // The subtraction is unsigned and would wrap if less memory is left than the runner's
        // share, so room is 0 then and one job remains.
        const std::uint64_t room = share.memory > memoryForRunner ? share.memory - memoryForRunner : 0;
        const std::uint64_t byMemory = std::max<std::uint64_t>(1, room / memoryPerPart);
        reason += ", memory for " + std::to_string(byMemory) + " (" + gigabytes(share.memory) +
                  " available, " + share.memorySource + "; about " + std::to_string(memoryPerPart >> 20) +
                  " MB a part)";
        // Compared in 64 bits before narrowing, since byMemory may not fit an unsigned.
        jobs = static_cast<unsigned>(std::min<std::uint64_t>(jobs, byMemory));
    }
    if (jobs > most) {
        jobs = most;
        reason += ", at most " + std::to_string(most);
    }
    choice.jobs = std::max(1u, jobs);
    // cpus follows the cores and the quota alone; a job count lowered by memory or by `most`
    // leaves it as it is.
    choice.cpus = cpus;
    choice.reason = reason;
    return choice;
}

double cpuMaxCores(const std::string& text)
{
    const std::vector<std::string> parts = words(text);
    std::uint64_t quota = 0;
    std::uint64_t period = 0;
    // "150000 100000" gives 1.5 cores; an unlimited group has "max" as its first word, which
    // parseCount() refuses, so the result is 0.
    if (parts.size() != 2 || !parseCount(parts[0], quota) || !parseCount(parts[1], period) || quota == 0 ||
        period == 0)
        return 0.0;
    return static_cast<double>(quota) / static_cast<double>(period);
}

double cfsQuotaCores(const std::string& quota, const std::string& period)
{
    std::uint64_t q = 0;
    std::uint64_t p = 0;
    // v1 writes -1 for no quota; the sign fails the parse and gives 0.
    if (!parseCount(trimmed(quota), q) || !parseCount(trimmed(period), p) || q == 0 || p == 0)
        return 0.0;
    return static_cast<double>(q) / static_cast<double>(p);
}

std::uint64_t memAvailable(const std::string& meminfo)
{
    std::istringstream lines(meminfo);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> parts = words(line);
        std::uint64_t kilobytes = 0;
        if (parts.size() == 3 && parts[0] == "MemAvailable:" && parts[2] == "kB" &&
            parseCount(parts[1], kilobytes))
            return kilobytes * 1024;
    }
    return 0;
}

std::uint64_t cgroupMemoryLeft(const std::string& limit, const std::string& usage, const std::string& stat)
{
    std::uint64_t most = 0;
    std::uint64_t used = 0;
    // v1 writes "no limit" as the largest multiple of the page size below 2^63.
    if (!parseCount(trimmed(limit), most) || most >= (std::uint64_t{1} << 62) ||
        !parseCount(trimmed(usage), used))
        return 0;
    // Page cache that is not in active use goes first when memory runs short.
    std::uint64_t reclaimable = 0;
    std::istringstream lines(stat);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> parts = words(line);
        std::uint64_t value = 0;
        // v2 has inactive_file alone, v1 also total_inactive_file, which counts the groups below
        // as well. The larger one is taken, not the sum, which would count the same pages twice.
        if (parts.size() == 2 && (parts[0] == "inactive_file" || parts[0] == "total_inactive_file") &&
            parseCount(parts[1], value))
            reclaimable = std::max(reclaimable, value);
    }
    // With a limit of 1000, 900 used and 300 of that reclaimable, 600 are in use and 400 are left.
    const std::uint64_t inUse = used > reclaimable ? used - reclaimable : 0;
    // A group at its limit still has the limit's worth to share out, less than one part.
    return most > inUse ? most - inUse : 1;
}

std::string cgroupFolder(const std::string& mountinfo, const std::string& cgroups,
                         const std::string& controller, std::string& mountPoint)
{
    // This process's path in the hierarchy: "0::/path" (v2) or "N:cpu,cpuacct:/path" (v1).
    std::string path;
    bool found = false;
    std::istringstream cgroupLines(cgroups);
    std::string line;
    while (!found && std::getline(cgroupLines, line)) {
        const std::size_t first = line.find(':');
        // Only the first two colons separate fields, so a colon in the path stays part of it.
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string names = line.substr(first + 1, second - first - 1);
        const std::vector<std::string> list = words(names, ',');
        if (controller.empty() ? (line.compare(0, first, "0") == 0 && names.empty())
                               : std::find(list.begin(), list.end(), controller) != list.end()) {
            path = line.substr(second + 1);
            found = true;
        }
    }
    if (!found)
        return "";

    // Where that hierarchy is mounted: "ID PARENT DEV ROOT MOUNTPOINT OPTIONS ... - TYPE SOURCE SUPER".
    std::istringstream mountLines(mountinfo);
    while (std::getline(mountLines, line)) {
        // The number of optional fields before the "-" varies, so the type and the super options
        // are located from the dash, not by a fixed position.
        const std::vector<std::string> fields = words(line);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end())
            continue;
        const std::string type = *(dash + 1);
        bool matches = false;
        if (controller.empty()) {
            matches = type == "cgroup2";
        } else if (type == "cgroup" && fields.end() - dash > 3) {
            const std::vector<std::string> options = words(*(dash + 3), ',');
            matches = std::find(options.begin(), options.end(), controller) != options.end();
        }
        if (!matches)
            continue;
        const std::string root = unescaped(fields[3]);
        mountPoint = unescaped(fields[4]);
        // The mount shows the hierarchy from `root` down; a path outside it (another
        // namespace's view) leaves the mount's top as the nearest folder we know.
        if (root == "/")
            return path == "/" ? mountPoint : mountPoint + path;
        if (path == root)
            return mountPoint;
        // The slash after root keeps "/a/bc" from matching root "/a/b". With root "/a/b" mounted
        // at "/m", path "/a/b/c" gives "/m/c".
        if (path.compare(0, root.size() + 1, root + "/") == 0)
            return mountPoint + path.substr(root.size());
        return mountPoint;
    }
    return "";
}
