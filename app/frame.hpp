#pragma once

#include <SFML/Graphics/RenderTarget.hpp>

#include <cstdint>

// 0 the intro, 1 the name scroller, 2 the end of the show. Written only by frameStep.
extern std::int32_t sceneNumber;

// Start-up after the window exists: the font into the display text, the three asset lists
// in the order textures, sprites, music, and the sprite "black" as the fader's overlay.
void loadShow();

// Everything one frame draws, on any target: advance the fader, clear to black, run the
// scene by number, draw the overlay. The window loop and the capture tool both call it.
void frameStep(sf::RenderTarget& target, float frameTime);
