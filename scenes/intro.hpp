#pragma once

#include <SFML/Graphics/RenderTarget.hpp>

#include <cstdint>

// The scene sceneIntro: the song starts, two logos fade in, cross-fade and fade out. Returns
// sceneIntro while the intro runs and sceneNameScroller on the frame on which it hands over
// to the name scroller.
std::int32_t introFrame(sf::RenderTarget& target, float frameTime);

// For tests and tools: puts the intro back in the state it has when the program starts, so
// that its next call does the first-frame set-up again. The show itself never calls it.
void resetIntroScene();
