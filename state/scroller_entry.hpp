#pragma once

#include <string>

// One name of the name scroller. It waits below the picture until it is released.
struct ScrollerEntry {
    std::string text;   // UTF-8
    float y = 1080.0f;  // window coordinates of the text's top
    bool active = false;
};
