#pragma once

// The files the show's icon ships as, apart from its PNG pictures: a Windows icon file for the
// exe's resources, and a C++ source that builds the window's icon into the show.

#include <SFML/Graphics/Image.hpp>

#include <string>
#include <vector>

// A Windows icon file holding every picture, smallest first: each entry an uncompressed 32-bit
// BMP (colours with their alpha, and the one-bit mask that old drawing code uses), the form
// every Windows version reads. The pictures must be square, 1 to 256 pixels on a side.
bool writeIco(const std::vector<sf::Image>& pictures, const std::string& file);

// A C++ source defining windowIconPictures and windowIconPictureCount (app/window_icon.hpp):
// each picture's size and its RGBA bytes, rows from the top. The pictures must be square.
bool writeIconSource(const std::vector<sf::Image>& pictures, const std::string& file);
