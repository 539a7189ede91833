#include "app/display_check.hpp"
#include "app/window_icon.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <vector>

namespace {

// Opened by displayAvailable and never closed by us: the system closes it when the process
// ends (display_check.hpp says why).
Display* connection = nullptr;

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
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(connection, &eventBase, &errorBase) ||
        !XRRQueryVersion(connection, &major, &minor) || major < 1 || (major == 1 && minor < 5))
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
// working folder is the viewer's; main places the window.
void showKeptLines(KeptLines, sf::Window*) {}

void useProgramFolder() {}

bool placeWindowInWorkArea(sf::Window&) { return false; }

void setWindowIcon(sf::Window& window)
{
    if (connection == nullptr)
        return;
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
    XChangeProperty(connection, window.getSystemHandle(), property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
    XFlush(connection);
}
