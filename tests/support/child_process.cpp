/*
 * Starts a program with fork and exec, follows it until it ends and describes that end. start()
 * opens the streams and builds the argument list before the fork, so that the child has little
 * left to do. Afterwards each wait or kill goes through running() or a blocking waitpid, and both
 * hand the wait status to reap(), which records the end once. That record, kept in exited, signal
 * and ended, is what later calls go by, so a process already collected is not waited for or
 * signalled again.
 */
#include "support/child_process.hpp"

#include "support/clock.hpp"
#include "support/files.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>

namespace support {

namespace {

// Opens where a stream goes, in this process, so that the child only duplicates it; -1 for a
// stream that stays this process's. The path of a file that the object reads back is noted.
bool openStream(const Stream& stream, const TempFolder* captures, const char* name, int& fd,
                std::string& path, std::string& failure)
{
    fd = -1;
    path.clear();
    switch (stream.kind) {
    case Stream::Kind::Inherited: return true;
    case Stream::Kind::Discarded: fd = open("/dev/null", O_WRONLY | O_CLOEXEC); break;
    case Stream::Kind::File: path = stream.path; break;
    case Stream::Kind::Captured: path = captures->file(name); break;
    }
    // Reached with a path for File and Captured streams; what an earlier run left in the file is
    // cut off.
    if (!path.empty())
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        failure = std::string("cannot open ") + (path.empty() ? "/dev/null" : path) + " for its " + name +
                  ": " + std::strerror(errno);
    return fd >= 0;
}

// The program a shell would run for the name: the name itself when it holds a slash, otherwise
// the first executable file of that name in a folder on PATH.
std::string programPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* const path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry in PATH means the current folder, as in a shell: "/bin::/usr/bin" looks
        // in /bin, then in ".", then in /usr/bin.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return name;
}

// Negative descriptors are skipped, so callers can pass those that were never opened or belong to
// an inherited stream.
void closeAll(std::initializer_list<int> fds)
{
    for (const int fd : fds)
        if (fd >= 0)
            close(fd);
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (running())
        killNow();
}

bool ChildProcess::start(const ChildSetup& setup)
{
    if (child > 0) {
        failure = "started twice";
        return false;
    }
    if (setup.argv.empty()) {
        failure = "no program to run";
        return false;
    }
    // The folder belongs to the object, so captured output can still be read after the child has
    // ended.
    if (setup.output.kind == Stream::Kind::Captured || setup.errors.kind == Stream::Kind::Captured) {
        captures = std::make_unique<TempFolder>("child");
        if (!captures->ready()) {
            failure = "no folder for its output";
            return false;
        }
    }

    // Everything the child needs is made here: after fork it only duplicates and execs.
    const std::string program = programPath(setup.argv.front());
    // The pointers refer to the strings inside setup, which stay alive through the call. execve
    // takes char* without changing the text, hence the const_cast, and needs the null pointer as
    // the end mark.
    std::vector<char*> argv;
    for (const std::string& argument : setup.argv)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& item : setup.environment.entries())
        envp.push_back(const_cast<char*>(item.c_str()));
    envp.push_back(nullptr);

    const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int outFd = -1;
    int errFd = -1;
    if (inFd < 0) {
        failure = std::string("cannot open /dev/null: ") + std::strerror(errno);
        return false;
    }
    if (!openStream(setup.output, captures.get(), "standard output", outFd, outputPath, failure) ||
        !openStream(setup.errors, captures.get(), "standard error", errFd, errorPath, failure)) {
        closeAll({inFd, outFd, errFd});
        return false;
    }

    // Taken before the fork, so run times include the cost of starting the child.
    started = now();
    child = fork();
    if (child == 0) {
        // The descriptors were opened close-on-exec, but the duplicates that dup2 makes on 0, 1
        // and 2 are not, so the new program gets just those.
        dup2(inFd, 0);
        if (outFd >= 0)
            dup2(outFd, 1);
        if (errFd >= 0)
            dup2(errFd, 2);
        // The child leaves with _exit, which skips the parent's exit handlers and does not flush
        // its copied stdio buffers a second time.
        if (!setup.workingFolder.empty() && chdir(setup.workingFolder.c_str()) != 0)
            _exit(126);
        if (setup.beforeExec) {
            const int refused = setup.beforeExec();
            if (refused != 0)
                _exit(refused);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes its copies whether or not the fork worked. After a failed fork child is
    // -1, so the object counts as never started.
    closeAll({inFd, outFd, errFd});
    if (child < 0) {
        failure = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void ChildProcess::reap(int waitStatus)
{
    ended = now();
    if (WIFEXITED(waitStatus)) {
        exited = true;
        status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        signal = WTERMSIG(waitStatus);
    }
}

// More than a query: with WNOHANG, waitpid returns 0 while the child lives and its pid once it has
// ended, and the end is then collected here. The recorded end is therefore the moment it was
// noticed, which may be later than the real one.
bool ChildProcess::running()
{
    if (child <= 0 || exited || signal != 0)
        return false;
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, WNOHANG) == child) {
        reap(waitStatus);
        return false;
    }
    return true;
}

void ChildProcess::killNow()
{
    if (!running())
        return;
    kill(child, SIGKILL);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    reap(waitStatus);
}

void ChildProcess::stop(double graceSeconds)
{
    if (!running())
        return;
    kill(child, SIGTERM);
    // Looks every 10 ms whether the child has gone; with a grace of 0 the loop is skipped and the
    // kill follows at once.
    for (const double until = now() + graceSeconds; now() < until; sleepFor(0.01))
        if (!running())
            return;
    killNow();
}

void ChildProcess::killAtLimit(double limitSeconds)
{
    limit = limitSeconds;
    killNow();
}

// Each round checks the child before the clock, so one that has ended by the time the limit is
// noticed still counts as ended. For a child that was never started the result is false.
bool ChildProcess::waitForExit(double limitSeconds)
{
    const double until = now() + limitSeconds;
    while (running()) {
        if (now() >= until) {
            killAtLimit(limitSeconds);
            return false;
        }
        sleepFor(0.005);
    }
    return exited || signal != 0;
}

void ChildProcess::waitForExit()
{
    if (!running())
        return;
    int waitStatus = 0;
    pid_t done = -1;
    // A signal that this process handles can interrupt the blocking wait; EINTR then only means to
    // wait again.
    do
        done = waitpid(child, &waitStatus, 0);
    while (done < 0 && errno == EINTR);
    if (done == child)
        reap(waitStatus);
}

// The exit status is tested before the limit, so a child that exited by itself just before the
// kill is reported with its status, not as killed.
std::string ChildProcess::ending() const
{
    std::ostringstream text;
    if (child <= 0)
        text << "never started" << (failure.empty() ? "" : ": " + failure);
    else if (exited)
        text << "exited with status " << status;
    else if (signal != 0 && limit >= 0)
        text << "killed by the test with signal " << signal << " (" << strsignal(signal)
             << ") when it had not ended within the test's limit of " << limit << " s";
    else if (signal != 0)
        text << "ended by signal " << signal << " (" << strsignal(signal) << ")";
    else
        text << "still running";
    if (ended >= 0)
        text << ", " << ended - started << " s after its start";
    return text.str();
}

// The path is empty for inherited and discarded streams, which give an empty string. Otherwise the
// file is read anew at each call.
std::string ChildProcess::output() const { return outputPath.empty() ? std::string() : readFile(outputPath); }

std::string ChildProcess::errors() const { return errorPath.empty() ? std::string() : readFile(errorPath); }

} // namespace support
