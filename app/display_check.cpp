#include "app/display_check.hpp"

#include <X11/Xlib.h>

#include <cstdlib>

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
    // The connection is only a question: it is closed at once, and SFML opens its own.
    Display* connection = XOpenDisplay(name);
    if (connection == nullptr) {
        why = std::string("the display \"") + name + "\" cannot be opened";
        return false;
    }
    XCloseDisplay(connection);
    why.clear();
    return true;
}
