#pragma once

// Process-wide state that the scenes share with the frame loop. It is declared here, below
// app/, because the scenes write it (the scroller ends the show and starts the fade from
// black) and must not include the application's headers.

#include <SFML/Config.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>

#include <cstdint>

// The frame loop runs while this is set; once cleared it is never set again.
extern bool running;

// The one text object of the show: font assets/font.ttf, white, 64 pixels.
extern sf::Text displayText;

// The black overlay laid over every frame. A scene starts a fade by setting the three fields.
struct ScreenFader {
    float alpha = 0.0f;           // 0 transparent .. 1 opaque
    std::int32_t direction = 0;   // 0 idle, 1 into black, 2 out of black
    float speed = 0.0f;           // alpha per second of frame time
    sf::Sprite* overlay = nullptr;  // the registry's "black", or nullptr when it is missing
};
extern ScreenFader fader;

// An opacity (0..1) as a colour's alpha byte: the product with 255 in float, truncated
// toward zero (so 0.5 gives 127, and only 1.0 gives 255), low 8 bits kept.
inline sf::Uint8 opacityToAlpha(float opacity)
{
    return static_cast<sf::Uint8>(static_cast<std::int32_t>(opacity * 255.0f));
}
