#pragma once

// The black overlay laid over every frame: what a fader holds. The one fader of the show is
// `fader` (state/show_state.hpp); the two steps the frame takes with it are in
// state/fader_steps.hpp.

#include <SFML/Config.hpp>
#include <SFML/Graphics/Sprite.hpp>

#include <cstdint>

// Where ScreenFader::direction takes the overlay. Any other value leaves it alone.
constexpr std::int32_t fadeIdle = 0;
constexpr std::int32_t fadeIntoBlack = 1;
constexpr std::int32_t fadeOutOfBlack = 2;

// A scene starts a fade by setting alpha, direction and speed.
struct ScreenFader {
    float alpha = 0.0f;                // 0 transparent .. 1 opaque
    std::int32_t direction = fadeIdle; // fadeIdle, fadeIntoBlack or fadeOutOfBlack
    float speed = 0.0f;                // alpha per second of frame time
    sf::Sprite* overlay = nullptr;     // the registry's "black", or nullptr when it is missing
};

// An opacity (0..1) as a colour's alpha byte: the product with 255 in float, truncated
// toward zero (so 0.5 gives 127, and only 1.0 gives 255), low 8 bits kept.
inline sf::Uint8 opacityToAlpha(float opacity)
{
    return static_cast<sf::Uint8>(static_cast<std::int32_t>(opacity * 255.0f));
}
