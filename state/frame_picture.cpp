#include "state/frame_picture.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderStates.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/Graphics/View.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

FramePicture* current = nullptr;

bool sameTransform(const sf::Transform& a, const sf::Transform& b)
{
    return std::equal(a.getMatrix(), a.getMatrix() + 16, b.getMatrix());
}

bool sameSprite(const sf::Sprite& a, const sf::Sprite& b)
{
    return a.getTexture() == b.getTexture() && a.getTextureRect() == b.getTextureRect() &&
           a.getColor() == b.getColor() && sameTransform(a.getTransform(), b.getTransform());
}

bool sameText(const sf::Text& a, const sf::Text& b)
{
    return a.getFont() == b.getFont() && a.getCharacterSize() == b.getCharacterSize() &&
           a.getStyle() == b.getStyle() && a.getFillColor() == b.getFillColor() &&
           a.getOutlineColor() == b.getOutlineColor() && a.getOutlineThickness() == b.getOutlineThickness() &&
           a.getLetterSpacing() == b.getLetterSpacing() && a.getLineSpacing() == b.getLineSpacing() &&
           sameTransform(a.getTransform(), b.getTransform()) && a.getString() == b.getString();
}

// How far past its bounds a layer may reach: SFML lays each letter's quad a pixel beyond the
// bounds it gives for a text, and a margin of one more pixel on every layer keeps the rounding
// of the view's transform on the safe side.
const float spriteMargin = 1.0f;
const float textMargin = 2.0f;

sf::FloatRect widened(sf::FloatRect bounds, float margin)
{
    bounds.left -= margin;
    bounds.top -= margin;
    bounds.width += 2.0f * margin;
    bounds.height += 2.0f * margin;
    return bounds;
}

} // namespace

void FramePicture::restart(sf::Color colour)
{
    background = colour;
    count = 0;
}

FramePicture::Layer& FramePicture::nextLayer()
{
    if (count == layers.size())
        layers.emplace_back();
    return layers[count++];
}

void FramePicture::add(const sf::Sprite& sprite)
{
    Layer& layer = nextLayer();
    layer.isText = false;
    layer.sprite = sprite;
}

void FramePicture::add(const sf::Text& text)
{
    Layer& layer = nextLayer();
    layer.isText = true;
    layer.text = text;
}

void FramePicture::drawOn(sf::RenderTarget& target) const
{
    target.clear(background);
    drawLayersOn(target);
}

void FramePicture::drawLayersOn(sf::RenderTarget& target) const
{
    for (std::size_t i = 0; i < count; ++i) {
        const Layer& layer = layers[i];
        if (layer.isText)
            target.draw(layer.text, sf::RenderStates::Default);
        else
            target.draw(layer.sprite, sf::RenderStates::Default);
    }
}

void FramePicture::drawLayersReaching(sf::RenderTarget& target, const sf::FloatRect& area) const
{
    // A layer reaches no further than where PictureAreas counts it, its bounds and margin, and
    // a pixel more for the rounding.
    for (std::size_t i = 0; i < count; ++i) {
        const Layer& layer = layers[i];
        const sf::FloatRect bounds = widened(layer.isText ? layer.text.getGlobalBounds() : layer.sprite.getGlobalBounds(),
                                             (layer.isText ? textMargin : spriteMargin) + 1.0f);
        if (!bounds.intersects(area))
            continue;
        if (layer.isText)
            target.draw(layer.text, sf::RenderStates::Default);
        else
            target.draw(layer.sprite, sf::RenderStates::Default);
    }
}

bool FramePicture::sameAs(const FramePicture& other) const
{
    if (background != other.background || count != other.count)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const Layer& a = layers[i];
        const Layer& b = other.layers[i];
        if (a.isText != b.isText || (a.isText ? !sameText(a.text, b.text) : !sameSprite(a.sprite, b.sprite)))
            return false;
    }
    return true;
}

FramePicture* FramePicture::composing() { return current; }

FramePicture::Composing::Composing(FramePicture& picture) : outer(current) { current = &picture; }

FramePicture::Composing::~Composing() { current = outer; }

const std::vector<sf::IntRect>& TextureInk::of(const sf::Texture& texture) { return learn(texture).bands; }

bool TextureInk::isBlack(const sf::Texture& texture) { return learn(texture).black; }

const TextureInk::Known& TextureInk::learn(const sf::Texture& texture)
{
    for (const Known& entry : known)
        if (entry.texture == &texture)
            return entry;
    const sf::Image image = texture.copyToImage();
    const sf::Vector2u size = image.getSize();
    const sf::Uint8* pixels = image.getPixelsPtr();
    std::vector<sf::IntRect> bands;
    bool black = true;
    for (unsigned top = 0; top < size.y; top += bandRows) {
        const unsigned bottom = std::min(size.y, top + bandRows);
        unsigned left = size.x, right = 0;
        for (unsigned y = top; y < bottom; ++y) {
            const sf::Uint8* row = pixels + std::size_t{y} * size.x * 4;
            for (unsigned x = 0; x < size.x; ++x) {
                const sf::Uint8* texel = row + x * 4;
                black = black && (texel[0] | texel[1] | texel[2]) == 0;
                if (texel[3] != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
            }
        }
        if (left < right)
            bands.emplace_back(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                               static_cast<int>(bottom - top));
    }
    known.push_back(Known{&texture, std::move(bands), black});
    return known.back();
}

namespace {

// Rows of the target per band, in which the areas of the layers are gathered: a multiple of the
// 16 x 16 blocks in which a rasteriser such as llvmpipe tests the scissor box.
const unsigned targetBandRows = 32;

// The areas of one comparison: each band of rows of the target gathers the parts of the
// layers' rectangles that fall in it, as the rectangle around them.
class BandedAreas {
public:
    BandedAreas(const sf::RenderTarget& target)
        : size(target.getSize()), view(target.getView()), viewport(target.getViewport(view)),
          toView(view.getTransform()), shift((targetBandRows - size.y % targetBandRows) % targetBandRows),
          bands((size.y + shift + targetBandRows - 1) / targetBandRows)
    {}

    // Adds a rectangle of the picture, widened by `margin` on every side.
    void add(sf::FloatRect bounds, float margin)
    {
        // The view's transform maps the picture onto -1..1, y upwards.
        const sf::FloatRect unit = toView.transformRect(widened(bounds, margin));
        const float vpLeft = static_cast<float>(viewport.left);
        const float vpTop = static_cast<float>(viewport.top);
        const float vpWidth = static_cast<float>(viewport.width);
        const float vpHeight = static_cast<float>(viewport.height);
        const float left = (unit.left + 1.0f) * 0.5f * vpWidth + vpLeft;
        const float right = (unit.left + unit.width + 1.0f) * 0.5f * vpWidth + vpLeft;
        const float top = (1.0f - (unit.top + unit.height)) * 0.5f * vpHeight + vpTop;
        const float bottom = (1.0f - unit.top) * 0.5f * vpHeight + vpTop;
        // Every pixel whose centre the rectangle may cover; the margin has taken care of the
        // rounding of the transform.
        const float x0 = std::max(0.0f, std::floor(left));
        const float x1 = std::min(static_cast<float>(size.x), std::ceil(right));
        const float y0 = std::max(0.0f, std::floor(top));
        const float y1 = std::min(static_cast<float>(size.y), std::ceil(bottom));
        // Also what lies wholly outside the target, or a NaN.
        if (!(x0 < x1) || !(y0 < y1))
            return;
        const unsigned first = static_cast<unsigned>(y0) & ~1u;
        const unsigned end = std::min(size.y, (static_cast<unsigned>(y1) + 1u) & ~1u);
        const unsigned left2 = static_cast<unsigned>(x0) & ~1u;
        const unsigned right2 = std::min(size.x, (static_cast<unsigned>(x1) + 1u) & ~1u);
        for (unsigned band = (first + shift) / targetBandRows; band * targetBandRows < end + shift; ++band) {
            const unsigned bandTop =
                std::max(first, band * targetBandRows - std::min(shift, band * targetBandRows));
            const unsigned bandBottom = std::min(end, (band + 1) * targetBandRows - shift);
            PictureArea& area = bands[band];
            if (area.left >= area.right) {
                area = PictureArea{left2, bandTop, right2, bandBottom};
            } else {
                area.left = std::min(area.left, left2);
                area.right = std::max(area.right, right2);
                area.top = std::min(area.top, bandTop);
                area.bottom = std::max(area.bottom, bandBottom);
            }
        }
    }

    std::vector<PictureArea> areas() const
    {
        std::vector<PictureArea> found;
        for (const PictureArea& area : bands)
            if (area.left < area.right)
                found.push_back(area);
        return found;
    }

private:
    const sf::Vector2u size;
    const sf::View& view;
    const sf::IntRect viewport;
    const sf::Transform& toView;
    // The bands are counted from the bottom, as OpenGL counts rows, so that they line up with
    // the blocks that the rasteriser works in: the top band is the short one.
    const unsigned shift;
    std::vector<PictureArea> bands; // empty where left >= right
};

// The parts of the sprite's texture that it shows and that have ink, in the picture's
// coordinates; false when that cannot be told (a repeated texture, a part of it reaching past
// its edges, or a mirrored one), and the sprite counts whole.
bool addInk(BandedAreas& areas, const sf::Sprite& sprite, TextureInk& ink)
{
    const sf::Texture* texture = sprite.getTexture();
    const sf::IntRect part = sprite.getTextureRect();
    if (texture == nullptr || texture->isRepeated() || part.width <= 0 || part.height <= 0 || part.left < 0 ||
        part.top < 0 || static_cast<unsigned>(part.left + part.width) > texture->getSize().x ||
        static_cast<unsigned>(part.top + part.height) > texture->getSize().y)
        return false;
    const sf::Transform& transform = sprite.getTransform();
    for (const sf::IntRect& band : ink.of(*texture)) {
        sf::IntRect shown;
        if (!band.intersects(part, shown))
            continue;
        // A texel more on every side, for a texture that is smooth and for the rounding.
        const sf::FloatRect local(static_cast<float>(shown.left - part.left) - 1.0f,
                                  static_cast<float>(shown.top - part.top) - 1.0f,
                                  static_cast<float>(shown.width) + 2.0f,
                                  static_cast<float>(shown.height) + 2.0f);
        areas.add(transform.transformRect(local), spriteMargin);
    }
    return true;
}

} // namespace

std::vector<PictureArea> PictureAreas::mayDiffer(const FramePicture& before, const FramePicture& now,
                                                 const sf::RenderTarget& target, TextureInk* ink)
{
    const sf::Vector2u size = target.getSize();
    if (now.sameAs(before))
        return {};
    if (now.background != before.background)
        return {PictureArea{0, 0, size.x, size.y}};

    // Over an opaque black clear, a black sprite gives a pixel 0 x a + dst x (1 - a) in colour
    // and a + dst x (1 - a) in alpha: opaque black where it was opaque black. The pixels that
    // were not are those that the layers under it reach, which count already.
    const bool blackClear = now.background == sf::Color::Black;
    BandedAreas areas(target);
    for (const FramePicture* picture : {&before, &now}) {
        for (std::size_t i = 0; i < picture->count; ++i) {
            const FramePicture::Layer& layer = picture->layers[i];
            if (!layer.isText && blackClear && ink != nullptr && layer.sprite.getTexture() != nullptr &&
                ink->isBlack(*layer.sprite.getTexture()))
                continue;
            if (layer.isText)
                areas.add(layer.text.getGlobalBounds(), textMargin);
            else if (ink == nullptr || !addInk(areas, layer.sprite, *ink))
                areas.add(layer.sprite.getGlobalBounds(), spriteMargin);
        }
    }
    return areas.areas();
}
