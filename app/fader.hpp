/*
 * Steps the fade before the scene runs, then draws its overlay on top.
 */
#pragma once

#include "scenes/shared_state.hpp"

#include <SFML/Graphics/RenderTarget.hpp>

void updateFader(float frameTime);
void drawFader(sf::RenderTarget& target);
