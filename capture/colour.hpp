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

// The same for a frame that follows `previous` (the same size and layout; nullptr: none), whose
// conversion `yuv` still holds: only the pairs of rows that differ from the previous frame's
// are converted again, since a pair's output depends on its two rows alone. Returns how many
// pairs were converted. The result is what rgbaToYuv420 makes of `rgba`, byte for byte.
unsigned rgbaToYuv420Changed(const std::uint8_t* rgba, const std::uint8_t* previous, unsigned width,
                             unsigned height, std::uint8_t* yuv);

// ffmpeg's options that tag frames and a stream as rgbaToYuv420 makes them: BT.709 primaries,
// transfer and matrix, limited ("tv") range. Given before the raw input they tag its frames,
// after it the encoded stream; the encoder writes them into the stream itself, so the parts
// keep them when they are joined without re-encoding.
std::vector<std::string> colourTagArguments();
