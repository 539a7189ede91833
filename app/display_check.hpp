#pragma once

#include "app/screen_fit.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Window/Window.hpp>

#include <string>
#include <vector>

// What the show and the capture tool ask the display itself, apart from SFML, and the one
// thing the show asks of its platform's console. These are the show's only platform-specific
// lines: display_check_x11.cpp on Linux, where they talk to X, and display_check_windows.cpp
// on Windows; CMake builds the one that fits.

// Whether the X display that DISPLAY names can be opened, tried the way the window will
// open it. Without one SFML aborts the process when it makes a window or a GL context, so the
// show and the capture tool ask first. When it cannot be opened, why says so in a few words
// that name the display: "DISPLAY is not set", "DISPLAY is empty" or "the display \":9\"
// cannot be opened". On Windows: whether the desktop gives a hidden window with an OpenGL
// context, as SFML's first one, without which SFML crashes; why is then "no window can be
// made on this desktop (error N)" or "no OpenGL context can be made on this desktop (error
// N)", N being Windows' error code where it gives one.
//
// The connection that answered stays open until the process ends. An X server started
// without -noreset (as xvfb-run starts Xvfb, as a bare xinit starts Xorg) resets when its
// last client leaves and refuses the next one meanwhile, and one started with -terminate
// ends: closed at once, this connection would leave such a server empty a moment before
// SFML opens its own.
bool displayAvailable(std::string& why);

// The monitors of the screen as the display lists them (RandR 1.5), asked on the connection
// that displayAvailable kept: none before that, or where the display cannot say. On Windows,
// the monitors of the desktop as Windows lists them, its primary one named.
std::vector<Monitor> displayMonitors();

// On Windows the show is a GUI program, which starts with no console and shows none when it
// is double-clicked. Started from cmd or PowerShell, it attaches to that console here and
// sends its standard output and error there, so that its lines appear as on Linux. Started
// with neither a console nor a standard error of its parent's (a double-click, a shortcut),
// its lines would go nowhere: they are kept from here on, its own and SFML's, for
// showKeptLines. A standard error that a parent redirected (a file, a pipe) is left as it is.
// Elsewhere this does nothing.
void useParentConsole();

// When the show's lines are kept (above), shows those kept since the last call to the viewer
// in a message box titled as the show's window, and returns once the viewer has closed it;
// owner, when given, is the window the box stands over. Where no line is kept, or elsewhere
// than on Windows, it does nothing.
//   beforeShow: the start-up's lines, before the show's clock starts;
//   noWindow:   the last line kept is the no-window line, which gets a box of its own, after
//               one with any lines before it;
//   afterShow:  the lines written while the show played, once its window has closed.
enum class KeptLines { beforeShow, noWindow, afterShow };
void showKeptLines(KeptLines moment, sf::Window* owner);

// On Windows, a shortcut or a command prompt may start the show in a folder other than its
// own: when the working folder holds neither config.json nor assets/ and the exe's folder
// holds either, the exe's folder becomes the working folder (takeProgramFolder in
// app/config.hpp decides). Elsewhere this does nothing.
void useProgramFolder();

// Gives the window the show's icon, from data built into the program, for the title bar, the
// task bar and the window switcher of a desktop that does not take it from the desktop entry.
// On X the window's _NET_WM_ICON holds every size of app/window_icon.hpp, set on the
// connection that displayAvailable kept; on Windows the window takes the exe's icon resource
// at the two sizes Windows asks for, big and small.
void setWindowIcon(sf::Window& window);

// Makes the show's window, 1920x1080 (or the largest 16:9 size that fits) in the default
// windowed style, or full screen, and hands it to SFML. On X the window is made by the show
// itself with everything a window manager reads set before it is mapped, so that it is made
// where it belongs instead of moved there: full screen on the primary monitor (the one XRandR
// names primary, else the first), in the picture's 1920x1080 mode where that monitor has one;
// windowed centred in that monitor's work area (_NET_WORKAREA on it, else the monitor) with its
// frame (_NET_FRAME_EXTENTS). It is made in the visual SFML would choose for a window of its
// own with the default context settings, without a depth or stencil buffer. A stale
// _NET_SUPPORTING_WM_CHECK (a window manager that has ended) is taken as no window manager,
// and Xlib's BadWindow from asking it is let pass. On Windows: SFML makes the window, and a
// windowed one is then centred on the primary monitor.
void createShowWindow(sf::RenderWindow& window, const std::string& title, bool fullscreen);

// Closes the window and gives the monitor back the mode it had before full screen.
void closeShowWindow(sf::RenderWindow& window);

// Whether the window manager asked to close the show's window since the last call (its close
// button). On X the window manager's requests go to the connection that made the window, the
// show's own, not SFML's: this reads them there, and answers the window manager's pings, so
// call it every frame. On Windows SFML gets them itself: always false.
bool showWindowCloseAsked();
