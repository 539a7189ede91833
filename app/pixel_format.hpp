#pragma once

#include <vector>

// What one of the display's visuals offers OpenGL: whether it is double-buffered, and the bits
// of its colour (red, green, blue and alpha together), depth and stencil buffers, and its
// samples per pixel (0 without multisampling).
struct PixelFormat {
    bool doubleBuffered = false;
    int colourBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int samples = 0;
};

// The format SFML would take for a window of this colour depth with its default context
// settings (no depth or stencil buffer, no antialiasing): the double-buffered one closest to
// them, a shortfall weighing far more than a surplus, the first of equals. -1 where none is
// double-buffered. The show makes its window itself, so it chooses the visual as SFML would
// have for a window of its own; the display's default visual often carries a depth and a
// stencil buffer that the show never uses and the driver would allocate and keep.
int closestPixelFormat(const std::vector<PixelFormat>& formats, int bitsPerPixel);

// Whether the format is just what SFML's default settings ask for a window of this colour
// depth: double-buffered, that many colour bits, and no depth, stencil or samples. No other
// format is closer.
bool exactPixelFormat(const PixelFormat& format, int bitsPerPixel);
