#include "capture/child_process.hpp"

#include "capture/stop.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A pipe as large as the system lets us have: frames go through it in few, large writes
// instead of many 64 KiB steps, each of which wakes the other side.
const int pipeBytes = 1 << 20;

// A descriptor that becomes readable when the process ends, or -1 where the kernel has none
// (before Linux 5.3); a wait then looks again every few milliseconds.
int processFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits until `fd` is ready for `events`, a stop is requested, or `milliseconds` pass (-1:
// no limit). A negative fd waits for the stop or the time alone.
void waitFor(int fd, short events, int milliseconds)
{
    pollfd fds[2] = {{fd, events, 0}, {StopRequest::fd(), POLLIN, 0}};
    // A signal (EINTR) ends the wait too; the caller looks again.
    ::poll(fds, 2, milliseconds);
}

} // namespace

std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return "";
    const std::string list = path;
    std::size_t begin = 0;
    while (begin <= list.size()) {
        std::size_t end = list.find(':', begin);
        if (end == std::string::npos)
            end = list.size();
        // An empty element of PATH stands for the current folder.
        std::string folder = list.substr(begin, end - begin);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        begin = end + 1;
    }
    return "";
}

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start(const std::vector<std::string>& argv, bool feedInput, bool readOutput)
{
    int fds[2] = {-1, -1};
    int outFds[2] = {-1, -1};
    if (feedInput) {
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        // Refused beyond /proc/sys/fs/pipe-max-size: the default size then stands.
        fcntl(fds[1], F_SETPIPE_SZ, pipeBytes);
    }
    if (readOutput && pipe2(outFds, O_CLOEXEC) != 0) {
        if (feedInput) {
            close(fds[0]);
            close(fds[1]);
        }
        return false;
    }

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();

    pid = fork();
    if (pid < 0) {
        for (int fd : {fds[0], fds[1], outFds[0], outFds[1]})
            if (fd >= 0)
                close(fd);
        return false;
    }
    if (pid == 0) {
        // The child: its own process group, so that a Ctrl-C reaches the tool alone and the
        // tool decides how the child ends, and so that the tool can end everything the child
        // starts; default signal handling, which exec keeps for ignored signals. Should the
        // tool die without a word, the child dies with it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        int input = feedInput ? fds[0] : open("/dev/null", O_RDONLY);
        if (input < 0 || dup2(input, STDIN_FILENO) < 0)
            _exit(127);
        if (readOutput && dup2(outFds[1], STDOUT_FILENO) < 0)
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    // Set here too, so that the group exists whichever of the two runs first.
    setpgid(pid, pid);
    howEnded.clear();
    if (feedInput) {
        close(fds[0]);
        inputFd = fds[1];
        // A full pipe is waited for in poll(), which also wakes on a stop.
        fcntl(inputFd, F_SETFL, fcntl(inputFd, F_GETFL) | O_NONBLOCK);
    }
    if (readOutput) {
        close(outFds[1]);
        outFd = outFds[0];
        fcntl(outFd, F_SETFL, fcntl(outFd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

bool ChildProcess::write(const void* data, std::size_t size) { return feed(data, size, false); }

bool ChildProcess::lend(const void* data, std::size_t size) { return feed(data, size, true); }

bool ChildProcess::feed(const void* data, std::size_t size, bool lendPages)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (StopRequest::requested() || inputFd < 0)
            return false;
        iovec part{const_cast<char*>(bytes), size};
        const ssize_t taken =
            lendPages ? vmsplice(inputFd, &part, 1, SPLICE_F_NONBLOCK) : ::write(inputFd, bytes, size);
        if (taken < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A child that ends closes the pipe, which wakes this wait too.
                waitFor(inputFd, POLLOUT, -1);
                continue;
            }
            if (errno == EINTR)
                continue;
            // A kernel or a descriptor that cannot take pages: the rest is copied.
            if (lendPages && (errno == ENOSYS || errno == EINVAL)) {
                lendPages = false;
                continue;
            }
            return false; // EPIPE: the child has stopped reading
        }
        bytes += taken;
        size -= static_cast<std::size_t>(taken);
    }
    return true;
}

std::size_t ChildProcess::inputCapacity() const
{
    if (inputFd < 0)
        return 0;
    const int capacity = fcntl(inputFd, F_GETPIPE_SZ);
    return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
}

void ChildProcess::closeInput()
{
    if (inputFd >= 0) {
        close(inputFd);
        inputFd = -1;
    }
}

bool ChildProcess::wait()
{
    closeInput();
    if (pid <= 0)
        return false;
    const int endFd = processFd(pid);
    int status = 0;
    bool reaped = false;
    for (;;) {
        if (StopRequest::requested())
            break;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            reaped = true;
            break;
        }
        if (done < 0 && errno != EINTR) {
            pid = -1;
            howEnded = "lost";
            break;
        }
        waitFor(endFd, POLLIN, endFd >= 0 ? -1 : 20);
    }
    if (endFd >= 0)
        close(endFd);
    if (!reaped) {
        kill();
        return false;
    }
    pid = -1;
    noteEnd(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ChildProcess::noteEnd(int status)
{
    if (WIFEXITED(status))
        howEnded = "exit status " + std::to_string(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        howEnded =
            "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    else
        howEnded = "ended with status " + std::to_string(status);
}

void ChildProcess::sendSignal(int signalNumber)
{
    if (pid > 0)
        ::kill(pid, signalNumber);
}

void ChildProcess::killGroup()
{
    if (pid <= 0)
        return;
    ::kill(-pid, SIGKILL);
    // Should the group not exist (the child could not make it), the child at least.
    ::kill(pid, SIGKILL);
}

bool ChildProcess::ended(bool& succeeded)
{
    succeeded = false;
    if (pid <= 0)
        return true;
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == 0 || (done < 0 && errno == EINTR))
        return false;
    pid = -1;
    if (done < 0) {
        howEnded = "lost";
        return true;
    }
    noteEnd(status);
    succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return true;
}

void ChildProcess::closeOutput()
{
    if (outFd >= 0) {
        close(outFd);
        outFd = -1;
    }
}

void ChildProcess::kill()
{
    closeInput();
    closeOutput();
    if (pid <= 0)
        return;
    killGroup();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    noteEnd(status);
}
