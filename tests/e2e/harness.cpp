/*
 * Starts an Xvfb server and the program under test as child processes, then drives and inspects
 * the program's window over one X connection. A run needs a ready VirtualDisplay and a ready
 * WorkFolder first: ShowRun::start() writes the OpenAL Soft settings into the folder, forks, sends
 * the child's streams to files there and execs the program in the copied show. ChildProcess holds
 * the run's state, which changes only when running(), waitForExit() or killNow() collects the
 * child's end. The constructors do not throw on a failed setup step but leave the object not
 * ready, so callers test ready().
 */
#include "harness.hpp"

#include <SFML/Audio/InputSoundFile.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace e2e {

// waitForShowWindow() compares this text whole with the window's title, so it has to change
// together with the title the program sets. The extern declaration in the header gives the
// constant external linkage, which a namespace-level const lacks otherwise.
const char* const showTitle = "Zembrak - MORBEKU";

namespace fs = std::filesystem;

double now()
{
    using namespace std::chrono;
    // The clock's zero point is arbitrary, so only differences between two calls mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleepFor(double seconds)
{
    // Zero and negative times return at once, so a caller may pass a computed remainder.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// A window may vanish between two of our requests (the program exits, SFML drops a helper
// window); the default handler would end the test process for that.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Ends a child and collects it, so that no zombie stays behind: first a polite SIGTERM, polled for
// up to graceSeconds, then SIGKILL with a blocking wait.
void killAndReap(pid_t pid, double graceSeconds)
{
    // A server that was never forked, or whose fork failed, has pid -1. Given to kill(), -1 would
    // address every process we may signal, and 0 our whole process group.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const double until = now() + graceSeconds;
    while (now() < until) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        sleepFor(0.01);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Returns the property's bytes, or an empty string when the window is gone, the property is
// missing or it has another type. The length 1024 counts 32-bit units, so at most 4096 bytes are
// read.
std::string stringProperty(Display* connection, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(connection, window, property, 0, 1024, False, type, &actualType,
                           &actualFormat, &count, &after, &data) == Success
        && data != nullptr) {
        // Format 8 means that count is a number of bytes, which assign() needs.
        if (actualType == type && actualFormat == 8)
            value.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return value;
}

} // namespace

// Each early return leaves connection null, so ready() stays false; the destructor still ends a
// server that was forked.
VirtualDisplay::VirtualDisplay(unsigned width, unsigned height)
{
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The handler is set for the whole process, so it also covers every other Xlib connection that
    // the test opens.
    XSetErrorHandler(ignoreXError);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Made before the fork, so that the child has no string to build between fork and exec.
    const std::string fdText = std::to_string(fds[1]);
    server = fork();
    if (server == 0) {
        // Only the write end goes to Xvfb, which writes the display number it picked there.
        fcntl(fds[1], F_SETFD, 0);
        // The server reads nothing from the test's input and writes nothing into its output; only
        // the number comes back, through the pipe.
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        // _exit() skips the exit handlers and stream buffers copied from the test process, which
        // exit() would run a second time.
        _exit(127);
    }
    // With our own write end closed, read() reports end of file if the server dies before it has
    // written a number; otherwise the loop would run to its limit.
    close(fds[1]);
    if (server < 0) {
        close(fds[0]);
        return;
    }

    std::string number;
    // A safety net: the server gives its number within a second on an idle machine.
    const double until = now() + 120.0;
    // Reads one byte at a time up to the line end: "99\n" gives number "99" and the display name
    // ":99". The poll wakes every 100 ms at the latest, so the limit is checked even when nothing
    // arrives.
    while (now() < until) {
        pollfd waiting{fds[0], POLLIN, 0};
        if (poll(&waiting, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(fds[0], &c, 1) != 1)
            break;
        if (c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return;
    displayName = ":" + number;
    connection = XOpenDisplay(displayName.c_str());
}

// A key that a test still holds down is let go first, and the connection is closed before its
// server is ended.
VirtualDisplay::~VirtualDisplay()
{
    if (connection != nullptr) {
        setEscape(false);
        XCloseDisplay(connection);
    }
    killAndReap(server, 5.0);
}

std::vector<XWindow> VirtualDisplay::viewableWindows() const
{
    std::vector<XWindow> found;
    if (connection == nullptr)
        return found;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Asks for the root's direct children only, which are the top-level windows as long as no
    // window manager puts them into frames of its own.
    if (!XQueryTree(connection, DefaultRootWindow(connection), &rootReturn, &parent, &children,
                    &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window that vanished after the tree was read gives 0 here and is left out.
        if (XGetWindowAttributes(connection, children[i], &attributes)
            && attributes.map_state == IsViewable)
            found.push_back(children[i]);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Goes through the root's children in stacking order from the bottom up and stops at the first
// match. A window need not be mapped to match, so waitForShowWindow() checks viewable separately.
XWindow VirtualDisplay::findWindow(const std::string& title) const
{
    if (connection == nullptr)
        return 0;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(connection, DefaultRootWindow(connection), &rootReturn, &parent, &children,
                    &count))
        return 0;
    XWindow match = 0;
    for (unsigned int i = 0; i < count && match == 0; ++i) {
        const WindowFacts f = facts(children[i]);
        if (f.exists && (f.netWmName == title || f.wmName == title))
            match = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return match;
}

// A null connection, window 0 or a window that has gone gives the default facts, with exists
// false; test exists before using the rest.
WindowFacts VirtualDisplay::facts(XWindow window) const
{
    WindowFacts f;
    if (connection == nullptr || window == 0)
        return f;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(connection, window, &attributes))
        return f;
    f.exists = true;
    f.viewable = attributes.map_state == IsViewable;
    f.x = attributes.x;
    f.y = attributes.y;
    f.width = attributes.width;
    f.height = attributes.height;
    // Position and size are those the server holds at this moment; for a top-level window x and y
    // count from the root's corner.
    f.overrideRedirect = attributes.override_redirect != 0;

    f.netWmName = stringProperty(connection, window, XInternAtom(connection, "_NET_WM_NAME", False),
                                 XInternAtom(connection, "UTF8_STRING", False));
    // Read as type STRING only: a WM_NAME stored under another type leaves wmName empty.
    f.wmName = stringProperty(connection, window, XA_WM_NAME, XA_STRING);

    const Atom motif = XInternAtom(connection, "_MOTIF_WM_HINTS", False);
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, window, motif, 0, 5, False, AnyPropertyType, &actualType,
                           &actualFormat, &count, &after, &data) == Success
        && data != nullptr) {
        // Index 2 is read below, so at least three items are needed. Format 32 items fill a whole
        // unsigned long each, 8 bytes on 64-bit Linux, so a uint32_t pointer would read the wrong
        // places.
        if (actualFormat == 32 && count >= 3) {
            // flags, functions, decorations, ...; Xlib hands 32-bit items as longs.
            const unsigned long* hints = reinterpret_cast<const unsigned long*>(data);
            f.hasMotifHints = true;
            f.motifFunctions = hints[1];
            f.motifDecorations = hints[2];
        }
        XFree(data);
    }
    return f;
}

// False also stands for "cannot tell": no connection, no XFixes extension or no cursor image.
bool VirtualDisplay::cursorHidden() const
{
    if (connection == nullptr)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(connection, &eventBase, &errorBase))
        return false;
    int major = 4;
    int minor = 0;
    // XFixes expects a client to state its version before it makes other requests of the
    // extension.
    XFixesQueryVersion(connection, &major, &minor);
    XFixesCursorImage* image = XFixesGetCursorImage(connection);
    if (image == nullptr)
        return false;
    bool hidden = true;
    const std::size_t count = std::size_t(image->width) * image->height;
    // Each pixel is ARGB in the low 32 bits of an unsigned long, with alpha in the top byte of
    // those: 0xff000000 gives 0xff and is visible, 0x00000000 is not. The loop stops at the first
    // visible pixel.
    for (std::size_t i = 0; i < count && hidden; ++i)
        hidden = ((image->pixels[i] >> 24) & 0xff) == 0;
    XFree(image);
    return hidden;
}

void VirtualDisplay::movePointer(int x, int y) const
{
    if (connection == nullptr)
        return;
    // With the root as destination, x and y are screen coordinates and not a step from the present
    // place. XSync returns once the server has handled the move, so a test may look at the result
    // right away.
    XWarpPointer(connection, None, DefaultRootWindow(connection), 0, 0, 0, 0, x, y);
    XSync(connection, False);
}

XWindow VirtualDisplay::root() const
{
    return connection != nullptr ? DefaultRootWindow(connection) : 0;
}

// The key event goes through the server like a real key's, so it reaches whichever window has the
// keyboard focus; no window is named.
void VirtualDisplay::setEscape(bool down) const
{
    if (connection == nullptr)
        return;
    const KeyCode code = XKeysymToKeycode(connection, XK_Escape);
    XTestFakeKeyEvent(connection, code, down ? True : False, CurrentTime);
    XSync(connection, False);
}

// Blocks the calling thread for the whole time that the key is held.
void VirtualDisplay::pressEscape(double seconds) const
{
    setEscape(true);
    sleepFor(seconds);
    setEscape(false);
}

void VirtualDisplay::sendCloseRequest(XWindow window) const
{
    if (connection == nullptr || window == 0)
        return;
    XEvent event;
    // Fields that are not set below go out as zero, not as stray stack bytes.
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events it has selected.
    XSendEvent(connection, window, False, NoEventMask, &event);
    XSync(connection, False);
}

// An empty area, a null window or a failed XGetImage gives an image of size 0 by 0. The server
// refuses an area that reaches outside the window, and since errors are ignored that arrives here
// as a null image.
sf::Image VirtualDisplay::screenshot(XWindow window, const sf::IntRect& area) const
{
    sf::Image picture;
    if (connection == nullptr || window == 0 || area.width <= 0 || area.height <= 0)
        return picture;
    XImage* image = XGetImage(connection, window, area.left, area.top, unsigned(area.width),
                              unsigned(area.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return picture;
    // Counts the zero bits below a colour's mask: 0xff0000 gives 16, 0xff00 gives 8 and 0xff gives
    // 0. So the pixel 0x336699 splits into red 0x33, green 0x66 and blue 0x99. The test for a zero
    // mask keeps the loop from running for ever.
    auto shiftOf = [](unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };
    const int redShift = shiftOf(image->red_mask);
    const int greenShift = shiftOf(image->green_mask);
    const int blueShift = shiftOf(image->blue_mask);
    std::vector<sf::Uint8> pixels(std::size_t(area.width) * area.height * 4);
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long value = XGetPixel(image, x, y);
            sf::Uint8* out = &pixels[(std::size_t(y) * area.width + x) * 4];
            out[0] = sf::Uint8((value & image->red_mask) >> redShift);
            out[1] = sf::Uint8((value & image->green_mask) >> greenShift);
            out[2] = sf::Uint8((value & image->blue_mask) >> blueShift);
            // The fourth byte of a 24-bit screen's pixel carries no alpha, so opaque is written
            // for comparisons with other images.
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    picture.create(unsigned(area.width), unsigned(area.height), pixels.data());
    return picture;
}

WorkFolder::WorkFolder()
{
    char pattern[] = "/tmp/morbeku-e2e-XXXXXX";
    // mkdtemp() creates the folder and writes its real name over the X's in pattern, which is why
    // pattern is a writable array.
    if (mkdtemp(pattern) == nullptr)
        return;
    std::error_code error;
    fs::copy(MORBEKU_SHOW_DIR, std::string(pattern) + "/show", fs::copy_options::recursive, error);
    if (error) {
        fs::remove_all(pattern, error);
        return;
    }
    // Set last, so that ready() is true only with a complete copy; a partial one has been removed
    // above and the destructor has nothing to do.
    root = pattern;
}

WorkFolder::~WorkFolder()
{
    // MORBEKU_E2E_KEEP keeps the folder for a look after a failed run.
    if (!root.empty() && std::getenv("MORBEKU_E2E_KEEP") == nullptr) {
        std::error_code error;
        fs::remove_all(root, error);
    }
}

void WorkFolder::write(const std::string& relative, const std::string& text) const
{
    const fs::path target = file(relative);
    std::error_code error;
    // Missing folders on the way are made, so a test can write into a new subfolder. An existing
    // file is replaced whole.
    fs::create_directories(target.parent_path(), error);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
}

void WorkFolder::remove(const std::string& relative) const
{
    std::error_code error;
    // The error is dropped: removing a file that is not there does nothing.
    fs::remove(file(relative), error);
}

std::vector<std::string> WorkFolder::listing() const
{
    std::vector<std::string> names;
    std::error_code error;
    // Subfolders get entries of their own besides the files in them. An error ends the walk, and
    // the names found until then are returned.
    for (fs::recursive_directory_iterator it(showPath(), error), end; !error && it != end;
         it.increment(error))
        names.push_back(fs::relative(it->path(), showPath()).string());
    // The file system gives entries in no fixed order; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

bool readSound(const std::string& path, Recording& out)
{
    sf::InputSoundFile file;
    if (!file.openFromFile(path))
        return false;
    out.rate = file.getSampleRate();
    out.channels = file.getChannelCount();
    // SFML counts the samples of all channels together: one second of stereo at 44100 Hz is 88200
    // samples.
    out.samples.assign(std::size_t(file.getSampleCount()), 0);
    const sf::Uint64 got = file.read(out.samples.data(), out.samples.size());
    // Cuts off the zeros that were reserved but not filled when the decoder gives fewer samples
    // than announced.
    out.samples.resize(std::size_t(got));
    return true;
}

// Only references to the display and the folder are kept, so both must outlive the run.
ShowRun::ShowRun(const VirtualDisplay& display, const WorkFolder& folder, Sound sound,
                 unsigned outputRate)
    : display(display), folder(folder), sound(sound), outputRate(outputRate)
{
}

ChildEnvironment::ChildEnvironment(const std::optional<std::string>& displayName, const std::string& alsoftConf)
{
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string item = *entry;
        // rfind(text, 0) == 0 tests for a prefix. Every ALSOFT_ variable goes, since one such as
        // ALSOFT_DRIVERS would override the settings file written for the test.
        if (item.rfind("DISPLAY=", 0) == 0 || item.rfind("ALSOFT_", 0) == 0)
            continue;
        items.push_back(item);
    }
    if (displayName)
        items.push_back("DISPLAY=" + *displayName);
    items.push_back("ALSOFT_CONF=" + alsoftConf);
    // Taken only when items is complete: a further push_back could move the strings and leave
    // these pointers dangling.
    for (std::string& item : items)
        pointers.push_back(item.data());
    // execve() finds the end of the list by this null pointer.
    pointers.push_back(nullptr);
}

ChildProcess::~ChildProcess()
{
    if (running())
        killNow();
}

pid_t ChildProcess::fork()
{
    // Taken before the fork, so measured times include the process's own start-up. The :: below
    // picks the system call over this method.
    startedAt = now();
    child = ::fork();
    return child;
}

// Turns a wait status into the fields: after it either exited is true with a status, or signal is
// not 0. The other methods read "has ended" from these two.
void ChildProcess::reap(int waitStatus)
{
    endedAt = now();
    if (WIFEXITED(waitStatus)) {
        exited = true;
        status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        signal = WTERMSIG(waitStatus);
    }
}

// Also collects the child: the first call after its end records status and time, so endedAt is
// when the end was noticed and can lag by the caller's polling step.
bool ChildProcess::running()
{
    // A collected pid must not be waited for again, as the system may give it to another process.
    if (child <= 0 || exited || signal != 0)
        return false;
    int waitStatus = 0;
    if (waitpid(child, &waitStatus, WNOHANG) == child) {
        reap(waitStatus);
        return false;
    }
    return true;
}

// For a child that has not been collected yet; both callers here ask running() first. If it ends
// by itself just before the signal, waitpid() still returns its real status, and that is what is
// recorded.
void ChildProcess::killNow()
{
    kill(child, SIGKILL);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    reap(waitStatus);
}

bool ChildProcess::waitForExit(double timeoutSeconds)
{
    const double until = now() + timeoutSeconds;
    while (running()) {
        if (now() >= until) {
            // Set before the kill so that ending() can tell our SIGKILL from one that came from
            // elsewhere.
            killedAtLimit = timeoutSeconds;
            killNow();
            return false;
        }
        sleepFor(0.005);
    }
    // Reached when nothing runs any more; a process that was never started gives false without
    // waiting.
    return exited || signal != 0;
}

// The order of the cases matters: a process that exited by itself at the very limit has
// killedAtLimit set too, but is still reported by its exit status.
std::string ChildProcess::ending() const
{
    std::ostringstream text;
    if (child <= 0)
        text << "never started";
    else if (exited)
        text << "exited with status " << status;
    else if (signal != 0 && killedAtLimit >= 0)
        text << "killed by the test with signal " << signal << " (" << strsignal(signal)
             << ") when it had not ended within the test's limit of " << killedAtLimit << " s";
    else if (signal != 0)
        text << "ended by signal " << signal << " (" << strsignal(signal) << ")";
    else
        text << "still running";
    if (endedAt >= 0)
        text << ", " << endedAt - startedAt << " s after its start";
    return text.str();
}

XWindow VirtualDisplay::waitForShowWindow(ChildProcess& process, double timeoutSeconds) const
{
    const double until = now() + timeoutSeconds;
    // running() is asked in every round, so a program that fails early ends the wait within about
    // one 5 ms step and not at the time-out.
    while (now() < until && process.running()) {
        const XWindow window = findWindow(showTitle);
        if (window != 0 && facts(window).viewable)
            return window;
        sleepFor(0.005);
    }
    return 0;
}

// The process member's destructor kills a program that is still running.
ShowRun::~ShowRun() = default;

std::string ShowRun::recordingPath() const { return folder.path() + "/out.wav"; }

// True means only that the fork worked. A program that could not be run shows up later as exit
// status 126 (no working folder) or 127 (exec failed).
bool ShowRun::start()
{
    if (!display.ready() || !folder.ready())
        return false;

    // OpenAL Soft writes the mix to a WAV file in real time: 16-bit so that SFML reads it
    // back, no dither so that levels compare exactly. A wave backend without a file cannot
    // open, which leaves the program without an audio device.
    const std::string confPath = folder.path() + "/alsoft.conf";
    std::ostringstream conf;
    if (sound == Sound::Wave)
        conf << "[general]\ndrivers = wave\nsample-type = int16\nchannels = stereo\nfrequency = "
             << outputRate << "\ndither = false\n[wave]\nfile = " << recordingPath() << "\n";
    else
        conf << "[general]\ndrivers = wave\n[wave]\nfile =\n";
    {
        // The inner block closes the file, so its text is written out before the child can read
        // it.
        std::ofstream out(confPath, std::ios::trunc);
        out << conf.str();
    }

    // Environment, program path and folder name are all built before the fork, and the child only
    // makes system calls on them.
    ChildEnvironment environment(display.name(), confPath);

    const std::string program = MORBEKU_PROGRAM;
    const std::string workDir = folder.showPath();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};

    // The close-on-exec flag is not passed on by dup2(), so the program gets streams 0, 1 and 2
    // but none of these originals.
    const int errFd = open((folder.path() + "/stderr.txt").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int outFd = open((folder.path() + "/stdout.txt").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int inFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (errFd < 0 || outFd < 0 || inFd < 0)
        return false;

    const pid_t child = process.fork();
    if (child == 0) {
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        // Runs after the chdir, so a relative MORBEKU_PROGRAM would be looked up from the show
        // folder.
        execve(program.c_str(), argv.data(), environment.envp());
        _exit(127);
    }
    close(errFd);
    close(outFd);
    close(inFd);
    return child > 0;
}

XWindow ShowRun::waitForWindow(double timeoutSeconds)
{
    const XWindow window = display.waitForShowWindow(process, timeoutSeconds);
    // Left at -1 when no window came, which windowSeenAt() then returns.
    if (window != 0)
        seenAt = elapsed();
    return window;
}

std::string ShowRun::errorText() const { return readFile(folder.path() + "/stderr.txt"); }

std::string ShowRun::outputText() const { return readFile(folder.path() + "/stdout.txt"); }

std::vector<std::string> ShowRun::ownErrorLines() const
{
    // Without an audio device SFML's sound source fails every OpenAL call it makes, when the
    // process-wide player is built and again when it is destroyed, and reports each in a block:
    // "An internal OpenAL call failed in <file>(<line>)." up to and including a blank line.
    // Such blocks are left out only for a run that has no device; with one they are faults.
    const std::vector<std::string> lines = splitLines(errorText());
    std::vector<std::string> own;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (sound == Sound::NoDevice && lines[i].rfind("An internal OpenAL call failed in ", 0) == 0) {
            while (i < lines.size() && !lines[i].empty())
                ++i;
            continue;
        }
        // Blank lines outside such blocks are kept, as they match no library text.
        if (!isLibraryLine(lines[i]))
            own.push_back(lines[i]);
    }
    return own;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    // "a\nb" and "a\nb\n" both give two lines, and empty text gives none.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Texts in the first table must match the whole line and those in the second only its start,
// because file names or causes follow them. A new library message has to be added here, or
// ownErrorLines() counts it as the program's.
bool isLibraryLine(const std::string& line)
{
    // SFML's and OpenAL Soft's own lines, as they read in SFML 2.5 and OpenAL Soft 1.19: the
    // vertical sync refusal under Xvfb, a sound device that cannot be opened, a full-screen
    // mode that the screen lacks, image and sound files that fail to open, and OpenAL Soft's
    // log prefix. Nothing of the program starts like these.
    static const char* const exact[] = {
        "Setting vertical sync not supported",
        "Failed to open the audio device", // the sound device of a run that has none
        // A full-screen window on a screen without a 1920x1080 mode: it takes the screen's size.
        "The requested video mode is not available, switching to a valid mode",
    };
    static const char* const prefixes[] = {
        "Failed to load image \"",     // sf::Image, with its "Reason: ..." on the same line
        "Failed to open sound file \"", // sf::InputSoundFile, with the cause in brackets
        "AL lib: ",                     // OpenAL Soft's log lines
    };
    for (const char* text : exact)
        if (line == text)
            return true;
    for (const char* prefix : prefixes)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    // Every line gets a line end, the last one too, so splitting "a\nb" and joining it again gives
    // "a\nb\n".
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace e2e
