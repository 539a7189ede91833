#pragma once

#include "state/picture.hpp"

#include <string>

// One name of the name scroller. It waits below the picture until it is released.
struct ScrollerEntry {
    std::string text;                            // UTF-8
    float y = static_cast<float>(pictureHeight); // window coordinates of the text's top
    bool active = false;
    // The rows its letters reach, as offsets from y, found the first time the name is laid
    // out: they depend on the text alone (the display text's font and size are set once, at
    // start-up), so a name wholly outside the picture is known to be without laying it out
    // again. Not known until measured.
    bool measured = false;
    float inkTop = 0.0f;
    float inkBottom = 0.0f;
};
