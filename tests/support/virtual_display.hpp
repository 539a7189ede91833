#pragma once

// An Xvfb of its own for a test, and what the test asks the X server: the windows on the
// screen and their properties, the cursor, key presses, close requests and screenshots. The X
// headers stay in virtual_display.cpp: their macros (None, Bool, Status) clash with SFML's names.

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Rect.hpp>

#include "support/child_process.hpp"

#include <string>
#include <vector>

struct _XDisplay;

namespace support {

using XWindow = unsigned long;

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

// What OpenGL draws a window with, as GLX says of the window's visual; known is false where
// the window or its visual is gone or the server has no GLX.
struct WindowPixelFormat {
    bool known = false;
    bool doubleBuffered = false;
    int colourBits = 0; // red, green, blue and alpha together
    int depthBits = 0;
    int stencilBits = 0;
    int sampleBuffers = 0;
};

// How a test's Xvfb is started.
struct ServerSetup {
    unsigned width = 1920;
    unsigned height = 1080;
    // Server options after the screen's, such as "-terminate".
    std::vector<std::string> options;
    // Whether our connection is opened at once. A test of a program as the server's only
    // client connects only once the program has its own connection (connect()).
    bool connectAtOnce = true;
};

// An Xvfb of its own on a free display number, with one connection of ours to it. Its one
// screen is 1920x1080, the size the show is made for, unless a test asks for another. It is
// started without -noreset: it resets when its last client leaves, as a user's server does,
// but our connection holds it for the whole test unless the test says otherwise.
class VirtualDisplay {
public:
    explicit VirtualDisplay(unsigned width = 1920, unsigned height = 1080);
    explicit VirtualDisplay(const ServerSetup& setup);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The server runs and has given its display number.
    bool started() const { return !displayName.empty(); }
    // Our connection is open too: every question below needs it.
    bool ready() const { return connection != nullptr; }
    const std::string& name() const { return displayName; }
    // Opens our connection to a server started without one; true once it is open.
    bool connect();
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
    // Asked of GLX, which sets up the OpenGL driver for this connection first.
    WindowPixelFormat pixelFormat(XWindow window) const;
    // The window's CARDINAL property of that name (such as _NET_WM_ICON), its 32-bit items
    // in order; empty where the window has none.
    std::vector<unsigned long> cardinalProperty(XWindow window, const std::string& property) const;

    // The pointer's present cursor has no visible pixel.
    bool cursorHidden() const;
    void movePointer(int x, int y) const;

    // Escape held down or let go through XTest; the server keeps the state while this
    // connection lives.
    void setEscape(bool down) const;
    void pressEscape(double seconds) const;

    // A WM_DELETE_WINDOW request, as a window manager sends it for the close button.
    void sendCloseRequest(XWindow window) const;

    // Adds a RandR monitor over part of the screen, as `xrandr --setmonitor` does: a desk
    // with several monitors, one of them primary if the test says so. The server keeps its
    // own monitor over the whole screen beside it.
    bool addMonitor(const std::string& monitorName, const sf::IntRect& area, bool primary) const;

    // The window's pixels in the area (window coordinates), opaque; empty on failure.
    sf::Image screenshot(XWindow window, const sf::IntRect& area) const;

private:
    ChildProcess server;
    std::string displayName;
    _XDisplay* connection = nullptr;
};

} // namespace support
