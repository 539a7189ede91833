#pragma once

// Frames that are nothing but whole pictures laid 1:1 on the opaque black clear, each in white
// at some alpha (the intro's logos fading in, into one another and out), composed on the CPU
// byte for byte as the renderer draws them, which on a software renderer costs several times
// less. What the renderer makes of a texel's alpha under each alpha of the colour, and of each
// source pixel over each destination pixel, is asked of the renderer itself once: a few
// drawings of every case, kept as tables, then checked against drawings of random pixels. A
// renderer that does not behave as such tables can say (one that blends with more than the
// 8 bits of the target, say) fails the check, and its frames are all drawn.

#include "capture/read_back.hpp"

#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <cstdint>
#include <utility>
#include <vector>

class SpriteCompositor {
public:
    // True when every layer of `picture` is a sprite of a whole texture of the target's size,
    // neither smooth nor repeated, untransformed, in white at any alpha, over the clear colour
    // opaque black, on a target of the picture's size with its default view.
    bool suits(const FramePicture& picture, const sf::RenderTarget& target) const;

    // Asks the renderer, on the first call, drawing on `targets.full` (which then holds no
    // frame); true when its tables are learnt and passed the check, false when it failed it
    // (and on every call after that).
    bool learn(OffScreenTargets& targets);
    bool learnt() const { return state == State::learnt; }
    // Composes nothing from now on, where a frame drawn was not the frame composed.
    void giveUp() { state = State::unfit; }

    // The pixels of `picture`'s frame in the areas `areas`, into `pixels` where readAreas puts
    // them (RGBA, the bottom row first); the rest is left as it was. Only once learnt, and for
    // a picture that suits.
    void compose(const FramePicture& picture, const std::vector<PictureArea>& areas, std::vector<sf::Uint8>& pixels);

    // Composes from the tables alone, even where they are an arithmetic that is faster to
    // compute (before learn).
    void fromTablesAlone() { arithmetic = false; }
    bool computes() const { return arithmetic; }

    // True the first time a picture of these textures in this order is asked about: its
    // frame is to be drawn as well, and compared.
    bool firstOfItsKind(const FramePicture& picture);

private:
    enum class State { unknown, learnt, unfit };
    bool ask(OffScreenTargets& targets);
    bool check(OffScreenTargets& targets);
    bool tablesAreTheArithmetic() const;
    void composeRow(const std::vector<const sf::Uint8*>& texels, const std::vector<unsigned>& alphas, std::size_t from,
                    std::size_t width, sf::Uint8* out) const;
    const sf::Uint8* texelsOf(const sf::Texture& texture);

    State state = State::unknown;
    // The tables are those of the common 8-bit blender, computed rather than looked up.
    bool arithmetic = true;
    // The source alpha a texel's alpha gives under a colour's alpha: [colour alpha][texel alpha].
    std::vector<sf::Uint8> sourceAlpha;
    // A channel of a source pixel over a destination pixel: [source alpha][destination][source].
    std::vector<sf::Uint8> colourOver;
    // The alpha of the same: [source alpha][destination alpha].
    std::vector<sf::Uint8> alphaOver;
    // Source alphas that leave every pixel as it was.
    bool unchanging[256] = {};
    // This frame's first layer on black: [texel alpha][texel channel], and the alpha.
    std::vector<sf::Uint8> onBlack;
    sf::Uint8 alphaOnBlack[256] = {};
    // The textures' texels, the top row first, on huge pages where the system has them.
    std::vector<std::pair<const sf::Texture*, std::vector<std::uint8_t>>> images;
    std::vector<std::vector<const sf::Texture*>> kinds;
};
