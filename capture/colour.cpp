#include "capture/colour.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// BT.709 (Kr 0.2126, Kb 0.0722) in 16-bit fixed point, scaled to limited range: 219/255 of the
// full-range luma row, 224/255 of the chroma rows. Each chroma row sums to 0, so that every
// grey has Cb = Cr = 128, and the luma row to 219/255, so that white is 235.
const std::int32_t yR = 11966, yG = 40254, yB = 4064;
const std::int32_t uR = -6596, uG = -22188, uB = 28784;
const std::int32_t vR = 28784, vG = -26145, vB = -2639;

} // namespace

namespace {

std::uint8_t lumaOf(const std::uint8_t* p)
{
    return static_cast<std::uint8_t>((yR * p[0] + yG * p[1] + yB * p[2] + (16 << 16) + 32768) >> 16);
}

// The chroma samples of the 2 x 2 block whose left pixels are a (upper) and b (lower).
void chromaOf(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t& u, std::uint8_t& v)
{
    const std::int32_t r = a[0] + a[4] + b[0] + b[4];
    const std::int32_t g = a[1] + a[5] + b[1] + b[5];
    const std::int32_t bl = a[2] + a[6] + b[2] + b[6];
    // Sums of four pixels: two more bits to shift away.
    u = static_cast<std::uint8_t>((uR * r + uG * g + uB * bl + (128 << 18) + (1 << 17)) >> 18);
    v = static_cast<std::uint8_t>((vR * r + vG * g + vB * bl + (128 << 18) + (1 << 17)) >> 18);
}

#if defined(__SSE2__)
// Eight pixels at a time with the same integer arithmetic, so the same bytes. Every product
// fits the 16 x 16 -> 32-bit multiply-add: the green luma coefficient, which does not fit 16
// bits, is halved and meets green doubled; the sums of four pixels stay below 1024.

// The 32-bit sums of the pairs of 32-bit lanes (0 + 1, 2 + 3) of a, then of b.
inline __m128i pairSums(__m128i a, __m128i b)
{
    const __m128 af = _mm_castsi128_ps(a), bf = _mm_castsi128_ps(b);
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(af, bf, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_epi32(even, odd);
}

// The luma of eight pixels, four in each of `first` and `second` as RGBA, in the low 8 bytes.
inline __m128i luma8(const __m128i first, const __m128i second)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i doubleGreen = _mm_setr_epi16(1, 2, 1, 0, 1, 2, 1, 0);
    const __m128i weights = _mm_setr_epi16(yR, yG / 2, yB, 0, yR, yG / 2, yB, 0);
    const __m128i rounding = _mm_set1_epi32((16 << 16) + 32768);
    __m128i sums[2];
    const __m128i halves[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(halves[k], zero), doubleGreen);
        const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(halves[k], zero), doubleGreen);
        sums[k] = _mm_srli_epi32(
            _mm_add_epi32(pairSums(_mm_madd_epi16(low, weights), _mm_madd_epi16(high, weights)), rounding), 16);
    }
    const __m128i words = _mm_packs_epi32(sums[0], sums[1]);
    return _mm_packus_epi16(words, words);
}

// The channel sums of the 2 x 2 blocks of four pixels of each row: blocks 0 and 1 as 16-bit
// R, G, B, A, then blocks 2 and 3.
inline void blockSums(__m128i top0, __m128i top1, __m128i bottom0, __m128i bottom1, __m128i& blocks01,
                      __m128i& blocks23)
{
    const __m128i zero = _mm_setzero_si128();
    auto pixelPairs = [&](__m128i t, __m128i b) {
        // Each 16-bit lane: one channel of a pixel of the upper row plus the same of the lower.
        const __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
        // Pixels 0 + 1 and 2 + 3 of the four: one block in each half.
        return _mm_add_epi16(_mm_unpacklo_epi64(low, high), _mm_unpackhi_epi64(low, high));
    };
    blocks01 = pixelPairs(top0, bottom0);
    blocks23 = pixelPairs(top1, bottom1);
}

// One chroma plane's four samples from the block sums, in the low 4 bytes.
inline __m128i chroma4(__m128i blocks01, __m128i blocks23, __m128i weights)
{
    const __m128i rounding = _mm_set1_epi32((128 << 18) + (1 << 17));
    const __m128i sums =
        _mm_srai_epi32(_mm_add_epi32(pairSums(_mm_madd_epi16(blocks01, weights), _mm_madd_epi16(blocks23, weights)),
                                     rounding),
                       18);
    const __m128i words = _mm_packs_epi32(sums, sums);
    return _mm_packus_epi16(words, words);
}
#endif

// Output rows `row` and `row + 1` from the top, and their chroma row, from the two input rows
// `top` (output row `row`) and `bottom` (output row `row + 1`).
void convertRowPair(const std::uint8_t* top, const std::uint8_t* bottom, unsigned width, std::uint8_t* yTop,
                    std::uint8_t* yBottom, std::uint8_t* u, std::uint8_t* v)
{
    unsigned x = 0;
#if defined(__SSE2__)
    const __m128i uWeights = _mm_setr_epi16(uR, uG, uB, 0, uR, uG, uB, 0);
    const __m128i vWeights = _mm_setr_epi16(vR, vG, vB, 0, vR, vG, vB, 0);
    for (; x + 8 <= width; x += 8) {
        const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x * 4));
        const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x * 4 + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x * 4));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x * 4 + 16));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yTop + x), luma8(t0, t1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yBottom + x), luma8(b0, b1));
        __m128i blocks01, blocks23;
        blockSums(t0, t1, b0, b1, blocks01, blocks23);
        const std::int32_t us = _mm_cvtsi128_si32(chroma4(blocks01, blocks23, uWeights));
        const std::int32_t vs = _mm_cvtsi128_si32(chroma4(blocks01, blocks23, vWeights));
        std::memcpy(u + x / 2, &us, 4);
        std::memcpy(v + x / 2, &vs, 4);
    }
#endif
    for (; x < width; x += 2) {
        const std::uint8_t* a = top + x * 4;
        const std::uint8_t* b = bottom + x * 4;
        yTop[x] = lumaOf(a);
        yTop[x + 1] = lumaOf(a + 4);
        yBottom[x] = lumaOf(b);
        yBottom[x + 1] = lumaOf(b + 4);
        chromaOf(a, b, u[x / 2], v[x / 2]);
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
