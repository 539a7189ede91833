#include "fault_run.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace robustness {

namespace fs = std::filesystem;

FaultRun::FaultRun(const e2e::VirtualDisplay& display) : display(display)
{
    char pattern[] = "/tmp/morbeku-fault-XXXXXX";
    if (mkdtemp(pattern) != nullptr)
        folder = pattern;
}

FaultRun::~FaultRun()
{
    // The program must be gone before its folder is unlocked and removed.
    if (process.running())
        process.killNow();
    std::error_code error;
    if (!lockedDir.empty())
        fs::permissions(lockedDir, fs::perms::owner_all, error);
    if (!folder.empty())
        fs::remove_all(folder, error);
}

std::string soundSettings(const std::string& driverLines)
{
    return "[general]\n" + driverLines;
}

bool FaultRun::start(const Launch& launch)
{
    if (!display.ready() || folder.empty())
        return false;

    // nobody must reach the settings file and the program through our folder, which it may
    // search but not list; a copy of the program keeps the build folder's permissions out of it.
    const std::string confPath = folder + "/alsoft.conf";
    const std::string program = folder + "/morbeku";
    std::error_code error;
    {
        std::ofstream out(confPath, std::ios::trunc);
        out << launch.alsoftConf;
    }
    fs::copy_file(MORBEKU_PROGRAM, program, fs::copy_options::overwrite_existing, error);
    if (error)
        return false;
    chmod(folder.c_str(), 0711);
    chmod(confPath.c_str(), 0644);
    chmod(program.c_str(), 0755);

    uid_t uid = 0;
    gid_t gid = 0;
    unprivileged = launch.lockFolder && geteuid() == 0;
    if (unprivileged) {
        const passwd* user = getpwnam("nobody");
        const group* grp = getgrnam("nogroup");
        if (user == nullptr)
            return false;
        uid = user->pw_uid;
        gid = grp != nullptr ? grp->gr_gid : user->pw_gid;
    }
    if (launch.lockFolder)
        lockedDir = launch.workDir;

    e2e::ChildEnvironment environment(display.name(), confPath);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};

    const int errFd = open((folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int inFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (errFd < 0 || inFd < 0)
        return false;

    const pid_t child = process.fork();
    if (child == 0) {
        dup2(inFd, 0);
        dup2(inFd, 1);
        dup2(errFd, 2);
        if (chdir(launch.workDir.c_str()) != 0)
            _exit(126);
        if (launch.lockFolder && chmod(".", 0) != 0)
            _exit(125);
        if (unprivileged && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            _exit(124);
        execve(program.c_str(), argv.data(), environment.envp());
        _exit(127);
    }
    close(errFd);
    close(inFd);
    return child > 0;
}

CpuUse FaultRun::cpu() const
{
    CpuUse use;
    if (process.pid() <= 0)
        return use;
    const std::string tasks = "/proc/" + std::to_string(process.pid()) + "/task";
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (fs::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
        const std::string name = e2e::readFile(it->path().string() + "/comm");
        const std::string stat = e2e::readFile(it->path().string() + "/stat");
        // The fields after the name, which is in brackets and may hold spaces: state is the
        // 3rd field, utime and stime the 14th and 15th.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double seconds = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index)
            if (index >= 14)
                seconds += std::strtod(field.c_str(), nullptr) / tick;
        if (name.rfind("llvmpipe-", 0) == 0) {
            use.driver += seconds;
            continue;
        }
        use.own += seconds;
        ThreadUse thread;
        thread.name = name.substr(0, name.find('\n'));
        thread.cpu = seconds;
        thread.runnable = seconds;
        // schedstat: nanoseconds on a CPU, nanoseconds waiting in the run queue, time slices.
        std::istringstream schedstat(e2e::readFile(it->path().string() + "/schedstat"));
        double onCpu = 0;
        double waiting = 0;
        if (schedstat >> onCpu >> waiting) {
            thread.runnable = (onCpu + waiting) / 1e9;
            use.runQueueKnown = true;
        }
        use.ownThreads.push_back(thread);
    }
    return use;
}

bool FaultRun::stop(double timeoutSeconds)
{
    const double until = e2e::now() + timeoutSeconds;
    while (running()) {
        if (e2e::now() >= until) {
            process.killedAtLimit = timeoutSeconds;
            process.killNow();
            return false;
        }
        display.pressEscape(0.25);
        e2e::sleepFor(0.1);
    }
    return true;
}

std::vector<std::string> FaultRun::errorLines() const
{
    return e2e::splitLines(e2e::readFile(folder + "/stderr.txt"));
}

std::vector<std::string> FaultRun::ownLines() const
{
    static const char* const prefixes[] = {
        "TextureManager: ", "SpriteManager: ", "MusicManager: ", "validateJson: ",
        "Config.json ", "config.json: ",
    };
    std::vector<std::string> own;
    for (const std::string& line : errorLines())
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) {
                own.push_back(line);
                break;
            }
    return own;
}

} // namespace robustness
