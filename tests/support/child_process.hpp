#pragma once

// A program that a test starts: its arguments, working folder and environment, where its
// standard output and error go, a time limit on waiting for it, and one description of how it
// ended for failure messages. Its standard input is /dev/null. Its end is recorded the first
// time it is seen; one still running when the object goes is killed.

#include "support/environment.hpp"
#include "support/temp_folder.hpp"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace support {

// Where one of the child's standard streams goes.
struct Stream {
    enum class Kind { Inherited, Discarded, File, Captured };
    Kind kind = Kind::Captured;
    std::string path; // for Kind::File

    static Stream inherited() { return {Kind::Inherited, {}}; }
    static Stream discarded() { return {Kind::Discarded, {}}; }
    static Stream toFile(const std::string& path) { return {Kind::File, path}; }
    // Into a file of the process object's own, read back with output() or errors().
    static Stream captured() { return {Kind::Captured, {}}; }
};

struct ChildSetup {
    // argv[0] is the program: a path, or a name looked for on this process's PATH as a shell does.
    std::vector<std::string> argv;
    std::string workingFolder; // empty: this process's
    Environment environment = Environment::inherited();
    Stream output = Stream::captured();
    Stream errors = Stream::captured();
    // Runs in the child once it is in its working folder, just before exec; a status other
    // than 0 ends the child with it. Only async-signal-safe calls belong here.
    std::function<int()> beforeExec;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the child could not be started; ending() then says why. In the child, a
    // working folder it cannot enter ends it with status 126, an exec that fails with 127.
    bool start(const ChildSetup& setup);
    pid_t pid() const { return child; }
    bool running();
    // Waits for the child to end; at the limit it is killed and false returned.
    bool waitForExit(double limitSeconds);
    // Waits for as long as the child takes.
    void waitForExit();
    void killNow();
    // Asks the child to end (SIGTERM), and kills it when it has not within the grace.
    void stop(double graceSeconds);
    // Kills the child because a wait of the caller's own ran out at this limit.
    void killAtLimit(double limitSeconds);

    bool exitedNormally() const { return exited; }
    int exitStatus() const { return status; }
    int signalNumber() const { return signal; }
    bool killedAtLimit() const { return limit >= 0; }
    // This process's clock (now()) at the start.
    double startedAt() const { return started; }
    // Seconds from the start to the end, or -1 while it runs.
    double runSeconds() const { return ended < 0 ? -1 : ended - started; }
    // How the child ended: its status, the signal that ended it, or the time limit of ours
    // that killed it and with which signal; and when.
    std::string ending() const;

    // What the child wrote to standard output and error, when they went to a file.
    std::string output() const;
    std::string errors() const;

private:
    void reap(int waitStatus);

    pid_t child = -1;
    double started = 0;
    double ended = -1;
    bool exited = false;
    int status = -1;
    int signal = 0;
    double limit = -1;
    std::string failure;
    std::string outputPath;
    std::string errorPath;
    std::unique_ptr<TempFolder> captures;
};

} // namespace support
