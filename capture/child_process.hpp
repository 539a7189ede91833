#pragma once

// Child processes for the capture tool: found on PATH, started from an argument vector (never
// through a shell), fed through a pipe on their standard input. Every wait here also wakes on
// a stop request (capture/stop.hpp).

#include <sys/types.h>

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

    // Starts argv[0] (a full path) with the rest as its arguments, in a process group of its
    // own. With feedInput the child's standard input is a pipe that write() fills, otherwise
    // /dev/null; with readOutput its standard output is a pipe that outputFd() reads
    // (non-blocking). The child dies with the tool.
    bool start(const std::vector<std::string>& argv, bool feedInput, bool readOutput = false);
    // Writes all bytes to the child's input, waiting while the pipe is full; false when the
    // child has stopped reading for good (it has gone) or a stop is requested meanwhile.
    bool write(const void* data, std::size_t size);
    // The same, but the pages of `data` go into the pipe as they are (vmsplice), not copied:
    // the child reads them from where they lie. So they must not change until the child has
    // read them, which is certain once inputCapacity() more bytes have been handed over after
    // them. Where the kernel cannot lend them, they are copied as write() does.
    bool lend(const void* data, std::size_t size);
    // How many bytes the input pipe holds at most; 0 without one.
    std::size_t inputCapacity() const;
    // Closes the input, so the child sees its end.
    void closeInput();
    // Waits for the child. True when it exited with status 0. A stop request while waiting
    // ends the child.
    bool wait();
    // Ends the child and whatever it started in its process group at once, and reaps it.
    void kill();
    // Sends a signal to the child and leaves the rest to it.
    void sendSignal(int signalNumber);
    // Kills the child's whole process group without reaping it: a writer waiting on its
    // input then sees the pipe break.
    void killGroup();
    // True once the child has ended (reaped); `succeeded` tells whether it exited with 0.
    bool ended(bool& succeeded);
    // How the child ended, e.g. "exit status 1" or "killed by signal 9".
    const std::string& endDescription() const { return howEnded; }
    bool running() const { return pid > 0; }
    int outputFd() const { return outFd; }
    void closeOutput();

private:
    void noteEnd(int status);
    // write() and lend(): all bytes into the input pipe, copied or lent.
    bool feed(const void* data, std::size_t size, bool lendPages);

    pid_t pid = -1;
    int inputFd = -1;
    int outFd = -1;
    std::string howEnded;
};
