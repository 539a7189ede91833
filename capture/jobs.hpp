#pragma once

// How many processes draw a video side by side when --jobs does not say: as many as the
// machine lets this process use, by the cores it may run on (its affinity, as taskset sets
// it), the CPU time its control group allows (cgroup v2 cpu.max, v1 cpu.cfs_quota_us) and the
// memory available (MemAvailable, and the control group's limit), since each part with its
// encoder takes about 400 MB. The limits are read from the text of the system's files, which
// capture/machine_share.hpp reads.

#include <cstdint>
#include <string>

// What this process may use. 0 stands for no limit known.
struct MachineShare {
    unsigned cores = 1;       // in the affinity mask
    double cpuQuota = 0.0;    // cores' worth of CPU time the control group allows
    std::string quotaSource;  // the file that set it, e.g. "cpu.max"
    std::uint64_t memory = 0; // bytes available to us
    std::string memorySource; // e.g. "MemAvailable" or "memory.max"
};

// Each part peaks near this much (measured: about 160 to 190 MB for the part, 225 MB for its
// encoder), and the process that runs the parts near this much besides.
const std::uint64_t memoryPerPart = std::uint64_t{400} << 20;
const std::uint64_t memoryForRunner = std::uint64_t{150} << 20;

struct JobsChoice {
    unsigned jobs = 1;
    double cpus = 1.0; // cores' worth of CPU to share among the parts' threads
    std::string reason;
};

// The default count and why, in words for the tool's first line: the smallest of the limits,
// at least 1 and at most `most`.
JobsChoice chooseJobs(const MachineShare& share, unsigned most);

// A cgroup v2 cpu.max ("QUOTA PERIOD", or "max PERIOD" for none) as cores' worth; 0 for no
// limit or text that is not one.
double cpuMaxCores(const std::string& text);
// A cgroup v1 cpu.cfs_quota_us and cpu.cfs_period_us as cores' worth; 0 for no limit (-1).
double cfsQuotaCores(const std::string& quota, const std::string& period);
// MemAvailable of /proc/meminfo in bytes, or 0 when it has none.
std::uint64_t memAvailable(const std::string& meminfo);
// What a control group's memory limit leaves: the limit less the memory in use that cannot
// be reclaimed (usage less the inactive file cache); 0 for no limit ("max", or v1's huge
// number) or text that is not one. `stat` is the group's memory.stat.
std::uint64_t cgroupMemoryLeft(const std::string& limit, const std::string& usage, const std::string& stat);

// The folder of this process's control group for a controller ("cpu", "memory"; "" for the
// unified v2 hierarchy), from /proc/self/mountinfo and /proc/self/cgroup; "" when there is
// none. `mountPoint` gets the hierarchy's mount point, the top of the walk up.
std::string cgroupFolder(const std::string& mountinfo, const std::string& cgroups,
                         const std::string& controller, std::string& mountPoint);
