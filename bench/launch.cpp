// bench-launch: runs a program and notes, from outside it, what the figures need. Into the
// log it writes "exec NS" (CLOCK_MONOTONIC, taken in the child right before execve), the
// swap lines of the preloaded stamp library, and at the end "end NS STATUS MAXRSS_KB" with
// the child's peak resident memory as the kernel counted it.
//
//   bench-launch LOG [--preload LIBRARY] -- PROGRAM [ARGUMENTS...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long long nowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

bool appendLine(const char* path, const std::string& line)
{
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0)
        return false;
    const bool ok = write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(file);
    return ok;
}

int usage()
{
    std::fprintf(stderr, "usage: bench-launch LOG [--preload LIBRARY] -- PROGRAM [ARGUMENTS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const char* log = argv[1];
    const char* preload = nullptr;
    int i = 2;
    if (std::strcmp(argv[i], "--preload") == 0) {
        if (i + 1 >= argc)
            return usage();
        preload = argv[i + 1];
        i += 2;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc)
        return usage();
    char** program = argv + i + 1;

    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench-launch: fork");
        return 1;
    }
    if (child == 0) {
        setenv("MORBEKU_SWAP_LOG", log, 1);
        if (preload != nullptr)
            setenv("LD_PRELOAD", preload, 1);
        const std::string line = "exec " + std::to_string(nowNanoseconds()) + "\n";
        if (!appendLine(log, line)) {
            std::perror("bench-launch: log");
            _exit(127);
        }
        execvp(program[0], program);
        std::perror("bench-launch: exec");
        _exit(127);
    }

    int status = 0;
    rusage usageOfChild{};
    if (wait4(child, &status, 0, &usageOfChild) < 0) {
        std::perror("bench-launch: wait");
        return 1;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::string line = "end " + std::to_string(nowNanoseconds()) + " " + std::to_string(code) + " " +
                             std::to_string(usageOfChild.ru_maxrss) + "\n";
    if (!appendLine(log, line))
        std::perror("bench-launch: log");
    return code;
}
