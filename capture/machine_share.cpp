/*
 * Gathers the limits on this process into one MachineShare by reading small files under /proc and
 * the control group folders. The affinity mask comes first, then the v2 hierarchy, then the v1 cpu
 * and memory hierarchies, and last the machine's available memory. Each reading goes through one
 * of two lambdas that keep the smallest limit and the name of its source, so a host that has both
 * hierarchies ends with the tighter of the two.
 */
#include "capture/machine_share.hpp"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string readText(const std::string& path)
{
    // A file that is absent or cannot be opened gives an empty text, which the parsers turn into
    // 0, no limit known.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cores in this process's affinity mask.
unsigned affinityCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed call counts as one core, so that the count is never 0.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The folders from `folder` up to `top`, both included.
std::vector<std::string> foldersUp(std::string folder, const std::string& top)
{
    // With top "/sys/fs/cgroup", the folder "/sys/fs/cgroup/a/b" gives itself, "/sys/fs/cgroup/a"
    // and "/sys/fs/cgroup".
    std::vector<std::string> chain;
    for (;;) {
        chain.push_back(folder);
        if (folder.size() <= top.size())
            break;
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash < top.size())
            break;
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
    return chain;
}

} // namespace

MachineShare readMachineShare()
{
    MachineShare share;
    share.cores = affinityCores();
    const std::string mountinfo = readText("/proc/self/mountinfo");
    const std::string cgroups = readText("/proc/self/cgroup");

    // Each level of the hierarchy up to its top can limit us; the tightest counts.
    auto tighterQuota = [&](double cores, const std::string& source) {
        // 0 means no limit on both sides: such a reading is passed over, and the first real one
        // replaces the initial 0. Readings of 4, 0 and 2 cores leave 2.
        if (cores > 0.0 && (share.cpuQuota == 0.0 || cores < share.cpuQuota)) {
            share.cpuQuota = cores;
            share.quotaSource = source;
        }
    };
    auto tighterMemory = [&](std::uint64_t bytes, const std::string& source) {
        if (bytes > 0 && (share.memory == 0 || bytes < share.memory)) {
            share.memory = bytes;
            share.memorySource = source;
        }
    };

    std::string top;
    const std::string unified = cgroupFolder(mountinfo, cgroups, "", top);
    if (!unified.empty()) {
        for (const std::string& folder : foldersUp(unified, top)) {
            tighterQuota(cpuMaxCores(readText(folder + "/cpu.max")), "cpu.max");
            tighterMemory(cgroupMemoryLeft(readText(folder + "/memory.max"),
                                           readText(folder + "/memory.current"),
                                           readText(folder + "/memory.stat")),
                          "memory.max");
        }
    }
    const std::string cpu = cgroupFolder(mountinfo, cgroups, "cpu", top);
    if (!cpu.empty()) {
        for (const std::string& folder : foldersUp(cpu, top))
            tighterQuota(cfsQuotaCores(readText(folder + "/cpu.cfs_quota_us"),
                                       readText(folder + "/cpu.cfs_period_us")),
                         "cpu.cfs_quota_us");
    }
    const std::string memory = cgroupFolder(mountinfo, cgroups, "memory", top);
    if (!memory.empty()) {
        for (const std::string& folder : foldersUp(memory, top))
            tighterMemory(cgroupMemoryLeft(readText(folder + "/memory.limit_in_bytes"),
                                           readText(folder + "/memory.usage_in_bytes"),
                                           readText(folder + "/memory.stat")),
                          "memory.limit_in_bytes");
    }
    // On a tie the source found earlier stays, because only a smaller value replaces it.
    tighterMemory(memAvailable(readText("/proc/meminfo")), "MemAvailable");
    return share;
}
