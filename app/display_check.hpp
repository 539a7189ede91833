#pragma once

#include "app/screen_fit.hpp"

#include <string>
#include <vector>

// What the show and the capture tool ask the display itself, apart from SFML. These are the
// only lines of the show that talk to X; they live in display_check.cpp.

// Whether the X display that DISPLAY names can be opened, tried the way the window will
// open it. Without one SFML aborts the process when it makes a window or a GL context, so
// the show and the capture tool ask first. When it cannot be opened, why says so in a few
// words that name the display: "DISPLAY is not set", "DISPLAY is empty" or
// "the display \":9\" cannot be opened".
//
// The connection that answered stays open until the process ends. An X server started
// without -noreset (as xvfb-run starts Xvfb, as a bare xinit starts Xorg) resets when its
// last client leaves and refuses the next one meanwhile, and one started with -terminate
// ends: closed at once, this connection would leave such a server empty a moment before
// SFML opens its own.
bool displayAvailable(std::string& why);

// The monitors of the screen as the display lists them (RandR 1.5), asked on the connection
// that displayAvailable kept: none before that, or where the display cannot say.
std::vector<Monitor> displayMonitors();
