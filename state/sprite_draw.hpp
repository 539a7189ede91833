#pragma once

// How the show draws a sprite: the scenes' backgrounds and logos and the fader's overlay all
// go through drawSprite, so that what is skipped is decided in this one place.

#include <SFML/Graphics/RenderStates.hpp>
#include <SFML/Graphics/RenderTarget.hpp>
#include <SFML/Graphics/Sprite.hpp>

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
    if (!leavesPictureAsItWas(sprite))
        target.draw(sprite, sf::RenderStates::Default);
}
