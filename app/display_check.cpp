#include "app/display_check.hpp"

#include <X11/Xlib.h>

#include <cstdlib>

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
