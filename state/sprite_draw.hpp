#pragma once

// How the show draws a sprite: the scenes' backgrounds and logos and the fader's overlay all
// go through drawSprite (backgrounds through drawBackdrop first), so that what is skipped is
// decided in this one place. While a frame is being composed (state/frame_picture.hpp), a
// draw adds a layer to its picture instead.

#include "state/frame_picture.hpp"

#include <SFML/Graphics/RenderStates.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>

// True when drawing the sprite with the default render states cannot change a pixel: its
// colour's alpha byte is 0. Every texel's alpha is then multiplied by 0, and alpha blending
// makes each pixel's colour src x 0 + dst x (1 - 0) and its alpha 0 x 1 + dst x (1 - 0): the
// pixel as it was, exactly, whatever the texture holds. Any other byte counts: black at 1/255
// over white already turns 255 into 254.
inline bool leavesPictureAsItWas(const sf::Sprite& sprite) { return sprite.getColor().a == 0; }

// Draws the sprite with the default render states, unless that would leave the picture as it
// was: a full-screen sprite costs the rasteriser a pass over every pixel even at alpha 0.
inline void drawSprite(sf::RenderTarget& target, const sf::Sprite& sprite)
{
    if (leavesPictureAsItWas(sprite))
        return;
    if (FramePicture* picture = FramePicture::composing())
        picture->add(sprite);
    else
        target.draw(sprite, sf::RenderStates::Default);
}

// Draws a text with the default render states.
inline void drawText(sf::RenderTarget& target, const sf::Text& text)
{
    if (FramePicture* picture = FramePicture::composing())
        picture->add(text);
    else
        target.draw(text, sf::RenderStates::Default);
}

// True when the sprite, drawn with the default render states onto a target cleared to opaque
// black and not drawn on since, cannot change a pixel: every texel of its texture is opaque
// black (textureIsOpaqueBlack, which the caller knows from the texture's pixels) and its
// colour's alpha byte is 255. Each texel then comes out as (0, 0, 0, 255) whatever the colour's
// red, green and blue, and blending opaque black over opaque black gives opaque black, exactly.
// A texel of (0, 0, 0, 254) or (1, 0, 0, 255), or a colour at alpha 254, does not count.
inline bool repaintsClearedBlack(const sf::Sprite& sprite, bool textureIsOpaqueBlack)
{
    return textureIsOpaqueBlack && sprite.getColor().a == 255;
}

// Draws a backdrop as the first thing on a frame cleared to opaque black, unless it would only
// paint that black again (a full-screen pass of the rasteriser for nothing).
inline void drawBackdrop(sf::RenderTarget& target, const sf::Sprite& sprite, bool textureIsOpaqueBlack)
{
    if (!repaintsClearedBlack(sprite, textureIsOpaqueBlack))
        drawSprite(target, sprite);
}
