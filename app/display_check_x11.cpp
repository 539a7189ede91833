#include "app/display_check.hpp"
#include "app/pixel_format.hpp"
#include "app/window_icon.hpp"
#include "state/picture.hpp"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>

#include <SFML/System/Clock.hpp>
#include <SFML/System/Sleep.hpp>
#include <SFML/Window/GlResource.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <locale>
#include <vector>

namespace {

// Opened by displayAvailable and never closed by us: the system closes it when the process
// ends (display_check.hpp says why).
Display* connection = nullptr;

// Whether the display's RandR is 1.minor or later: a request of a later version asked of an
// older server is an X error, which ends the process.
bool randrAtLeast(int wantedMinor)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XRRQueryExtension(connection, &eventBase, &errorBase) &&
           XRRQueryVersion(connection, &major, &minor) && (major > 1 || (major == 1 && minor >= wantedMinor));
}

// The window that a window manager which has ended left named in _NET_SUPPORTING_WM_CHECK, or
// 0. Asking it for a property is an X error (BadWindow), which Xlib's default handler turns
// into the end of the process; SFML asks it when it makes its window.
unsigned long staleCheckWindow = 0;
XErrorHandler previousErrorHandler = nullptr;

// The window that createShowWindow made, which has its icon before it is mapped.
Window windowMadeWithIcon = 0;

// Lets the BadWindow of a look at the stale check window pass; every other error goes on to
// the handler that was there before, Xlib's own unless someone set another.
int passStaleCheckError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_GetProperty && staleCheckWindow != 0 &&
        error->resourceid == staleCheckWindow)
        return 0;
    return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

Atom atom(const char* name) { return XInternAtom(connection, name, False); }

// Every atom that making the window and watching it name, asked in one round trip: Xlib keeps
// them, and atom() then finds each without asking the server again. A name missing here is
// only asked on its own.
void askAtomsAtOnce()
{
    const char* names[] = {"_NET_SUPPORTING_WM_CHECK",
                           "_NET_SUPPORTED",
                           "_NET_REQUEST_FRAME_EXTENTS",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WORKAREA",
                           "_NET_CURRENT_DESKTOP",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_STATE_MAXIMIZED_VERT",
                           "_NET_WM_STATE_MAXIMIZED_HORZ",
                           "UTF8_STRING",
                           "_NET_WM_NAME",
                           "_NET_WM_ICON_NAME",
                           "_NET_WM_ICON",
                           "_MOTIF_WM_HINTS",
                           "WM_PROTOCOLS",
                           "WM_DELETE_WINDOW",
                           "_NET_WM_PING"};
    const int count = static_cast<int>(sizeof(names) / sizeof(names[0]));
    Atom atoms[sizeof(names) / sizeof(names[0])];
    XInternAtoms(connection, const_cast<char**>(names), count, False, atoms);
}

// One 32-bit property of a window, as Xlib hands such items: longs. Empty where it is not
// there, or of another type.
std::vector<unsigned long> longsProperty(Window window, Atom property, Atom type)
{
    std::vector<unsigned long> values;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(connection, window, property, 0, 1024, False, type, &actualType, &actualFormat,
                           &count, &after, &data) != Success)
        return values;
    if (data != nullptr && actualType == type && actualFormat == 32) {
        const unsigned long* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data != nullptr)
        XFree(data);
    return values;
}

// Whether a window manager that speaks EWMH runs: the root window names a check window that
// exists and names itself. A check window that no longer exists (its window manager ended
// without taking the property away) is remembered, so that SFML's own look at it passes.
bool windowManagerRuns()
{
    const Window root = DefaultRootWindow(connection);
    const Atom check = atom("_NET_SUPPORTING_WM_CHECK");
    const std::vector<unsigned long> named = longsProperty(root, check, XA_WINDOW);
    if (named.size() != 1 || named[0] == 0)
        return false;
    staleCheckWindow = named[0];
    const std::vector<unsigned long> itself = longsProperty(named[0], check, XA_WINDOW);
    XSync(connection, False);
    if (itself.size() == 1 && itself[0] == named[0]) {
        staleCheckWindow = 0;
        return true;
    }
    return false;
}

bool windowManagerSupports(const char* name)
{
    const std::vector<unsigned long> supported =
        longsProperty(DefaultRootWindow(connection), atom("_NET_SUPPORTED"), XA_ATOM);
    return std::find(supported.begin(), supported.end(), atom(name)) != supported.end();
}

// SFML's shared context, current on this thread while this lives. The window object that the
// show's window is made into keeps SFML's OpenGL set up, so this takes the shared context
// rather than making a context of its own.
struct SfmlContextInUse : sf::GlResource {
    TransientContextLock lock;
};

// The visual SFML would make a window of its own with, for 32 bits a pixel and its default
// context settings; false where the display offers no double-buffered OpenGL visual, and the
// window then takes its parent's.
bool pictureVisual(int screen, XVisualInfo& chosen)
{
    // GLX is asked on SFML's own connection, through its shared context made current for the
    // while: on a connection of its own, the driver would set up a second screen for it
    // first (7 ms with llvmpipe).
    const SfmlContextInUse inUse;
    Display* const glx = glXGetCurrentDisplay();
    if (glx == nullptr)
        return false;
    XVisualInfo onScreen;
    onScreen.screen = screen;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(connection, VisualScreenMask, &onScreen, &count);
    if (visuals == nullptr)
        return false;
    const char* extensions = glXQueryExtensionsString(glx, screen);
    const bool multisample =
        extensions != nullptr && std::strstr(extensions, "GLX_ARB_multisample") != nullptr;
    // In the order the display lists them, as SFML goes through them, up to the first that is
    // just what is asked, which no later one can better. Each glXGetConfig looks the visual up
    // among all of them: asking every one of Xvfb's 391 visuals takes 1.6 ms.
    std::vector<PixelFormat> formats;
    for (int i = 0; i < count; ++i) {
        const auto value = [&](int attribute) {
            int got = 0;
            return glXGetConfig(glx, &visuals[i], attribute, &got) == 0 ? got : 0;
        };
        PixelFormat format;
        format.doubleBuffered = value(GLX_USE_GL) != 0 && value(GLX_DOUBLEBUFFER) != 0;
        if (format.doubleBuffered) {
            format.colourBits =
                value(GLX_RED_SIZE) + value(GLX_GREEN_SIZE) + value(GLX_BLUE_SIZE) + value(GLX_ALPHA_SIZE);
            format.depthBits = value(GLX_DEPTH_SIZE);
            format.stencilBits = value(GLX_STENCIL_SIZE);
            if (multisample && value(GLX_SAMPLE_BUFFERS_ARB) != 0)
                format.samples = value(GLX_SAMPLES_ARB);
        }
        formats.push_back(format);
        if (exactPixelFormat(format, 32))
            break;
    }
    const int best = closestPixelFormat(formats, 32);
    if (best >= 0)
        chosen = visuals[best];
    XFree(visuals);
    return best >= 0;
}

// The monitor the show plays on: the one the display names primary, else the first, else the
// whole screen.
sf::IntRect showMonitor()
{
    const std::vector<Monitor> monitors = displayMonitors();
    for (const Monitor& monitor : monitors)
        if (monitor.primary && monitor.area.width > 0 && monitor.area.height > 0)
            return monitor.area;
    for (const Monitor& monitor : monitors)
        if (monitor.area.width > 0 && monitor.area.height > 0)
            return monitor.area;
    const int screen = DefaultScreen(connection);
    return sf::IntRect(0, 0, DisplayWidth(connection, screen), DisplayHeight(connection, screen));
}

// The desktop's work area (_NET_WORKAREA of its current desktop) on the monitor, or the
// monitor where the desktop gives none or none on it.
sf::IntRect workArea(const sf::IntRect& monitor)
{
    const Window root = DefaultRootWindow(connection);
    const std::vector<unsigned long> areas = longsProperty(root, atom("_NET_WORKAREA"), XA_CARDINAL);
    const std::vector<unsigned long> current = longsProperty(root, atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    std::size_t desktop = current.size() == 1 ? current[0] : 0;
    if ((desktop + 1) * 4 > areas.size())
        desktop = 0;
    if (areas.size() < 4)
        return monitor;
    const sf::IntRect area(static_cast<int>(static_cast<long>(areas[desktop * 4])),
                           static_cast<int>(static_cast<long>(areas[desktop * 4 + 1])),
                           static_cast<int>(areas[desktop * 4 + 2]),
                           static_cast<int>(areas[desktop * 4 + 3]));
    sf::IntRect both;
    if (!monitor.intersects(area, both) || both.width <= 0 || both.height <= 0)
        return monitor;
    return both;
}

// The frame a window manager puts around the (unmapped) window, asked for with
// _NET_REQUEST_FRAME_EXTENTS where the window manager offers it. The answer is a change of the
// window's _NET_FRAME_EXTENTS, waited for at most a second: a window manager that says it
// answers and does not gets no frame reckoned.
bool readFrameExtents(Window window, FrameExtents& frame)
{
    const std::vector<unsigned long> sides = longsProperty(window, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (sides.size() != 4)
        return false;
    frame.left = static_cast<int>(sides[0]);
    frame.right = static_cast<int>(sides[1]);
    frame.top = static_cast<int>(sides[2]);
    frame.bottom = static_cast<int>(sides[3]);
    return true;
}

FrameExtents frameExtents(Window window, bool& known)
{
    FrameExtents frame;
    const Atom extents = atom("_NET_FRAME_EXTENTS");
    if (windowManagerSupports("_NET_REQUEST_FRAME_EXTENTS")) {
        XEvent request;
        std::memset(&request, 0, sizeof(request));
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
        request.xclient.format = 32;
        XSendEvent(connection, DefaultRootWindow(connection), False,
                   SubstructureNotifyMask | SubstructureRedirectMask, &request);
        XFlush(connection);
        sf::Clock waited;
        bool answered = false;
        while (!answered && waited.getElapsedTime().asMilliseconds() < 1000) {
            XEvent event;
            while (!answered && XCheckTypedWindowEvent(connection, window, PropertyNotify, &event))
                answered = event.xproperty.atom == extents;
            if (!answered) {
                pollfd wait = {ConnectionNumber(connection), POLLIN, 0};
                poll(&wait, 1, 50);
            }
        }
    }
    known = readFrameExtents(window, frame);
    return frame;
}

// A full-screen show switches the primary monitor to the picture's 1920x1080 where its output
// offers that mode, as SFML does for a window of its own; this is what to give back.
struct SwitchedMode {
    RRCrtc crtc = 0;
    RRMode mode = 0;
};
SwitchedMode switchedMode;

// Switches the output that shows this monitor to a 1920x1080 mode, if it has one and shows
// another; returns the monitor's area afterwards.
sf::IntRect switchToPictureMode(const sf::IntRect& monitor)
{
    if (!randrAtLeast(2))
        return monitor;
    const Window root = DefaultRootWindow(connection);
    XRRScreenResources* resources = XRRGetScreenResources(connection, root);
    if (resources == nullptr)
        return monitor;
    sf::IntRect area = monitor;
    for (int c = 0; c < resources->ncrtc; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(connection, resources, resources->crtcs[c]);
        if (crtc == nullptr)
            continue;
        const bool shown = crtc->mode != None && crtc->noutput > 0 && crtc->x == monitor.left &&
                           crtc->y == monitor.top && static_cast<int>(crtc->width) == monitor.width &&
                           static_cast<int>(crtc->height) == monitor.height;
        const bool turned = (crtc->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
        if (shown && !turned && (crtc->width != pictureWidth || crtc->height != pictureHeight)) {
            XRROutputInfo* output = XRRGetOutputInfo(connection, resources, crtc->outputs[0]);
            RRMode wanted = None;
            for (int m = 0; output != nullptr && m < output->nmode && wanted == None; ++m)
                for (int i = 0; i < resources->nmode; ++i)
                    if (resources->modes[i].id == output->modes[m] &&
                        resources->modes[i].width == pictureWidth &&
                        resources->modes[i].height == pictureHeight) {
                        wanted = resources->modes[i].id;
                        break;
                    }
            if (output != nullptr)
                XRRFreeOutputInfo(output);
            if (wanted != None && XRRSetCrtcConfig(connection, resources, resources->crtcs[c], CurrentTime,
                                                   crtc->x, crtc->y, wanted, crtc->rotation, crtc->outputs,
                                                   crtc->noutput) == RRSetConfigSuccess) {
                switchedMode.crtc = resources->crtcs[c];
                switchedMode.mode = crtc->mode;
                area = sf::IntRect(crtc->x, crtc->y, static_cast<int>(pictureWidth),
                                   static_cast<int>(pictureHeight));
            }
        }
        XRRFreeCrtcInfo(crtc);
        if (switchedMode.crtc != 0 || shown)
            break;
    }
    XRRFreeScreenResources(resources);
    return area;
}

void restorePictureMode()
{
    if (connection == nullptr || switchedMode.crtc == 0)
        return;
    XRRScreenResources* resources = XRRGetScreenResources(connection, DefaultRootWindow(connection));
    if (resources != nullptr) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(connection, resources, switchedMode.crtc);
        if (crtc != nullptr) {
            XRRSetCrtcConfig(connection, resources, switchedMode.crtc, CurrentTime, crtc->x, crtc->y,
                             switchedMode.mode, crtc->rotation, crtc->outputs, crtc->noutput);
            XRRFreeCrtcInfo(crtc);
        }
        XRRFreeScreenResources(resources);
    }
    XSync(connection, False);
    switchedMode = SwitchedMode();
}

void setIcon(Window window);

// The room a windowed show leaves around itself in the work area, on each axis, for a frame
// that the window manager does not say before the window is mapped: more than the title bar
// and borders of the window managers tried.
const int unknownFrameRoom = 64;

} // namespace

bool displayAvailable(std::string& why)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr) {
        why = "DISPLAY is not set";
        return false;
    }
    if (*name == '\0') {
        why = "DISPLAY is empty";
        return false;
    }
    if (connection == nullptr)
        connection = XOpenDisplay(name);
    if (connection == nullptr) {
        why = std::string("the display \"") + name + "\" cannot be opened";
        return false;
    }
    why.clear();
    return true;
}

std::vector<Monitor> displayMonitors()
{
    std::vector<Monitor> monitors;
    if (connection == nullptr)
        return monitors;
    // Monitors came with RandR 1.5; asked of an older server the request would be an X error,
    // which ends the process.
    if (!randrAtLeast(5))
        return monitors;
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(connection, DefaultRootWindow(connection), True, &count);
    if (info == nullptr)
        return monitors;
    for (int i = 0; i < count; ++i)
        monitors.push_back(
            {sf::IntRect(info[i].x, info[i].y, info[i].width, info[i].height), info[i].primary != 0});
    XRRFreeMonitors(info);
    return monitors;
}

void useParentConsole() {}

// A terminal, or whatever the desktop gives the show's standard error, takes its lines; the
// working folder is the viewer's.
void showKeptLines(KeptLines, sf::Window*) {}

void useProgramFolder() {}

void setWindowIcon(sf::Window& window)
{
    if (connection == nullptr || window.getSystemHandle() == windowMadeWithIcon)
        return;
    setIcon(window.getSystemHandle());
}

void createShowWindow(sf::RenderWindow& window, const std::string& title, bool fullscreen)
{
    const sf::String sfTitle(title, std::locale());
    if (connection == nullptr) {
        window.create(sf::VideoMode(pictureWidth, pictureHeight, 32), sfTitle,
                      fullscreen ? sf::Style::Fullscreen : sf::Style::Default, sf::ContextSettings());
        return;
    }
    if (previousErrorHandler == nullptr)
        previousErrorHandler = XSetErrorHandler(passStaleCheckError);
    askAtomsAtOnce();
    const bool managed = windowManagerRuns();
    const int screen = DefaultScreen(connection);
    const Window root = RootWindow(connection, screen);

    sf::IntRect monitor = showMonitor();
    sf::IntRect work = monitor;
    sf::IntRect place(monitor.left, monitor.top, static_cast<int>(pictureWidth),
                      static_cast<int>(pictureHeight));
    if (fullscreen) {
        monitor = switchToPictureMode(monitor);
        place = monitor;
    }

    // A window manager that can be asked for its frame before the window is mapped is asked
    // once the window exists, and the window is then moved to its place before it is mapped.
    // One that cannot (weston's, i3) is not asked, and the window is made at its place: weston
    // puts a window's frame where the window was made and ignores a later move, mapped or not.
    const bool frameAsked = !fullscreen && managed && windowManagerSupports("_NET_REQUEST_FRAME_EXTENTS");
    bool maximised = false;
    if (!fullscreen && !frameAsked) {
        work = workArea(monitor);
        place = windowedClientArea(work, FrameExtents());
        // Where the frame stays unknown and the picture's size leaves no room for a frame in
        // the work area, a window manager that maximises windows is asked to: it sets the
        // window with its frame on the work area, and the picture is fitted into it whole.
        // Otherwise the frame would push the window off the screen (weston's adds 12 x 33
        // pixels and says nothing of it, nor of its panel).
        const bool roomForFrame =
            place.width + unknownFrameRoom <= work.width && place.height + unknownFrameRoom <= work.height;
        maximised = managed && !roomForFrame && windowManagerSupports("_NET_WM_STATE_MAXIMIZED_VERT") &&
                    windowManagerSupports("_NET_WM_STATE_MAXIMIZED_HORZ");
    }

    // Black from the start; the window is mapped by SFML once it has it. Without a window
    // manager a full-screen window is one that nobody moves or frames.
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.background_pixel = BlackPixel(connection, screen);
    attributes.override_redirect = fullscreen && !managed ? True : False;
    attributes.event_mask = PropertyChangeMask;
    unsigned long fields = CWBackPixel | CWOverrideRedirect | CWEventMask;
    // In the visual SFML would have chosen, with a colour map of its own where that is not the
    // screen's default one.
    XVisualInfo visual;
    int depth = CopyFromParent;
    Visual* windowVisual = CopyFromParent;
    if (pictureVisual(screen, visual) && visual.visual != DefaultVisual(connection, screen)) {
        depth = visual.depth;
        windowVisual = visual.visual;
        attributes.colormap = XCreateColormap(connection, root, visual.visual, AllocNone);
        attributes.border_pixel = 0;
        fields |= CWColormap | CWBorderPixel;
    }
    const Window handle = XCreateWindow(
        connection, root, place.left, place.top, static_cast<unsigned>(place.width),
        static_cast<unsigned>(place.height), 0, depth, InputOutput, windowVisual, fields, &attributes);

    if (frameAsked) {
        // The client area that fits the work area with the frame around it; a window manager
        // places the frame's corner where the window asks to be.
        bool answered = false;
        const FrameExtents frame = frameExtents(handle, answered);
        work = workArea(monitor);
        const sf::IntRect client = windowedClientArea(work, frame);
        place = sf::IntRect(client.left - frame.left, client.top - frame.top, client.width, client.height);
        XMoveResizeWindow(connection, handle, place.left, place.top, static_cast<unsigned>(place.width),
                          static_cast<unsigned>(place.height));
    }
    XSelectInput(connection, handle, NoEventMask);

    // What a window manager reads when the window is mapped: where and how big (and no fixed
    // size, which makes a tiling window manager float it), the title, the class, the icon, and
    // for full screen the state that asks for it.
    XSizeHints* size = XAllocSizeHints();
    size->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    size->x = place.left;
    size->y = place.top;
    size->width = place.width;
    size->height = place.height;
    size->win_gravity = NorthWestGravity;
    XWMHints* hints = XAllocWMHints();
    hints->flags = StateHint | InputHint;
    hints->initial_state = NormalState;
    hints->input = True;
    std::string instance = program_invocation_short_name;
    XClassHint* kind = XAllocClassHint();
    kind->res_name = &instance[0];
    std::string className = title;
    kind->res_class = &className[0];
    std::string name = title;
    XTextProperty text;
    char* names[] = {&name[0]};
    if (XStringListToTextProperty(names, 1, &text) != 0) {
        XSetWMProperties(connection, handle, &text, &text, nullptr, 0, size, hints, kind);
        XFree(text.value);
    }
    XFree(kind);
    XFree(hints);
    XFree(size);
    const Atom utf8 = atom("UTF8_STRING");
    XChangeProperty(connection, handle, atom("_NET_WM_NAME"), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XChangeProperty(connection, handle, atom("_NET_WM_ICON_NAME"), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    if (!fullscreen) {
        // The default style, asked as SFML asks it: title bar, border, resizable frame, the
        // menu, minimise and maximise, move, resize and close.
        const unsigned long motif[5] = {
            (1ul << 0) | (1ul << 1), (1ul << 1) | (1ul << 2) | (1ul << 3) | (1ul << 4) | (1ul << 5),
            (1ul << 1) | (1ul << 2) | (1ul << 3) | (1ul << 4) | (1ul << 5) | (1ul << 6), 0, 0};
        const Atom motifHints = atom("_MOTIF_WM_HINTS");
        XChangeProperty(connection, handle, motifHints, motifHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
    }
    if (fullscreen && managed) {
        const Atom state = atom("_NET_WM_STATE_FULLSCREEN");
        XChangeProperty(connection, handle, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&state), 1);
    }
    if (maximised) {
        const Atom states[2] = {atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        XChangeProperty(connection, handle, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 2);
    }
    setIcon(handle);
    windowMadeWithIcon = handle;
    XSync(connection, False);

    // SFML takes the window as it is: it selects its events, sets its protocols (the close
    // button's WM_DELETE_WINDOW), maps it and asks for the focus.
    window.create(handle, sf::ContextSettings());

    // The frame that counts is the one a window manager reports once it has framed and mapped
    // the window: fluxbox says none before, and mutter 48 says 0 0 0 0 before and then gives
    // it a title bar. Where the window with that frame does not fit as it was asked, it is made
    // the size that fits, and placed again, once. One that names neither the request nor the
    // property (weston's, i3) never says it and is not waited for; a maximised window is the
    // window manager's to size.
    const bool frameComes = frameAsked || windowManagerSupports("_NET_FRAME_EXTENTS");
    if (managed && !fullscreen && !maximised && frameComes) {
        FrameExtents frame;
        const auto framed = [handle, &frame]() {
            XWindowAttributes state;
            return XGetWindowAttributes(connection, handle, &state) != 0 && state.map_state == IsViewable &&
                   readFrameExtents(handle, frame);
        };
        sf::Clock waited;
        while (!framed() && waited.getElapsedTime().asMilliseconds() < 2000)
            sf::sleep(sf::milliseconds(20));
        const sf::IntRect client = windowedClientArea(work, frame);
        if (client !=
            sf::IntRect(place.left + frame.left, place.top + frame.top, place.width, place.height)) {
            XMoveResizeWindow(connection, handle, client.left - frame.left, client.top - frame.top,
                              static_cast<unsigned>(client.width), static_cast<unsigned>(client.height));
            XFlush(connection);
        }
    }
}

bool showWindowCloseAsked()
{
    if (connection == nullptr)
        return false;
    const Atom protocols = atom("WM_PROTOCOLS");
    const Atom deleteWindow = atom("WM_DELETE_WINDOW");
    const Atom ping = atom("_NET_WM_PING");
    bool asked = false;
    while (XPending(connection) > 0) {
        XEvent event;
        XNextEvent(connection, &event);
        if (event.type != ClientMessage || event.xclient.message_type != protocols)
            continue;
        const Atom what = static_cast<Atom>(event.xclient.data.l[0]);
        if (what == deleteWindow) {
            asked = true;
        } else if (what == ping) {
            const Window root = DefaultRootWindow(connection);
            event.xclient.window = root;
            XSendEvent(connection, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
            XFlush(connection);
        }
    }
    return asked;
}

void closeShowWindow(sf::RenderWindow& window)
{
    window.close();
    restorePictureMode();
}

namespace {

void setIcon(Window window)
{
    // The property lists the sizes one after another: width, height, then the pixels as
    // ARGB in one 32-bit value each, rows from the top. Xlib takes 32-bit items as longs.
    std::vector<unsigned long> icon;
    for (std::size_t i = 0; i < windowIconPictureCount; ++i) {
        const IconPicture& picture = windowIconPictures[i];
        icon.push_back(picture.size);
        icon.push_back(picture.size);
        const std::size_t pixels = static_cast<std::size_t>(picture.size) * picture.size;
        for (std::size_t p = 0; p < pixels; ++p) {
            const unsigned char* c = picture.rgba + p * 4;
            icon.push_back(static_cast<unsigned long>(c[3]) << 24 | static_cast<unsigned long>(c[0]) << 16 |
                           static_cast<unsigned long>(c[1]) << 8 | c[2]);
        }
    }
    const Atom property = XInternAtom(connection, "_NET_WM_ICON", False);
    XChangeProperty(connection, window, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
    XFlush(connection);
}

} // namespace
