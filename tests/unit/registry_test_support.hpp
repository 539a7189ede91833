#pragma once

// Helpers the registry tests share: capturing std::cerr and small pictures; their scratch
// folders and files come from the support library.

#include "support/files.hpp"
#include "support/temp_folder.hpp"

#include <SFML/Graphics/Image.hpp>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

// Sends std::cerr into a string for as long as it lives.
class CerrCapture {
public:
    CerrCapture() : saved_(std::cerr.rdbuf(buffer_.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(saved_); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::stringstream buffer_;
    std::streambuf* saved_;
};

// A PNG of one colour, written with SFML itself.
inline std::string writePng(const std::string& path, unsigned width, unsigned height, sf::Color color)
{
    sf::Image image;
    image.create(width, height, color);
    if (!image.saveToFile(path))
        ADD_FAILURE() << "cannot write " << path;
    return path;
}
