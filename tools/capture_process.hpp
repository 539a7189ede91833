#pragma once

// Child processes for the capture tool: found on PATH, started from an argument vector (never
// through a shell), fed through a pipe on their standard input.

#include <sys/types.h>

#include <csignal>
#include <cstddef>

#include <string>
#include <vector>

// The full path of an executable found on PATH, or "" when there is none.
std::string findOnPath(const std::string& name);

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is stopped: nothing may outlive the tool.
    ~ChildProcess();

    // Starts argv[0] (a full path) with the rest as its arguments. With feedInput the child's
    // standard input is a pipe that write() fills, otherwise /dev/null; with readOutput its
    // standard output is a pipe that outputFd() reads (non-blocking). The child dies with the
    // tool.
    bool start(const std::vector<std::string>& argv, bool feedInput, bool readOutput = false);
    // Writes all bytes to the child's input; false when the child has gone or a stop request
    // came in (stopSignal set).
    bool write(const void* data, std::size_t size, const volatile std::sig_atomic_t& stopSignal);
    // Closes the input, so the child sees its end.
    void closeInput();
    // Waits for the child. True when it exited with status 0. A stop request while waiting
    // ends the child.
    bool wait(const volatile std::sig_atomic_t& stopSignal);
    // Ends the child at once and reaps it.
    void kill();
    // Sends a signal and leaves the rest to the child; a writer blocked on its input then
    // sees the pipe break.
    void sendSignal(int signalNumber);
    // True once the child has ended (reaped); `succeeded` tells whether it exited with 0.
    bool ended(bool& succeeded);
    // How the child ended, e.g. "exit status 1" or "killed by signal 9".
    const std::string& endDescription() const { return howEnded; }
    bool running() const { return pid > 0; }
    int outputFd() const { return outFd; }
    void closeOutput();

private:
    void noteEnd(int status);

    pid_t pid = -1;
    int inputFd = -1;
    int outFd = -1;
    std::string howEnded;
};
