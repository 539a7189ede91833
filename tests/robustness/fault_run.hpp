#pragma once

// Runs the built program under conditions that the show runs of the e2e tests do not make: a
// sound setup of the test's choosing, a working folder that the program may not read, a file
// changed while the show plays, and a look at how much CPU the program's threads use.

#include "support/child_process.hpp"
#include "support/clock.hpp"
#include "support/temp_folder.hpp"
#include "support/virtual_display.hpp"

#include <string>
#include <vector>

namespace robustness {

struct Launch {
    std::string workFolder;  // the program's working folder
    std::string alsoftConf;  // the text of OpenAL Soft's settings file
    bool lockFolder = false; // take every permission off the working folder once inside it
};

// One of the program's threads (or the sound library's): the CPU time it used, how long it
// was runnable, on a CPU or waiting in the run queue for one, in seconds, and how often it
// went to sleep of its own accord (waiting for a timer, a lock or a reply), all since it
// started. A thread that spins is runnable all the time, however busy the machine is, and
// hardly ever sleeps; one that sleeps between its pieces of work sleeps at each of them.
struct ThreadUse {
    std::string name;
    double cpu = 0;
    double runnable = 0;
    long sleeps = 0;
};

// The CPU time that the process's threads have used, in seconds: the GL driver's rasterizer
// threads ("llvmpipe-N") apart from the rest, which are the program's and the sound library's.
struct CpuUse {
    double driver = 0;
    double own = 0;
    std::vector<ThreadUse> ownThreads;
    bool runQueueKnown = false; // false: the kernel keeps no schedstat, runnable is the CPU time
};

class FaultRun {
public:
    explicit FaultRun(const support::VirtualDisplay& display);
    ~FaultRun();
    FaultRun(const FaultRun&) = delete;
    FaultRun& operator=(const FaultRun&) = delete;

    // Starts the program; when this process is root and the folder is locked, the program runs
    // as nobody, since root reads any folder whatever its permissions.
    bool start(const Launch& launch);
    double elapsed() const { return support::now() - process.startedAt(); }
    bool running() { return process.running(); }
    support::XWindow waitForWindow(double timeoutSeconds)
    {
        return display.waitForShowWindow(process, timeoutSeconds);
    }
    CpuUse cpu() const;
    // Holds Escape a quarter second at a time until the program ends; false (and the program
    // killed) when it has not ended within the time-out.
    bool stop(double timeoutSeconds);

    bool exitedNormally() const { return process.exitedNormally(); }
    int exitStatus() const { return process.exitStatus(); }
    int signalNumber() const { return process.signalNumber(); }
    std::string ending() const { return process.ending(); }
    bool ranUnprivileged() const { return unprivileged; }

    std::vector<std::string> errorLines() const;
    // The lines that the program itself writes: its registries', validateJson's and the
    // settings reader's, recognised by how they begin.
    std::vector<std::string> ownLines() const;

private:
    const support::VirtualDisplay& display;
    support::TempFolder folder{"fault"}; // ours: the settings file, a copy of the program, standard error
    std::string lockedFolder;
    support::ChildProcess process;
    bool unprivileged = false;
};

std::string soundSettings(const std::string& driverLines);

} // namespace robustness
