#pragma once

#include <SFML/Graphics/RenderTarget.hpp>

#include <cstdint>
#include <string>

// The scene works on scrollerList (state/show_state.hpp), which lives for the whole run.

// The scene's two timers: a name is released every scrollerReleaseEvery seconds, and the show
// ends scrollerEndAfter seconds after a release found no name left.
constexpr float scrollerReleaseEvery = 1.5f;
constexpr float scrollerEndAfter = 5.0f;

// The scene sceneNameScroller: the names rise one by one; clears the running flag once the
// last has gone. Always returns sceneNameScroller.
std::int32_t nameScrollerFrame(sf::RenderTarget& target, float frameTime);

void pushScrollerEntry(const std::string& text);
// Releases the next name, if one is left; true when none was (every name was out already).
bool releaseNextScrollerEntry();
void moveScrollerEntries(float frameTime);
void drawScrollerEntries(sf::RenderTarget& target);

// For tests and tools: puts the scene back in the state it has when the program starts (an
// empty scroller list, no name released, both timers at 0), so that its next call does the
// first-frame set-up again. The show itself never calls it.
void resetNameScrollerScene();
