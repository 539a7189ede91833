/*
 * Finds a program on PATH and runs it with fork and execv, with optional pipes to its input and
 * from its output. A successful start() sets pid and the pipe ends; write() and closeInput() then
 * work the input side, while the caller reads the output through its descriptor. wait(), ended()
 * and kill() each reap the child and set pid back to -1, so later calls find nothing to signal or
 * reap. How the child ended is kept as text until the next start.
 */
#include "tools/capture_process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A pipe as large as the system lets us have: frames go through it in few, large writes
// instead of many 64 KiB steps, each of which wakes the other side.
const int pipeBytes = 1 << 20;

} // namespace

std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return "";
    const std::string list = path;
    std::size_t begin = 0;
    // The test is <= so that a trailing colon still yields its empty last element: for "/bin:" the
    // second round begins at 5, equal to the size, and tries the current folder.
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
        // Folders can carry the execute permission too, so only regular files count.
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
        // Close-on-exec drops the pipe ends in the child at execv, while the dup2 copies on its
        // standard streams stay open. Otherwise the child would hold the write end of its own
        // input and never see it end.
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

    // These pointers borrow the strings in argv, and are gathered before the fork so that the
    // child need not allocate memory.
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
        // tool decides how the child ends; default signal handling, which exec keeps for
        // ignored signals. Should the tool die without a word, the child dies with it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the tool died before prctl took effect, no death signal would ever come; a changed
        // parent gives that away.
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
        // execv returns only on failure. start() has then already succeeded in the tool, so a
        // program that can't be run shows up later as exit status 127.
        execv(args[0], args.data());
        _exit(127);
    }
    howEnded.clear();
    if (feedInput) {
        // While the tool held this read end, a write after the child's death would fill the pipe
        // and block instead of failing with EPIPE.
        close(fds[0]);
        inputFd = fds[1];
    }
    if (readOutput) {
        // With this write end still open here, the reader would never see the end of the output.
        close(outFds[1]);
        outFd = outFds[0];
        fcntl(outFd, F_SETFL, fcntl(outFd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

bool ChildProcess::write(const void* data, std::size_t size, const volatile std::sig_atomic_t& stopSignal)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (stopSignal != 0 || inputFd < 0)
            return false;
        // A pipe may take only part of the data, so the loop goes on from what was taken. An
        // interrupted write goes back to the stop check first.
        const ssize_t written = ::write(inputFd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false; // EPIPE: the child has stopped reading
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void ChildProcess::closeInput()
{
    if (inputFd >= 0) {
        close(inputFd);
        inputFd = -1;
    }
}

bool ChildProcess::wait(const volatile std::sig_atomic_t& stopSignal)
{
    // A child that reads until its input ends would otherwise never exit, and both sides would
    // wait for each other. The output isn't read here, so a child that may fill that pipe needs it
    // drained before this call.
    closeInput();
    if (pid <= 0)
        return false;
    int status = 0;
    for (;;) {
        if (stopSignal != 0) {
            kill();
            return false;
        }
        const pid_t done = waitpid(pid, &status, 0);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            pid = -1;
            return false;
        }
    }
    pid = -1;
    noteEnd(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ChildProcess::noteEnd(int status)
{
    // On Linux a raw status of 256 reads as "exit status 1", and 9 as killed by signal 9.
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
    // A pid of -1 passed to the system's kill would signal every process the tool may reach.
    if (pid > 0)
        ::kill(pid, signalNumber);
}

// Polls without blocking. The real result is given once, by the call that reaps the child; later
// calls return true with succeeded false.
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
    ::kill(pid, SIGKILL);
    // SIGKILL can't be caught, so this wait is short. A child that had already exited keeps its
    // own exit status in the description.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    noteEnd(status);
}
