#pragma once

#include <SFML/Graphics/RenderTarget.hpp>

// Start-up after the window exists: the font into the display text, the three asset lists
// in the order textures, sprites, music, and the sprite "black" as the fader's overlay.
void loadShow();

// Everything one frame draws, on any target: advance the fader, clear to black, run the
// scene by sceneNumber (state/show_state.hpp), draw the overlay. The window loop and the capture tool both
// call it.
void frameStep(sf::RenderTarget& target, float frameTime);
