#pragma once

// A frame as a list of what it draws: the colour it is cleared to, then its sprites and texts
// in order. The frame step builds one each frame and then draws it, so that a program driving
// the show can look at what a frame will show before paying for the drawing: a frame whose
// list equals the one before it shows the same pixels, and pixels outside every layer of two
// lists are the clear colour in both.

#include <SFML/Graphics/Color.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>

#include <cstddef>
#include <vector>

// A rectangle of a target's pixels, counted from the top left: columns [left, right) of rows
// [top, bottom).
struct PictureArea {
    unsigned left = 0;
    unsigned top = 0;
    unsigned right = 0;
    unsigned bottom = 0;
};

class FramePicture {
public:
    // Starts the list again: a frame cleared to `colour`, nothing drawn on it yet.
    void restart(sf::Color colour);
    // Adds a layer, drawn with the default render states; the list keeps a copy.
    void add(const sf::Sprite& sprite);
    void add(const sf::Text& text);

    // Clears the target and draws every layer on it, in order.
    void drawOn(sf::RenderTarget& target) const;
    // Draws every layer, in order, on what the target holds.
    void drawLayersOn(sf::RenderTarget& target) const;
    // The same for the layers alone whose pixels may fall in the rectangle `area` of the view,
    // in order: the others leave it as it is.
    void drawLayersReaching(sf::RenderTarget& target, const sf::FloatRect& area) const;
    // The colour the frame is cleared to.
    sf::Color clearColour() const { return background; }
    // Its layers, in the order they are drawn: layer i is a sprite, or a text (nullptr).
    std::size_t layerCount() const { return count; }
    const sf::Sprite* spriteAt(std::size_t i) const { return layers[i].isText ? nullptr : &layers[i].sprite; }

    // True when drawing this list gives the same pixels as drawing `other` on any target: the
    // same clear colour and the same layers, each with the same texture or font, part of it,
    // colours, letters and transform.
    bool sameAs(const FramePicture& other) const;

    // While a frame is being composed, the show's draws go into its picture rather than onto
    // a target (state/sprite_draw.hpp); nullptr when none is.
    static FramePicture* composing();

    // Makes `picture` the one being composed for the guard's lifetime.
    class Composing {
    public:
        explicit Composing(FramePicture& picture);
        ~Composing();
        Composing(const Composing&) = delete;
        Composing& operator=(const Composing&) = delete;

    private:
        FramePicture* outer;
    };

private:
    struct Layer {
        bool isText = false;
        sf::Sprite sprite;
        sf::Text text;
    };
    Layer& nextLayer();

    sf::Color background = sf::Color::Black;
    // Layers [0, count) are this frame's; the rest are kept so that their storage is reused.
    std::vector<Layer> layers;
    std::size_t count = 0;

    friend class PictureAreas;
};

// Where a texture's texels are not wholly transparent, as rectangles of texels, each a band of
// rows: a sprite drawn with the default render states leaves every pixel as it was where its
// texels have the alpha 0 (blending gives src x 0 + dst x 1). Learnt from the texture's pixels
// the first time one is asked about; the textures asked about must outlive it.
class TextureInk {
public:
    // Rows of texels per band.
    static const unsigned bandRows = 32;
    const std::vector<sf::IntRect>& of(const sf::Texture& texture);
    // True when every texel has red, green and blue 0, whatever its alpha: drawn with the
    // default render states in any colour, such a texture leaves a black pixel black.
    bool isBlack(const sf::Texture& texture);

private:
    struct Known {
        const sf::Texture* texture;
        std::vector<sf::IntRect> bands;
        bool black;
    };
    const Known& learn(const sf::Texture& texture);
    std::vector<Known> known;
};

// Where the pixels of two frames' pictures may differ, and so what has to be drawn, read back
// or converted again.
class PictureAreas {
public:
    // Where the pixels of `now` may differ from those of `before`, both drawn on a target of
    // the same size and view: nowhere when the two lists are the same, the whole target when
    // their clear colours differ, otherwise every pixel that a layer of either list may reach
    // (a sprite only where its texture has ink, when `ink` is given; and over the clear colour
    // opaque black, none of a sprite whose texture `ink` finds black, since it can only darken
    // the pixels that the layers under it reach). Each area starts and
    // ends on even columns and rows (the target's width and height are even), and the areas
    // share no row: they come from the top down.
    static std::vector<PictureArea> mayDiffer(const FramePicture& before, const FramePicture& now,
                                              const sf::RenderTarget& target, TextureInk* ink = nullptr);
};
