#pragma once

// Helpers the registry tests share: small pictures; capturing std::cerr and their scratch
// folders and files come from the support library.

#include "support/cerr_capture.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

#include <SFML/Graphics/Image.hpp>

#include <gtest/gtest.h>

#include <string>

// A PNG of one colour, written with SFML itself.
inline std::string writePng(const std::string& path, unsigned width, unsigned height, sf::Color color)
{
    sf::Image image;
    image.create(width, height, color);
    if (!image.saveToFile(path))
        ADD_FAILURE() << "cannot write " << path;
    return path;
}
