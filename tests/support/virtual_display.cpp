/*
 * Starts an Xvfb server as a child process, learns its display number through a pipe and then acts
 * on it as an X client. The constructor sets the display name, and connect() opens the connection
 * that the other methods share; without it, queries give empty or zero results and requests do
 * nothing. Windows are found among the root's direct children and described by facts(), on which
 * findWindow() and waitForShowWindow() build. Input and monitor requests end with XSync, so the
 * server has processed them when the method returns.
 */
#include "support/virtual_display.hpp"

#include "support/child_process.hpp"
#include "support/clock.hpp"
#include "support/show.hpp"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace support {

namespace {

// A window may vanish between two of our requests (the program exits, SFML drops a helper
// window); the default handler would end the test process for that.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Reads a text property, or gives an empty string when it is absent or of another type. The length
// 1024 counts 32-bit units, so a value longer than 4096 bytes is cut there.
std::string stringProperty(Display* connection, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(connection, window, property, 0, 1024, False, type, &actualType, &actualFormat,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        // The request also succeeds for a missing property or one of another type; only the
        // returned type and format tell whether the bytes are the text asked for.
        if (actualType == type && actualFormat == 8)
            value.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return value;
}

} // namespace

VirtualDisplay::VirtualDisplay(unsigned width, unsigned height)
    : VirtualDisplay(ServerSetup{width, height, {}, true})
{}

// Nothing is thrown on failure: a pipe, start or number that fails leaves the display name empty,
// and connect() then has nothing to open.
VirtualDisplay::VirtualDisplay(const ServerSetup& serverSetup)
{
    const std::string screen =
        std::to_string(serverSetup.width) + "x" + std::to_string(serverSetup.height) + "x24";
    // Xlib keeps one error handler for the whole process, so this covers the connections of all
    // displays and of any other Xlib user in the test. Failed requests then show only in the
    // return values or in what is read back.
    XSetErrorHandler(ignoreXError);

    int fds[2];
    // Both ends close on exec, so that other programs the test starts do not inherit them.
    // beforeExec clears the flag in the forked child alone, since each process has its own
    // descriptor flags.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const int writeEnd = fds[1];
    ChildSetup setup;
    setup.argv = {"Xvfb", "-displayfd", std::to_string(writeEnd), "-screen", "0", screen, "-nolisten", "tcp"};
    setup.argv.insert(setup.argv.end(), serverSetup.options.begin(), serverSetup.options.end());
    setup.output = Stream::discarded();
    setup.errors = Stream::discarded();
    // Only the write end goes to Xvfb, which writes the display number it picked there.
    setup.beforeExec = [writeEnd] { return fcntl(writeEnd, F_SETFD, 0) == 0 ? 0 : 125; };
    const bool started = server.start(setup);
    // With this copy closed, Xvfb holds the write end alone. If it dies before giving a number,
    // the read below meets the end of the pipe at once; with the copy open, the loop would wait
    // out its whole limit.
    close(fds[1]);
    if (!started) {
        close(fds[0]);
        return;
    }

    std::string number;
    // A safety net: the server gives its number within a second on an idle machine.
    const double until = now() + 120.0;
    // Takes one byte at a time up to the line end: "99\n" becomes ":99". The 100 ms poll lets the
    // time limit be checked while nothing arrives.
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
    if (serverSetup.connectAtOnce)
        connect();
}

// May be called repeatedly: an open connection is kept. A setup without connectAtOnce needs this
// call before the other methods can reach the server.
bool VirtualDisplay::connect()
{
    if (connection == nullptr && !displayName.empty())
        connection = XOpenDisplay(displayName.c_str());
    return connection != nullptr;
}

VirtualDisplay::~VirtualDisplay()
{
    if (connection != nullptr) {
        // Releases the key in case a caller left it down; this must come before the connection
        // closes.
        setEscape(false);
        XCloseDisplay(connection);
    }
    // Asked first, so that it removes its lock file and socket.
    server.stop(5.0);
}

// Lists top-level windows only, in the server's stacking order from the bottom up. Viewable means
// mapped along with its ancestors; a window covered by another still counts.
std::vector<XWindow> VirtualDisplay::viewableWindows() const
{
    std::vector<XWindow> found;
    if (connection == nullptr)
        return found;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(connection, DefaultRootWindow(connection), &rootReturn, &parent, &children, &count))
        return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window gone since the tree was read makes this call return 0 and is skipped.
        if (XGetWindowAttributes(connection, children[i], &attributes) && attributes.map_state == IsViewable)
            found.push_back(children[i]);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Gives the lowest window in the stacking order whose _NET_WM_NAME or WM_NAME equals the title
// exactly, viewable or not; callers check that themselves.
XWindow VirtualDisplay::findWindow(const std::string& title) const
{
    if (connection == nullptr)
        return 0;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(connection, DefaultRootWindow(connection), &rootReturn, &parent, &children, &count))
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

// Describes the visual the window was created with, as GLX reports it. The result keeps its
// default values unless the visual supports OpenGL and all eight main attributes can be read.
WindowPixelFormat VirtualDisplay::pixelFormat(XWindow window) const
{
    WindowPixelFormat format;
    XWindowAttributes attributes;
    if (connection == nullptr || window == 0 || !XGetWindowAttributes(connection, window, &attributes))
        return format;
    XVisualInfo wanted;
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(connection, VisualIDMask, &wanted, &count);
    if (visual == nullptr)
        return format;
    int values[8] = {};
    const int attributesAsked[8] = {GLX_USE_GL,    GLX_DOUBLEBUFFER, GLX_RED_SIZE,   GLX_GREEN_SIZE,
                                    GLX_BLUE_SIZE, GLX_ALPHA_SIZE,   GLX_DEPTH_SIZE, GLX_STENCIL_SIZE};
    bool answered = true;
    // glXGetConfig returns 0 on success. After one failure the remaining attributes are not asked
    // for.
    for (int i = 0; i < 8; ++i)
        answered = answered && glXGetConfig(connection, visual, attributesAsked[i], &values[i]) == 0;
    int sampleBuffers = 0;
    // Asked separately, because a GLX without multisampling rejects this attribute; that counts as
    // no sample buffers and does not spoil the other answers.
    if (glXGetConfig(connection, visual, GLX_SAMPLE_BUFFERS, &sampleBuffers) != 0)
        sampleBuffers = 0;
    XFree(visual);
    if (!answered || values[0] == 0)
        return format;
    format.known = true;
    format.doubleBuffered = values[1] != 0;
    // Alpha is included: 8 bits in each of four channels give 32, and a visual without alpha gives
    // 24.
    format.colourBits = values[2] + values[3] + values[4] + values[5];
    format.depthBits = values[6];
    format.stencilBits = values[7];
    format.sampleBuffers = sampleBuffers;
    return format;
}

// The window must answer the attribute request to count as existing. If it vanishes after that,
// exists stays true while the names and hints come back empty.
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
    f.overrideRedirect = attributes.override_redirect != 0;

    f.netWmName = stringProperty(connection, window, XInternAtom(connection, "_NET_WM_NAME", False),
                                 XInternAtom(connection, "UTF8_STRING", False));
    f.wmName = stringProperty(connection, window, XA_WM_NAME, XA_STRING);

    const Atom motif = XInternAtom(connection, "_MOTIF_WM_HINTS", False);
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Any type is accepted, so the format and count must be checked before the items are read:
    // hints[2] needs at least three.
    if (XGetWindowProperty(connection, window, motif, 0, 5, False, AnyPropertyType, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        data != nullptr) {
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

// Gives the whole property, or an empty list when it is absent, not of 32-bit cardinals, or when
// any piece fails; a partial list is not returned.
std::vector<unsigned long> VirtualDisplay::cardinalProperty(XWindow window, const std::string& property) const
{
    std::vector<unsigned long> items;
    if (connection == nullptr || window == 0)
        return items;
    const Atom name = XInternAtom(connection, property.c_str(), False);
    // Read in pieces: a request's reply is limited in length, and a large icon is longer.
    long offset = 0;
    for (;;) {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Offset and length count 32-bit units, so a piece holds up to 65536 items. For 100000
        // items the first reply leaves 137856 bytes in after, and the second starts at offset
        // 65536 and brings the other 34464.
        if (XGetWindowProperty(connection, window, name, offset, 65536, False, XA_CARDINAL, &actualType,
                               &actualFormat, &count, &after, &data) != Success)
            return {};
        const bool cardinals = actualType == XA_CARDINAL && actualFormat == 32;
        if (cardinals && data != nullptr) {
            // Xlib hands 32-bit items as longs, sign-extended on a 64-bit machine.
            const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                items.push_back(values[i] & 0xffffffffUL);
        }
        if (data != nullptr)
            XFree(data);
        if (!cardinals)
            return {};
        if (after == 0)
            return items;
        offset += static_cast<long>(count);
    }
}

// The cursor counts as hidden when all its pixels are fully transparent. False also stands for a
// server that could not be asked.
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
    XFixesQueryVersion(connection, &major, &minor);
    XFixesCursorImage* image = XFixesGetCursorImage(connection);
    if (image == nullptr)
        return false;
    bool hidden = true;
    const std::size_t count = std::size_t(image->width) * image->height;
    // Pixels are ARGB with alpha in the top byte: 0xff000000, opaque black, ends the loop as
    // visible, while 0x00000000 lets it go on.
    for (std::size_t i = 0; i < count && hidden; ++i)
        hidden = ((image->pixels[i] >> 24) & 0xff) == 0;
    XFree(image);
    return hidden;
}

void VirtualDisplay::movePointer(int x, int y) const
{
    if (connection == nullptr)
        return;
    // With no source window the move is unconditional, and x and y are positions on the root
    // window.
    XWarpPointer(connection, None, DefaultRootWindow(connection), 0, 0, 0, 0, x, y);
    XSync(connection, False);
}

XWindow VirtualDisplay::root() const { return connection != nullptr ? DefaultRootWindow(connection) : 0; }

// The key stays down in the server until a call with false, even across program starts, so a test
// can hold it before the program runs. The event passes through the server's normal input
// handling, as from a keyboard.
void VirtualDisplay::setEscape(bool down) const
{
    if (connection == nullptr)
        return;
    const KeyCode code = XKeysymToKeycode(connection, XK_Escape);
    XTestFakeKeyEvent(connection, code, down ? True : False, CurrentTime);
    XSync(connection, False);
}

void VirtualDisplay::pressEscape(double seconds) const
{
    setEscape(true);
    sleepFor(seconds);
    setEscape(false);
}

// Sends the message a window manager sends when the close button is used, so the program gets the
// chance to close by itself.
void VirtualDisplay::sendCloseRequest(XWindow window) const
{
    if (connection == nullptr || window == 0)
        return;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(connection, window, False, NoEventMask, &event);
    XSync(connection, False);
}

// Adds a monitor through RandR, which has monitor objects from version 1.5 on. The position and
// size are in root window pixels.
bool VirtualDisplay::addMonitor(const std::string& monitorName, const sf::IntRect& area, bool primary) const
{
    if (connection == nullptr)
        return false;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(connection, &eventBase, &errorBase) ||
        !XRRQueryVersion(connection, &major, &minor) || major < 1 || (major == 1 && minor < 5))
        return false;
    // Room for zero outputs: the monitor is an area of the screen tied to no output.
    XRRMonitorInfo* monitor = XRRAllocateMonitor(connection, 0);
    if (monitor == nullptr)
        return false;
    const Atom name = XInternAtom(connection, monitorName.c_str(), False);
    monitor->name = name;
    monitor->primary = primary ? True : False;
    monitor->automatic = False;
    monitor->x = area.left;
    monitor->y = area.top;
    monitor->width = area.width;
    monitor->height = area.height;
    // A 24-inch monitor's pixels, about a quarter of a millimetre each.
    monitor->mwidth = area.width * 265 / 1000;
    // With the width above, 1920x1080 pixels give 508 x 286 mm in whole-number arithmetic.
    monitor->mheight = area.height * 265 / 1000;
    // A refusal arrives as an X error, which the handler swallows, so success can be told only
    // from the list read back below.
    XRRSetMonitor(connection, DefaultRootWindow(connection), monitor);
    XFree(monitor);
    XSync(connection, False);

    // The server lists it as asked, or refused it.
    int count = 0;
    XRRMonitorInfo* listed = XRRGetMonitors(connection, DefaultRootWindow(connection), True, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = listed[i].name == name && listed[i].x == area.left && listed[i].y == area.top &&
                listed[i].width == area.width && listed[i].height == area.height &&
                (listed[i].primary != 0) == primary;
    if (listed != nullptr)
        XRRFreeMonitors(listed);
    return found;
}

// Copies an area given in the window's own coordinates into an opaque RGBA picture. The picture
// stays empty when the server refuses, as it does for an unmapped window or an area reaching
// outside it.
sf::Image VirtualDisplay::screenshot(XWindow window, const sf::IntRect& area) const
{
    sf::Image picture;
    if (connection == nullptr || window == 0 || area.width <= 0 || area.height <= 0)
        return picture;
    XImage* image = XGetImage(connection, window, area.left, area.top, unsigned(area.width),
                              unsigned(area.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return picture;
    // Counts the zero bits below a channel's mask: 0xff0000 gives 16. The test for zero keeps an
    // empty mask from looping forever.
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
            // Rows follow one another at four bytes a pixel: with a width of 100, x = 3 and y = 2
            // start at byte 812.
            sf::Uint8* out = &pixels[(std::size_t(y) * area.width + x) * 4];
            // For the value 0x336699 and the mask 0xff0000 this gives 0x33. The shifted value
            // fills a byte exactly because the server's 24-bit screen has 8 bits per channel.
            out[0] = sf::Uint8((value & image->red_mask) >> redShift);
            out[1] = sf::Uint8((value & image->green_mask) >> greenShift);
            out[2] = sf::Uint8((value & image->blue_mask) >> blueShift);
            out[3] = 255;
        }
    }
    // Frees the pixel data along with the structure, so the colours must have been copied out
    // before.
    XDestroyImage(image);
    picture.create(unsigned(area.width), unsigned(area.height), pixels.data());
    return picture;
}

// Looks every 5 ms and gives up early once the process has ended, so a crash at start does not
// cost the whole limit. Zero therefore means either a time-out or an ended process.
XWindow VirtualDisplay::waitForShowWindow(ChildProcess& process, double timeoutSeconds) const
{
    const double until = now() + timeoutSeconds;
    while (now() < until && process.running()) {
        const XWindow window = findWindow(showTitle);
        // A window can carry its title before it is mapped, so finding it is not enough.
        if (window != 0 && facts(window).viewable)
            return window;
        sleepFor(0.005);
    }
    return 0;
}

} // namespace support
