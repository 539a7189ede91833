#pragma once

// The two steps each frame takes with the show's one fader, `fader` (state/show_state.hpp):
// one before the scene runs, one after it has drawn.

#include <SFML/Graphics/RenderTarget.hpp>

// Moves the fader's alpha by its speed in its direction, and stops it at the bound it reaches.
void updateFader(float frameTime);
// Lays the overlay over the target in the fader's alpha.
void drawFader(sf::RenderTarget& target);
