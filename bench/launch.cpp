// bench-launch: runs a program and notes, from outside it, what the figures need. Into the
// log it writes "exec NS" (CLOCK_MONOTONIC, taken in the child right before execve), the
// swap lines of the preloaded stamp library, with --cpu-at one line "cpu AT USER SYSTEM" per
// moment AT (seconds after the launch) with the CPU seconds that the program's threads have
// used by then, and at the end "end NS STATUS MAXRSS_KB" with the child's peak resident
// memory as the kernel counted it and "rusage USER SYSTEM": the CPU seconds of the program
// and of every process under it that was waited for (a capture's parts and encoders).
//
//   bench-launch LOG [--preload LIBRARY] [--cpu-at S,S,...] -- PROGRAM [ARGUMENTS...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The user and system CPU seconds of all of a live process's threads, from /proc/PID/stat.
bool cpuOf(pid_t process, double& user, double& system)
{
    std::ifstream file("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The command name, in parentheses, may hold spaces: the fields are counted after it.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i)
        fields >> field;
    fields >> utime >> stime;
    if (!fields)
        return false;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    user = static_cast<double>(utime) / tick;
    system = static_cast<double>(stime) / tick;
    return true;
}

std::vector<double> momentsOf(const char* list)
{
    std::vector<double> moments;
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ','))
        moments.push_back(std::strtod(item.c_str(), nullptr));
    return moments;
}

int usage()
{
    std::fprintf(
        stderr, "usage: bench-launch LOG [--preload LIBRARY] [--cpu-at S,S,...] -- PROGRAM [ARGUMENTS...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const char* log = argv[1];
    const char* preload = nullptr;
    std::vector<double> moments;
    int i = 2;
    while (i + 1 < argc && std::strcmp(argv[i], "--") != 0) {
        if (std::strcmp(argv[i], "--preload") == 0)
            preload = argv[i + 1];
        else if (std::strcmp(argv[i], "--cpu-at") == 0)
            moments = momentsOf(argv[i + 1]);
        else
            return usage();
        i += 2;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc)
        return usage();
    char** program = argv + i + 1;

    const long long started = nowNanoseconds();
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
    bool ended = false;
    // The samples are taken while the child runs; meanwhile it is looked at every 20 ms.
    for (const double at : moments) {
        const long long due = started + static_cast<long long>(at * 1e9);
        while (!ended && nowNanoseconds() < due) {
            const pid_t done = wait4(child, &status, WNOHANG, &usageOfChild);
            if (done < 0) {
                std::perror("bench-launch: wait");
                return 1;
            }
            ended = done == child;
            if (!ended) {
                const timespec pause{0, 20000000};
                nanosleep(&pause, nullptr);
            }
        }
        double user = 0.0;
        double system = 0.0;
        if (ended || !cpuOf(child, user, system))
            break;
        char line[96];
        std::snprintf(line, sizeof line, "cpu %.3f %.3f %.3f\n", at, user, system);
        appendLine(log, line);
    }
    if (!ended && wait4(child, &status, 0, &usageOfChild) < 0) {
        std::perror("bench-launch: wait");
        return 1;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::string line = "end " + std::to_string(nowNanoseconds()) + " " + std::to_string(code) + " " +
                             std::to_string(usageOfChild.ru_maxrss) + "\n";
    if (!appendLine(log, line))
        std::perror("bench-launch: log");
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    char cpu[96];
    std::snprintf(cpu, sizeof cpu, "rusage %.3f %.3f\n", seconds(usageOfChild.ru_utime),
                  seconds(usageOfChild.ru_stime));
    appendLine(log, cpu);
    return code;
}
