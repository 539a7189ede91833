#pragma once

// Runs the built program the way a person does: in a working folder of its own, on a virtual
// X display of its own, with its sound written to a WAV file, and lets a test act on its window
// and look at it. The X headers stay in harness.cpp: their macros (None, Bool, Status) clash
// with SFML's names.

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Rect.hpp>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

using XWindow = unsigned long;

// Seconds on a steady clock.
double now();
void sleepFor(double seconds);

// What the X server knows about one top-level window.
struct WindowFacts {
    bool exists = false;
    bool viewable = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool overrideRedirect = false; // how SFML places a full-screen window when no window manager runs
    bool hasMotifHints = false;    // SFML writes them for a windowed style
    unsigned long motifDecorations = 0;
    unsigned long motifFunctions = 0;
    std::string netWmName; // _NET_WM_NAME, UTF-8
    std::string wmName;    // WM_NAME
};

class ChildProcess;

// An Xvfb of its own on a free display number, with one connection of ours to it. Its one
// screen is 1920x1080, the size the show is made for, unless a test asks for another.
class VirtualDisplay {
public:
    explicit VirtualDisplay(unsigned width = 1920, unsigned height = 1080);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ready() const { return connection != nullptr; }
    const std::string& name() const { return displayName; }
    // The root window: what the screen shows, for screenshots of the whole screen.
    XWindow root() const;

    // Top-level windows that are mapped and viewable.
    std::vector<XWindow> viewableWindows() const;
    // The first top-level window whose _NET_WM_NAME or WM_NAME is the title, or 0.
    XWindow findWindow(const std::string& title) const;
    // Waits, while the process runs, for a viewable top-level window titled as the show's;
    // 0 on time-out or when the process has ended.
    XWindow waitForShowWindow(ChildProcess& process, double timeoutSeconds) const;
    WindowFacts facts(XWindow window) const;

    // The pointer's present cursor has no visible pixel.
    bool cursorHidden() const;
    void movePointer(int x, int y) const;

    // Escape held down or let go through XTest; the server keeps the state while this
    // connection lives.
    void setEscape(bool down) const;
    void pressEscape(double seconds) const;

    // A WM_DELETE_WINDOW request, as a window manager sends it for the close button.
    void sendCloseRequest(XWindow window) const;

    // The window's pixels in the area (window coordinates), opaque; empty on failure.
    sf::Image screenshot(XWindow window, const sf::IntRect& area) const;

private:
    pid_t server = -1;
    std::string displayName;
    _XDisplay* connection = nullptr;
};

// A temporary folder: show/ is the program's working folder, a copy of the shipped show; the
// sound settings, the recording and the captured streams lie beside it.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool ready() const { return !root.empty(); }
    const std::string& path() const { return root; }
    std::string showPath() const { return root + "/show"; }
    // A path inside the working folder.
    std::string file(const std::string& relative) const { return showPath() + "/" + relative; }

    void write(const std::string& relative, const std::string& text) const;
    void remove(const std::string& relative) const;
    // Every file under the working folder, relative, sorted.
    std::vector<std::string> listing() const;

private:
    std::string root;
};

// How OpenAL Soft is set up for the program.
enum class Sound { Wave, NoDevice };

struct Recording {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<short> samples; // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a sound file whole with SFML; false when it cannot be opened.
bool readSound(const std::string& path, Recording& out);

// This process's environment for the program under test: DISPLAY and OpenAL Soft's settings
// (ALSOFT_*) are replaced by the test's own; no display name leaves DISPLAY unset. Built
// before fork, so the child only execs.
class ChildEnvironment {
public:
    ChildEnvironment(const std::optional<std::string>& displayName, const std::string& alsoftConf);
    char** envp() { return pointers.data(); }

private:
    std::vector<std::string> items;
    std::vector<char*> pointers;
};

// A process started by a test. Its end is recorded the first time it is seen; one still
// running when the object goes is killed.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Forks, noting the start time; returns fork's result, so 0 in the child.
    pid_t fork();
    pid_t pid() const { return child; }
    bool running();
    // Waits for the process to end; on time-out it is killed and false returned.
    bool waitForExit(double timeoutSeconds);
    void killNow();
    // How the process ended, for a failure message: its status, the signal that ended it, or
    // the time limit of ours that killed it and with which signal.
    std::string ending() const;

    double startedAt = 0;
    double endedAt = -1;
    bool exited = false;
    int status = -1;
    int signal = 0;
    double killedAtLimit = -1; // the time limit, in seconds, when a wait of ours killed it

private:
    void reap(int waitStatus);

    pid_t child = -1;
};

class ShowRun {
public:
    ShowRun(const VirtualDisplay& display, const WorkFolder& folder, Sound sound = Sound::Wave,
            unsigned outputRate = 44100);
    ~ShowRun();
    ShowRun(const ShowRun&) = delete;
    ShowRun& operator=(const ShowRun&) = delete;

    bool start();
    // Seconds since start.
    double elapsed() const { return now() - process.startedAt; }
    bool running() { return process.running(); }
    // Waits for a viewable top-level window titled as the show's; 0 on time-out.
    XWindow waitForWindow(double timeoutSeconds);
    // Seconds from start to the first look that found the window viewable.
    double windowSeenAt() const { return seenAt; }
    // Waits for the process to end; on time-out it is killed and false returned.
    bool waitForExit(double timeoutSeconds) { return process.waitForExit(timeoutSeconds); }

    bool exitedNormally() const { return process.exited; }
    int exitStatus() const { return process.status; }
    int signalNumber() const { return process.signal; }
    std::string ending() const { return process.ending(); }
    // Seconds from start to the end of the process.
    double runSeconds() const { return process.endedAt < 0 ? -1 : process.endedAt - process.startedAt; }

    std::string errorText() const;
    std::string outputText() const;
    // The standard error lines that are the program's own (the libraries' lines left out).
    std::vector<std::string> ownErrorLines() const;
    std::string recordingPath() const;

private:
    const VirtualDisplay& display;
    const WorkFolder& folder;
    Sound sound;
    unsigned outputRate;
    ChildProcess process;
    double seenAt = -1;
};

// Splits text into lines; a last line without a line end counts too.
std::vector<std::string> splitLines(const std::string& text);
// True for a line that SFML or OpenAL writes, not the program.
bool isLibraryLine(const std::string& line);
std::string joinLines(const std::vector<std::string>& lines);

std::string readFile(const std::string& path);

extern const char* const showTitle;

} // namespace e2e
