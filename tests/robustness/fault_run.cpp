/*
 * Runs a copy of the program on a virtual display, if asked in a folder it cannot use, and
 * observes it from outside. start() prepares the files and the child process, cpu() reads its
 * threads from /proc, and stop() ends it. The child's stderr goes to a file in the private folder,
 * which errorLines() reads and ownLines() filters.
 */
#include "fault_run.hpp"

#include "support/files.hpp"
#include "support/show_run.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace robustness {

namespace fs = std::filesystem;

FaultRun::FaultRun(const support::VirtualDisplay& display) : display(display) {}

FaultRun::~FaultRun()
{
    // The program must be gone before its folder is unlocked and removed.
    process.killNow();
    // The error_code overload keeps a failed permission change from throwing out of the
    // destructor.
    std::error_code error;
    if (!lockedFolder.empty())
        fs::permissions(lockedFolder, fs::perms::owner_all, error);
}

std::string soundSettings(const std::string& driverLines) { return "[general]\n" + driverLines; }

bool FaultRun::start(const Launch& launch)
{
    if (!display.ready() || !folder.ready())
        return false;

    // nobody must reach the settings file and the program through our folder, which it may
    // search but not list; a copy of the program keeps the build folder's permissions out of it.
    const std::string confPath = folder.file("alsoft.conf");
    const std::string program = folder.file("morbeku");
    std::error_code error;
    support::writeFile(confPath, launch.alsoftConf);
    fs::copy_file(MORBEKU_PROGRAM, program, fs::copy_options::overwrite_existing, error);
    if (error)
        return false;
    chmod(folder.path().c_str(), 0711);
    chmod(confPath.c_str(), 0644);
    chmod(program.c_str(), 0755);

    uid_t uid = 0;
    gid_t gid = 0;
    // Root passes over permission bits, so a locked folder would not hinder it; only then does the
    // child have to become another user.
    unprivileged = launch.lockFolder && geteuid() == 0;
    if (unprivileged) {
        const passwd* user = getpwnam("nobody");
        const group* grp = getgrnam("nogroup");
        if (user == nullptr)
            return false;
        uid = user->pw_uid;
        gid = grp != nullptr ? grp->gr_gid : user->pw_gid;
    }
    // Noted before the child starts, so the destructor restores the permissions even if the launch
    // fails halfway.
    if (launch.lockFolder)
        lockedFolder = launch.workFolder;

    support::ChildSetup setup;
    setup.argv = {program};
    setup.workingFolder = launch.workFolder;
    setup.environment = support::showEnvironment(display.name(), confPath);
    setup.output = support::Stream::discarded();
    setup.errors = support::Stream::toFile(folder.file("stderr.txt"));
    // The order matters: the folder is locked while the child still has the rights to do so, and
    // the groups change before setuid(), which gives up the right to change them. The two exit
    // codes tell a failed lock (125) from a failed change of user (124).
    setup.beforeExec = [lock = launch.lockFolder, asNobody = unprivileged, uid, gid] {
        if (lock && chmod(".", 0) != 0)
            return 125;
        if (asNobody && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0))
            return 124;
        return 0;
    };
    return process.start(setup);
}

// Adds up CPU time for each thread alive now, counted since that thread began, so use over an
// interval is the difference between two calls.
CpuUse FaultRun::cpu() const
{
    CpuUse use;
    if (process.pid() <= 0)
        return use;
    const std::string tasks = "/proc/" + std::to_string(process.pid()) + "/task";
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (fs::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
        const std::string name = support::readFile(it->path().string() + "/comm");
        const std::string stat = support::readFile(it->path().string() + "/stat");
        // The fields after the name, which is in brackets and may hold spaces: state is the
        // 3rd field, utime and stime the 14th and 15th.
        const std::size_t close = stat.rfind(')');
        // A thread can end between the listing and the read, which leaves no text to parse.
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double seconds = 0;
        // Ticks become seconds: at 100 ticks a second, utime 250 and stime 50 add up to 3.
        for (int index = 3; index <= 15 && fields >> field; ++index)
            if (index >= 14)
                seconds += std::strtod(field.c_str(), nullptr) / tick;
        // Mesa's software renderer names its worker threads this way; their time is kept apart
        // from the program's own.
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
        std::istringstream schedstat(support::readFile(it->path().string() + "/schedstat"));
        double onCpu = 0;
        double waiting = 0;
        if (schedstat >> onCpu >> waiting) {
            // Time spent waiting for a CPU counts too, so a busy machine does not make a thread
            // look idle: 2e9 and 5e8 ns give 2.5 s. Without schedstat the plain CPU time stays.
            thread.runnable = (onCpu + waiting) / 1e9;
            use.runQueueKnown = true;
        }
        const std::string status = support::readFile(it->path().string() + "/status");
        // The leading newline keeps the key from matching inside the nonvoluntary_ctxt_switches
        // line.
        const std::string sleepsKey = "\nvoluntary_ctxt_switches:";
        const std::size_t sleeps = status.find(sleepsKey);
        if (sleeps != std::string::npos)
            thread.sleeps = std::strtol(status.c_str() + sleeps + sleepsKey.size(), nullptr, 10);
        use.ownThreads.push_back(thread);
    }
    return use;
}

bool FaultRun::stop(double timeoutSeconds)
{
    const double until = support::now() + timeoutSeconds;
    while (running()) {
        // Checked before each key press, so a timeout of 0 kills a running program without trying
        // Escape. False means that it had to be killed.
        if (support::now() >= until) {
            process.killAtLimit(timeoutSeconds);
            return false;
        }
        display.pressEscape(0.25);
        support::sleepFor(0.1);
    }
    return true;
}

std::vector<std::string> FaultRun::errorLines() const
{
    return support::splitLines(support::readFile(folder.file("stderr.txt")));
}

std::vector<std::string> FaultRun::ownLines() const
{
    static const char* const prefixes[] = {
        "TextureManager: ", "SpriteManager: ", "MusicManager: ",
        "validateJson: ",   "Config.json ",    "config.json: ",
    };
    std::vector<std::string> own;
    for (const std::string& line : errorLines())
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) {
                // The break below keeps a line from being added twice should two prefixes match
                // it.
                own.push_back(line);
                break;
            }
    return own;
}

} // namespace robustness
