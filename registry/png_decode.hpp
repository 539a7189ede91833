#pragma once

// PNG files decoded to 8-bit RGBA without a word on any stream, so that the texture registry
// can decode its images on threads of its own. Only the registry and its tests include this.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// The longest side taken on: 8192 pixels (256 MiB of RGBA at most).
constexpr unsigned longestPngSide = 8192;

// Decodes the PNG file at path into the very pixels that sf::Image::loadFromFile gives it:
// every colour type and bit depth, palettes, a transparency chunk (tRNS), interlacing; 16-bit
// samples keep their high byte. False, and nothing printed, for anything else: a file that
// cannot be read, is no PNG, is broken anywhere up to its end, or that libpng reads only with
// a warning (a bad checksum in an ancillary chunk, a palette index beyond the palette, a tRNS
// chunk out of range or beside an alpha channel, a colour profile it doubts); a side longer
// than longestPngSide; and when `stop` is set while it decodes. What it refuses, SFML's loader
// decodes (or reports) as before.
//
// The pixels go where `store` says once the size is known: room for `bytes` bytes, at least
// width * height * 4 (a little more for a file decoded in place), whose first width * height
// * 4 are the picture, the top row first; a store that gives none refuses the image. What it
// holds after a refusal is unspecified, and a refused decode may have asked it before.
using PixelStore = std::function<std::uint8_t*(unsigned width, unsigned height, std::size_t bytes)>;
bool decodePng(const std::string& path, const PixelStore& store, const std::atomic<bool>* stop = nullptr);

#ifdef MORBEKU_LIBDEFLATE
// decodePng's own reader of the common files, alone: 8-bit RGB or RGBA, not interlaced, with
// no transparency chunk, no critical chunk but IHDR, IDAT and IEND, every checksum right and
// image data of exactly the picture's rows. True when it decoded the file; false when it left
// it (decodePng then reads it with libpng) or the store gave no room.
bool decodePlainPng(const std::string& path, const PixelStore& store);
#endif
