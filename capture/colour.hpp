#pragma once

// The video's colours: the show's RGB frames as the Y'CbCr that H.264 players expect of HD
// video, BT.709 in limited range, and the tags that tell a player so.

#include <cstdint>
#include <string>
#include <vector>

// Converts one RGBA frame as OpenGL keeps it (the bottom row first) to planar yuv420p with the
// top row first: BT.709 coefficients, limited range (Y 16-235, Cb and Cr 16-240), each chroma
// sample the mean of its 2 x 2 pixels; alpha is ignored. Width and height are even; `yuv`
// holds width * height * 3 / 2 bytes.
void rgbaToYuv420(const std::uint8_t* rgba, unsigned width, unsigned height, std::uint8_t* yuv);

// The same for the output pixels of columns [left, right) and rows [top, bottom) from the top
// alone (all four even, right at most width, bottom at most height), into a `yuv` that holds
// the rest of the frame already: those pixels and their chroma samples come out as
// rgbaToYuv420 makes them, byte for byte, since each 2 x 2 block depends on its own four
// pixels alone; nothing else is written, and nothing else of `rgba` is read.
void rgbaToYuv420Area(const std::uint8_t* rgba, unsigned width, unsigned height, unsigned left, unsigned top,
                      unsigned right, unsigned bottom, std::uint8_t* yuv);

// Copies the yuv420p samples of the pixels of columns [left, right) and rows [top, bottom) (all
// four even) from one frame's conversion to another's of the same size.
void copyYuv420Area(const std::uint8_t* from, unsigned width, unsigned height, unsigned left, unsigned top,
                    unsigned right, unsigned bottom, std::uint8_t* to);

// ffmpeg's options that tag frames and a stream as rgbaToYuv420 makes them: BT.709 primaries,
// transfer and matrix, limited ("tv") range. Given before the raw input they tag its frames,
// after it the encoded stream; the encoder writes them into the stream itself, so the parts
// keep them when they are joined without re-encoding.
std::vector<std::string> colourTagArguments();
