#include "tools/capture_process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

ChildProcess::~ChildProcess()
{
    kill();
}

bool ChildProcess::start(const std::vector<std::string>& argv, bool feedInput)
{
    int fds[2] = {-1, -1};
    if (feedInput && pipe2(fds, O_CLOEXEC) != 0)
        return false;

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid = fork();
    if (pid < 0) {
        if (feedInput) {
            close(fds[0]);
            close(fds[1]);
        }
        return false;
    }
    if (pid == 0) {
        // The child: its own process group, so that a Ctrl-C reaches the tool alone and the
        // tool decides how the child ends; default signal handling, which exec keeps for
        // ignored signals.
        setpgid(0, 0);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        int input = feedInput ? fds[0] : open("/dev/null", O_RDONLY);
        if (input < 0 || dup2(input, STDIN_FILENO) < 0)
            _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    if (feedInput) {
        close(fds[0]);
        inputFd = fds[1];
    }
    return true;
}

bool ChildProcess::write(const void* data, std::size_t size, const volatile std::sig_atomic_t& stopSignal)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (stopSignal != 0 || inputFd < 0)
            return false;
        const ssize_t written = ::write(inputFd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;  // EPIPE: the child has stopped reading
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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ChildProcess::kill()
{
    closeInput();
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
}
