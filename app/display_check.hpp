#pragma once

#include <string>

// Whether the X display that DISPLAY names can be opened, tried the way the window will
// open it. Without one SFML aborts the process when it makes a window or a GL context, so
// the show and the capture tool ask first. When it cannot be opened, why says so in a few
// words that name the display: "DISPLAY is not set", "DISPLAY is empty" or
// "the display \":9\" cannot be opened".
bool displayAvailable(std::string& why);
