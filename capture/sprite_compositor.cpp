#include "capture/sprite_compositor.hpp"

#include "capture/huge_pages.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Sprite.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

namespace {

// The pixels of a w x h rectangle of the target, the top row first, RGBA.
using Region = std::vector<sf::Uint8>;

// The learning drawings take the target's top-left 1024 x 1024 pixels.
const unsigned side = 1024;
const unsigned tile = 256;

// Sets the target's pixels in the rectangle at (left, top) to `pixels`, by writing its texture.
void writeRegion(sf::RenderTexture& target, unsigned left, unsigned top, unsigned w, unsigned h,
                 const Region& pixels)
{
    Region flipped(pixels.size());
    for (unsigned y = 0; y < h; ++y)
        std::memcpy(flipped.data() + std::size_t{h - 1 - y} * w * 4, pixels.data() + std::size_t{y} * w * 4, w * 4);
    writeAreas(target, {PictureArea{left, top, left + w, top + h}}, flipped.data());
}

Region readRegion(sf::RenderTexture& target, unsigned left, unsigned top, unsigned w, unsigned h)
{
    target.display();
    std::vector<sf::Uint8> frame;
    readAreas(target, {PictureArea{left, top, left + w, top + h}}, frame);
    Region pixels(std::size_t{w} * h * 4);
    const std::size_t stride = std::size_t{pictureWidth} * 4;
    for (unsigned y = 0; y < h; ++y)
        std::memcpy(pixels.data() + std::size_t{y} * w * 4,
                    frame.data() + std::size_t{pictureHeight - 1 - top - y} * stride + std::size_t{left} * 4, w * 4);
    return pixels;
}

bool textureOf(sf::Texture& texture, unsigned w, unsigned h, const Region& pixels)
{
    if (!texture.create(w, h))
        return false;
    texture.update(pixels.data());
    return true;
}

void draw(sf::RenderTexture& target, const sf::Texture& texture, sf::IntRect part, sf::Vector2f at, sf::Uint8 alpha)
{
    sf::Sprite sprite(texture, part);
    sprite.setPosition(at);
    sprite.setColor(sf::Color(255, 255, 255, alpha));
    target.draw(sprite);
}

bool identity(const sf::Transform& transform)
{
    return std::equal(transform.getMatrix(), transform.getMatrix() + 16, sf::Transform::Identity.getMatrix());
}

// The two roundings of a product of bytes by 255 that an 8-bit blender may make: the source
// alpha (the texel's alpha times the colour's) and the terms of a blend.
unsigned alphaProduct(unsigned x, unsigned y)
{
    const unsigned p = x * y + 128;
    return (p + (p >> 8)) >> 8;
}

unsigned blendProduct(unsigned x, unsigned y)
{
    const unsigned p = x * y;
    return (p + (p >> 8) + 128) >> 8;
}

#if defined(__SSE2__)
// The same on eight 16-bit lanes: every product is below 65536 and every sum below 65408.
inline __m128i alphaProducts(__m128i x, __m128i y)
{
    const __m128i p = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
}

inline __m128i blendProducts(__m128i x, __m128i y)
{
    const __m128i p = _mm_mullo_epi16(x, y);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), _mm_set1_epi16(128)), 8);
}

// Two texels (RGBA in 16-bit lanes) in a colour of alpha `alpha` (every lane) over two pixels:
// each channel c x s + d x (255 - s), s the source alpha; the alpha s x 255 + d x (255 - s).
inline __m128i layerOver(__m128i pixels, __m128i texels, __m128i alpha)
{
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i full = _mm_set1_epi16(255);
    __m128i s = alphaProducts(texels, alpha);
    s = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i source = _mm_or_si128(_mm_andnot_si128(alphaLanes, texels), _mm_and_si128(alphaLanes, s));
    const __m128i factor = _mm_or_si128(_mm_andnot_si128(alphaLanes, s), _mm_and_si128(alphaLanes, full));
    return _mm_add_epi16(blendProducts(source, factor), blendProducts(pixels, _mm_sub_epi16(full, s)));
}
#endif

} // namespace

bool SpriteCompositor::suits(const FramePicture& picture, const sf::RenderTarget& target) const
{
    const sf::Vector2u size(pictureWidth, pictureHeight);
    if (state == State::unfit || picture.clearColour() != sf::Color::Black || picture.layerCount() == 0 ||
        target.getSize() != size)
        return false;
    if (!showsDefaultView(target))
        return false;
    for (std::size_t i = 0; i < picture.layerCount(); ++i) {
        const sf::Sprite* sprite = picture.spriteAt(i);
        if (sprite == nullptr || sprite->getTexture() == nullptr)
            return false;
        const sf::Texture& texture = *sprite->getTexture();
        const sf::Color colour = sprite->getColor();
        if (texture.isSmooth() || texture.isRepeated() || texture.isSrgb() || texture.getSize() != size ||
            sprite->getTextureRect() != sf::IntRect(0, 0, pictureWidth, pictureHeight) ||
            !identity(sprite->getTransform()) || colour.r != 255 || colour.g != 255 || colour.b != 255)
            return false;
    }
    return true;
}

bool SpriteCompositor::learn(OffScreenTargets& targets)
{
    if (state == State::unknown) {
        state = ask(targets) && check(targets) ? State::learnt : State::unfit;
        arithmetic = arithmetic && state == State::learnt && tablesAreTheArithmetic();
    }
    return state == State::learnt;
}

// The tables, from drawings of every case on black (colour and alpha 0) and on every
// destination value.
bool SpriteCompositor::ask(OffScreenTargets& targets)
{
    sf::RenderTexture& target = targets.full;
    // A texel's alpha under a colour's alpha: row k holds the texel alphas 0 to 255 under the
    // alpha k, over transparent black, where the result's alpha is the source alpha itself.
    Region ramp(std::size_t{tile} * 4);
    for (unsigned x = 0; x < tile; ++x) {
        ramp[x * 4] = ramp[x * 4 + 1] = ramp[x * 4 + 2] = 255;
        ramp[x * 4 + 3] = static_cast<sf::Uint8>(x);
    }
    sf::Texture rampTexture;
    if (!textureOf(rampTexture, tile, 1, ramp))
        return false;
    writeRegion(target, 0, 0, tile, tile, Region(std::size_t{tile} * tile * 4, 0));
    for (unsigned k = 0; k < tile; ++k)
        draw(target, rampTexture, sf::IntRect(0, 0, tile, 1), sf::Vector2f(0.0f, static_cast<float>(k)),
             static_cast<sf::Uint8>(k));
    const Region alphas = readRegion(target, 0, 0, tile, tile);
    sourceAlpha.resize(std::size_t{tile} * tile);
    for (std::size_t i = 0; i < sourceAlpha.size(); ++i)
        sourceAlpha[i] = alphas[i * 4 + 3];
    // Under an opaque colour, a texel's alpha is the source alpha, which the tables below count on.
    for (unsigned a = 0; a < tile; ++a)
        if (sourceAlpha[255 * tile + a] != a)
            return false;

    // Sources over destinations: 16 drawings of 16 tiles, one source alpha each; in a tile the
    // source (its three channels the same) runs along the columns, the destination (alpha
    // too) down the rows.
    Region destinations(std::size_t{side} * side * 4);
    for (unsigned y = 0; y < side; ++y)
        std::memset(destinations.data() + std::size_t{y} * side * 4, static_cast<int>(y % tile), side * 4);
    colourOver.assign(std::size_t{tile} * tile * tile, 0);
    alphaOver.assign(std::size_t{tile} * tile, 0);
    sf::Texture sourceTexture;
    Region sources(std::size_t{side} * side * 4);
    for (unsigned pass = 0; pass < 16; ++pass) {
        for (unsigned y = 0; y < side; ++y) {
            for (unsigned x = 0; x < side; ++x) {
                sf::Uint8* texel = sources.data() + (std::size_t{y} * side + x) * 4;
                texel[0] = texel[1] = texel[2] = static_cast<sf::Uint8>(x % tile);
                texel[3] = static_cast<sf::Uint8>(pass * 16 + (y / tile) * 4 + x / tile);
            }
        }
        if (!textureOf(sourceTexture, side, side, sources))
            return false;
        writeRegion(target, 0, 0, side, side, destinations);
        draw(target, sourceTexture, sf::IntRect(0, 0, side, side), sf::Vector2f(0.0f, 0.0f), 255);
        const Region out = readRegion(target, 0, 0, side, side);
        for (unsigned y = 0; y < side; ++y) {
            for (unsigned x = 0; x < side; ++x) {
                const sf::Uint8* pixel = out.data() + (std::size_t{y} * side + x) * 4;
                const unsigned s = pass * 16 + (y / tile) * 4 + x / tile;
                const unsigned d = y % tile, c = x % tile;
                // The three channels alike, and the alpha the same along a row.
                if (pixel[1] != pixel[0] || pixel[2] != pixel[0] ||
                    (c > 0 && alphaOver[s * tile + d] != pixel[3]))
                    return false;
                colourOver[(std::size_t{s} * tile + d) * tile + c] = pixel[0];
                alphaOver[s * tile + d] = pixel[3];
            }
        }
    }
    // A source alpha under which every pixel stays as it was (0, as a rule).
    for (unsigned s = 0; s < tile; ++s) {
        bool same = true;
        for (unsigned d = 0; d < tile && same; ++d) {
            same = alphaOver[s * tile + d] == d;
            for (unsigned c = 0; c < tile && same; ++c)
                same = colourOver[(std::size_t{s} * tile + d) * tile + c] == d;
        }
        unchanging[s] = same;
    }
    return true;
}

// Random sources in random colours' alphas over random destinations, one layer and two, drawn
// and composed from the tables: the same bytes, or the tables do not say what the renderer does.
bool SpriteCompositor::check(OffScreenTargets& targets)
{
    sf::RenderTexture& target = targets.full;
    std::mt19937 random(20270102u);
    auto noise = [&]() {
        Region pixels(std::size_t{side} * side * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const std::uint32_t bits = random();
            std::memcpy(pixels.data() + i, &bits, 4);
        }
        return pixels;
    };
    for (unsigned round = 0; round < 3; ++round) {
        Region expected = noise();
        writeRegion(target, 0, 0, side, side, expected);
        const unsigned layers = round == 2 ? 2 : 1;
        std::vector<sf::Texture> textures(layers);
        for (unsigned layer = 0; layer < layers; ++layer) {
            const Region source = noise();
            const sf::Uint8 alpha = static_cast<sf::Uint8>(random() >> 24);
            if (!textureOf(textures[layer], side, side, source))
                return false;
            draw(target, textures[layer], sf::IntRect(0, 0, side, side), sf::Vector2f(0.0f, 0.0f), alpha);
            for (std::size_t i = 0; i < expected.size(); i += 4) {
                const unsigned s = sourceAlpha[alpha * tile + source[i + 3]];
                const sf::Uint8* over = colourOver.data() + std::size_t{s} * tile * tile;
                for (std::size_t c = 0; c < 3; ++c)
                    expected[i + c] = over[expected[i + c] * tile + source[i + c]];
                expected[i + 3] = alphaOver[s * tile + expected[i + 3]];
            }
        }
        if (readRegion(target, 0, 0, side, side) != expected)
            return false;
    }
    return true;
}

bool SpriteCompositor::tablesAreTheArithmetic() const
{
    for (unsigned k = 0; k < tile; ++k)
        for (unsigned a = 0; a < tile; ++a)
            if (sourceAlpha[k * tile + a] != alphaProduct(k, a))
                return false;
    for (unsigned s = 0; s < tile; ++s) {
        for (unsigned d = 0; d < tile; ++d) {
            const unsigned kept = blendProduct(d, 255 - s);
            if (alphaOver[s * tile + d] != blendProduct(s, 255) + kept)
                return false;
            const sf::Uint8* over = colourOver.data() + (std::size_t{s} * tile + d) * tile;
            for (unsigned c = 0; c < tile; ++c)
                if (over[c] != blendProduct(c, s) + kept)
                    return false;
        }
    }
    return true;
}

const sf::Uint8* SpriteCompositor::texelsOf(const sf::Texture& texture)
{
    for (const auto& known : images)
        if (known.first == &texture)
            return known.second.data();
    const sf::Image image = texture.copyToImage();
    const std::size_t size = std::size_t{image.getSize().x} * image.getSize().y * 4;
    images.emplace_back(&texture, std::vector<std::uint8_t>());
    sizeOnHugePages(images.back().second, size);
    std::memcpy(images.back().second.data(), image.getPixelsPtr(), size);
    return images.back().second.data();
}

bool SpriteCompositor::firstOfItsKind(const FramePicture& picture)
{
    std::vector<const sf::Texture*> kind;
    for (std::size_t i = 0; i < picture.layerCount(); ++i)
        kind.push_back(picture.spriteAt(i)->getTexture());
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end())
        return false;
    kinds.push_back(std::move(kind));
    return true;
}

void SpriteCompositor::compose(const FramePicture& picture, const std::vector<PictureArea>& areas,
                               std::vector<sf::Uint8>& pixels)
{
    const std::size_t stride = std::size_t{pictureWidth} * 4;
    pixels.resize(stride * pictureHeight);
    if (arithmetic) {
        std::vector<const sf::Uint8*> texels;
        std::vector<unsigned> alphas;
        for (std::size_t i = 0; i < picture.layerCount(); ++i) {
            const sf::Sprite& sprite = *picture.spriteAt(i);
            texels.push_back(texelsOf(*sprite.getTexture()));
            alphas.push_back(sprite.getColor().a);
        }
        for (const PictureArea& area : areas) {
            if (!withinPicture(area))
                continue;
            for (unsigned y = area.top; y < area.bottom; ++y)
                composeRow(texels, alphas, (std::size_t{y} * pictureWidth + area.left) * 4, area.right - area.left,
                           pixels.data() + (pictureHeight - 1 - y) * stride + std::size_t{area.left} * 4);
        }
        return;
    }
    // The first layer lies on the clear colour, opaque black: a channel of it is then a
    // function of the texel's alpha and the texel's channel alone, a table for this frame.
    const sf::Sprite& first = *picture.spriteAt(0);
    const sf::Uint8* firstTexels = texelsOf(*first.getTexture());
    const sf::Uint8* firstAlphas = sourceAlpha.data() + std::size_t{first.getColor().a} * tile;
    onBlack.resize(std::size_t{tile} * tile);
    for (unsigned a = 0; a < tile; ++a) {
        const std::size_t s = firstAlphas[a];
        std::memcpy(onBlack.data() + a * tile, colourOver.data() + s * tile * tile, tile);
        alphaOnBlack[a] = alphaOver[s * tile + 255];
    }
    struct Layer {
        const sf::Uint8* texels;
        const sf::Uint8* alphas;
    };
    std::vector<Layer> above;
    for (std::size_t i = 1; i < picture.layerCount(); ++i) {
        const sf::Sprite& sprite = *picture.spriteAt(i);
        above.push_back({texelsOf(*sprite.getTexture()),
                         sourceAlpha.data() + std::size_t{sprite.getColor().a} * tile});
    }
    for (const PictureArea& area : areas) {
        if (!withinPicture(area))
            continue;
        const std::size_t width = area.right - area.left;
        for (unsigned y = area.top; y < area.bottom; ++y) {
            // The picture's row y is the frame's row from the bottom, as OpenGL reads it.
            sf::Uint8* out = pixels.data() + (pictureHeight - 1 - y) * stride + std::size_t{area.left} * 4;
            const std::size_t from = (std::size_t{y} * pictureWidth + area.left) * 4;
            // A pixel at a time as one 32-bit word, R in the lowest byte, as in memory.
            const sf::Uint8* in = firstTexels + from;
            for (std::size_t x = 0; x < width * 4; x += 4) {
                std::uint32_t texel;
                std::memcpy(&texel, in + x, 4);
                const unsigned a = texel >> 24;
                const sf::Uint8* row = onBlack.data() + std::size_t{a} * tile;
                const std::uint32_t pixel = row[texel & 0xff] | std::uint32_t{row[(texel >> 8) & 0xff]} << 8 |
                                            std::uint32_t{row[(texel >> 16) & 0xff]} << 16 |
                                            std::uint32_t{alphaOnBlack[a]} << 24;
                std::memcpy(out + x, &pixel, 4);
            }
            for (const Layer& layer : above) {
                in = layer.texels + from;
                for (std::size_t x = 0; x < width * 4; x += 4) {
                    std::uint32_t texel, pixel;
                    std::memcpy(&texel, in + x, 4);
                    const unsigned s = layer.alphas[texel >> 24];
                    if (unchanging[s])
                        continue;
                    std::memcpy(&pixel, out + x, 4);
                    const sf::Uint8* over = colourOver.data() + std::size_t{s} * tile * tile;
                    pixel = over[(pixel & 0xff) * tile + (texel & 0xff)] |
                            std::uint32_t{over[((pixel >> 8) & 0xff) * tile + ((texel >> 8) & 0xff)]} << 8 |
                            std::uint32_t{over[((pixel >> 16) & 0xff) * tile + ((texel >> 16) & 0xff)]} << 16 |
                            std::uint32_t{alphaOver[s * tile + (pixel >> 24)]} << 24;
                    std::memcpy(out + x, &pixel, 4);
                }
            }
        }
    }
}

void SpriteCompositor::composeRow(const std::vector<const sf::Uint8*>& texels, const std::vector<unsigned>& alphas,
                                  std::size_t from, std::size_t width, sf::Uint8* out) const
{
    std::size_t x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, two in each half, every layer over them in turn from the clear colour.
    const __m128i zero = _mm_setzero_si128();
    const __m128i clear = _mm_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255);
    for (; x + 4 <= width; x += 4) {
        __m128i low = clear, high = clear;
        for (std::size_t layer = 0; layer < texels.size(); ++layer) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels[layer] + from + x * 4));
            const __m128i alpha = _mm_set1_epi16(static_cast<short>(alphas[layer]));
            low = layerOver(low, _mm_unpacklo_epi8(four, zero), alpha);
            high = layerOver(high, _mm_unpackhi_epi8(four, zero), alpha);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) {
        unsigned pixel[4] = {0, 0, 0, 255};
        for (std::size_t layer = 0; layer < texels.size(); ++layer) {
            const sf::Uint8* texel = texels[layer] + from + x * 4;
            const unsigned s = alphaProduct(alphas[layer], texel[3]);
            for (unsigned c = 0; c < 3; ++c)
                pixel[c] = blendProduct(texel[c], s) + blendProduct(pixel[c], 255 - s);
            pixel[3] = blendProduct(s, 255) + blendProduct(pixel[3], 255 - s);
        }
        for (unsigned c = 0; c < 4; ++c)
            out[x * 4 + c] = static_cast<sf::Uint8>(pixel[c]);
    }
}
