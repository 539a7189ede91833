#include "capture/colour.hpp"

#include <cstring>

namespace {

// BT.709 (Kr 0.2126, Kb 0.0722) in 16-bit fixed point, scaled to limited range: 219/255 of the
// full-range luma row, 224/255 of the chroma rows. Each chroma row sums to 0, so that every
// grey has Cb = Cr = 128, and the luma row to 219/255, so that white is 235.
const std::int32_t yR = 11966, yG = 40254, yB = 4064;
const std::int32_t uR = -6596, uG = -22188, uB = 28784;
const std::int32_t vR = 28784, vG = -26145, vB = -2639;

} // namespace

namespace {

// Output rows `row` and `row + 1` from the top, and their chroma row, from the two input rows
// `top` (output row `row`) and `bottom` (output row `row + 1`).
void convertRowPair(const std::uint8_t* top, const std::uint8_t* bottom, unsigned width, std::uint8_t* yTop,
                    std::uint8_t* yBottom, std::uint8_t* u, std::uint8_t* v)
{
    for (unsigned x = 0; x < width; ++x) {
        const std::uint8_t* a = top + x * 4;
        const std::uint8_t* b = bottom + x * 4;
        yTop[x] = static_cast<std::uint8_t>((yR * a[0] + yG * a[1] + yB * a[2] + (16 << 16) + 32768) >> 16);
        yBottom[x] =
            static_cast<std::uint8_t>((yR * b[0] + yG * b[1] + yB * b[2] + (16 << 16) + 32768) >> 16);
    }
    for (unsigned x = 0; x < width / 2; ++x) {
        const std::uint8_t* a = top + x * 8;
        const std::uint8_t* b = bottom + x * 8;
        const std::int32_t r = a[0] + a[4] + b[0] + b[4];
        const std::int32_t g = a[1] + a[5] + b[1] + b[5];
        const std::int32_t bl = a[2] + a[6] + b[2] + b[6];
        // Sums of four pixels: two more bits to shift away.
        u[x] = static_cast<std::uint8_t>((uR * r + uG * g + uB * bl + (128 << 18) + (1 << 17)) >> 18);
        v[x] = static_cast<std::uint8_t>((vR * r + vG * g + vB * bl + (128 << 18) + (1 << 17)) >> 18);
    }
}

} // namespace

void rgbaToYuv420(const std::uint8_t* rgba, unsigned width, unsigned height, std::uint8_t* yuv)
{
    rgbaToYuv420Area(rgba, width, height, 0, 0, width, height, yuv);
}

void rgbaToYuv420Area(const std::uint8_t* rgba, unsigned width, unsigned height, unsigned left, unsigned top,
                      unsigned right, unsigned bottom, std::uint8_t* yuv)
{
    const std::size_t stride = std::size_t{width} * 4;
    std::uint8_t* yPlane = yuv;
    std::uint8_t* uPlane = yuv + std::size_t{width} * height;
    std::uint8_t* vPlane = uPlane + std::size_t{width / 2} * (height / 2);
    const std::size_t x = left;
    for (unsigned row = top; row < bottom; row += 2) {
        // Output rows `row` and `row + 1` from the top are input rows counted from the bottom.
        const std::uint8_t* upper = rgba + (height - 1 - row) * stride + x * 4;
        const std::uint8_t* lower = upper - stride;
        convertRowPair(upper, lower, right - left, yPlane + std::size_t{row} * width + x,
                       yPlane + std::size_t{row + 1} * width + x,
                       uPlane + std::size_t{row / 2} * (width / 2) + x / 2,
                       vPlane + std::size_t{row / 2} * (width / 2) + x / 2);
    }
}

void copyYuv420Area(const std::uint8_t* from, unsigned width, unsigned height, unsigned left, unsigned top,
                    unsigned right, unsigned bottom, std::uint8_t* to)
{
    const std::size_t lumaBytes = std::size_t{width} * height;
    const std::size_t chromaBytes = lumaBytes / 4;
    for (unsigned row = top; row < bottom; ++row) {
        const std::size_t at = std::size_t{row} * width + left;
        std::memcpy(to + at, from + at, right - left);
    }
    for (unsigned row = top / 2; row < bottom / 2; ++row) {
        const std::size_t at = std::size_t{row} * (width / 2) + left / 2;
        std::memcpy(to + lumaBytes + at, from + lumaBytes + at, (right - left) / 2);
        std::memcpy(to + lumaBytes + chromaBytes + at, from + lumaBytes + chromaBytes + at,
                    (right - left) / 2);
    }
}

std::vector<std::string> colourTagArguments()
{
    return {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv"};
}
