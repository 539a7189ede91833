#pragma once

// What this process may use, read from the system: its affinity mask, the CPU quota and
// memory limit of its control group and the groups above it (cgroup v2 and v1), and
// MemAvailable. capture/jobs.hpp turns it into a count of parts.

#include "capture/jobs.hpp"

MachineShare readMachineShare();
