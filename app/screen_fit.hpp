#pragma once

#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/System/Vector2.hpp>

// The show draws a 1920x1080 picture. A full-screen window takes the screen's size, which
// need not be that, and a window manager may size a window as it likes: there the picture is
// scaled to fit the window whole, its aspect kept, centred, with black bars on the other two
// sides. A window of the picture's own size draws it 1:1, as the default view does.

// Where the picture lies in a window of this size, in whole window pixels.
sf::IntRect pictureArea(sf::Vector2u windowSize);

// The view that draws the picture's 1920x1080 coordinates into pictureArea(windowSize).
sf::View pictureView(sf::Vector2u windowSize);

// The top-left corner that centres a window on the screen, held at 0 on an axis where the
// screen is smaller than the window, so that the picture's top-left part stays on it.
sf::Vector2i centredPosition(sf::Vector2u screenSize, sf::Vector2u windowSize);
