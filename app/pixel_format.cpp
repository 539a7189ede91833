/*
 * Sums each double-buffered format's distances from the wanted colour depth and from zero depth,
 * stencil and samples, and picks the lowest sum; the exact test accepts just those that would
 * score 0.
 */
#include "app/pixel_format.hpp"

#include <cstddef>

namespace {

// How far a value is from the one wanted: a shortfall counts 100000 times its size.
int distance(int wanted, int offered)
{
    const int shortfall = wanted - offered;
    return shortfall > 0 ? shortfall * 100000 : -shortfall;
}

} // namespace

int closestPixelFormat(const std::vector<PixelFormat>& formats, int bitsPerPixel)
{
    int best = -1;
    long bestScore = 0;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const PixelFormat& format = formats[i];
        if (!format.doubleBuffered)
            continue;
        // Wanting 32 bits, 24 colour bits alone score 800000, while 32 with 24 depth and 8 stencil
        // bits score 32 and win.
        const long score = static_cast<long>(distance(bitsPerPixel, format.colourBits)) +
                           distance(0, format.depthBits) + distance(0, format.stencilBits) +
                           distance(0, format.samples);
        // While best is -1 the starting bestScore of 0 means nothing, so the first candidate is
        // taken whatever its score.
        if (best < 0 || score < bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

bool exactPixelFormat(const PixelFormat& format, int bitsPerPixel)
{
    return format.doubleBuffered && format.colourBits == bitsPerPixel && format.depthBits == 0 &&
           format.stencilBits == 0 && format.samples == 0;
}
