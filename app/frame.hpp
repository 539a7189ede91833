#pragma once

#include "state/frame_picture.hpp"

#include <SFML/Graphics/RenderTarget.hpp>

// Start-up after the window exists: the font into the display text, the three asset lists
// in the order textures, sprites, music, and the sprite "black" as the fader's overlay.
void loadShow();

// Everything one frame draws, on any target: advance the fader, clear to black, run the
// scene by sceneNumber (state/show_state.hpp), draw the overlay. The window loop calls it.
void frameStep(sf::RenderTarget& target, float frameTime);

// The same frame as a list, into `picture`, without drawing anything: the show advances just
// as it does in frameStep, which is this followed by picture.drawOn(target). The target is
// looked at, not drawn on: its size and view decide what can be seen.
void composeFrame(sf::RenderTarget& target, float frameTime, FramePicture& picture);

// Draws each sprite of the registry once with the default render states at alpha 0, which
// leaves every pixel of the target as it was. A renderer that readies its drawing of a kind
// of sprite the first time it meets one does it then. The window loop calls it on its second
// frame, which has time to spare: llvmpipe compiles code for each texture's sampling with
// blending, 6 ms, which made the frame where the first logo fades in come 23 to 26 ms after
// the one before it.
void readySpriteDrawing(sf::RenderTarget& target);
