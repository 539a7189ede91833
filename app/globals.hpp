/*
 * Shares the window title and the font, which must outlive displayText.
 */
#pragma once

#include <SFML/Graphics/Font.hpp>

#include <string>

extern const std::string windowTitle;
extern sf::Font font;
