#pragma once

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/System/Vector2.hpp>

#include <vector>

// The show draws a 1920x1080 picture. A full-screen window takes the screen's size, which
// need not be that, and a window manager may size a window as it likes: there the picture is
// scaled to fit the window whole, its aspect kept, centred, with black bars on the other two
// sides. A window of the picture's own size draws it 1:1, as the default view does.

// Where the picture lies in a window of this size, in whole window pixels.
sf::IntRect pictureArea(sf::Vector2u windowSize);

// The view that draws the picture's 1920x1080 coordinates into pictureArea(windowSize).
sf::View pictureView(sf::Vector2u windowSize);

// One monitor of a screen: the part of the screen it shows, in screen pixels, and whether the
// display names it the primary one. A screen across two monitors side by side is one wide
// screen, and its middle is the bezel between them.
struct Monitor {
    sf::IntRect area;
    bool primary = false;
};

// Where a window is centred: on the monitor that the display names primary, or on the whole
// screen where it names none that has a size.
sf::IntRect placementArea(const std::vector<Monitor>& monitors, sf::Vector2u screenSize);

// The top-left corner that centres a window in the area, held at the area's own corner on an
// axis where the area is smaller than the window, so that the picture's top-left part stays
// on it.
sf::Vector2i centredPosition(const sf::IntRect& area, sf::Vector2u windowSize);
// The same on the whole screen.
sf::Vector2i centredPosition(sf::Vector2u screenSize, sf::Vector2u windowSize);

// What a window manager (or Windows) adds around a window's client area, in pixels: its title
// bar and borders. Zero where nothing is added, as on a display without a window manager.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where a windowed show's client area goes in a work area (a monitor less its panels or
// taskbar) so that the window with its frame stands inside it: the picture's own 1920x1080
// where that and the frame fit, else the largest client of exactly 16:9 (whole multiples of
// 16x9 pixels, so that the fitted picture has no bars) that does, never less than 16x9. The
// window with its frame is centred in the work area, held at the area's corner where even
// the smallest window does not fit.
sf::IntRect windowedClientArea(const sf::IntRect& workArea, const FrameExtents& frame);
