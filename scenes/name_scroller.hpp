#pragma once

#include <SFML/Graphics/RenderTarget.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct ScrollerEntry {
    std::string text;   // UTF-8
    float y = 1080.0f;  // window coordinates of the text's top
    bool active = false;
};

// The scroller list, owned here for the whole run (defined in app/globals.cpp).
extern std::vector<ScrollerEntry> scrollerList;

// Scene 1: the names rise one by one; clears the running flag once the last has gone.
// Always returns 1.
std::int32_t nameScrollerFrame(sf::RenderTarget& target, float frameTime);

void pushScrollerEntry(const std::string& text);
bool releaseNextScrollerEntry();
void moveScrollerEntries(float frameTime);
void drawScrollerEntries(sf::RenderTarget& target);

// For tests and tools: puts the scene back in the state it has when the program starts (an
// empty scroller list, no name released, both timers at 0), so that its next call does the
// first-frame set-up again. The show itself never calls it.
void resetNameScrollerScene();
