#pragma once

// PNG made in memory, so that writing it to a file can be checked step by step
// (capture/whole_file.hpp): sf::Image::saveToFile does not see a write that failed.

#include <cstdint>
#include <string>
#include <vector>

// Encodes RGBA pixels, the top row first, `width` x `height`, as an 8-bit RGBA PNG into `png`;
// false, with the reason in `error`, when the encoder fails.
bool encodePng(const std::uint8_t* rgba, unsigned width, unsigned height, std::vector<std::uint8_t>& png,
               std::string& error);

// Encodes the pixels and writes them to `path` whole or not at all; false, with the reason in
// `error`.
bool writePng(const std::uint8_t* rgba, unsigned width, unsigned height, const std::string& path,
              std::string& error);
