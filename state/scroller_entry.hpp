#pragma once

#include "state/picture.hpp"

#include <string>

// One name of the name scroller. It waits below the picture until it is released.
struct ScrollerEntry {
    std::string text;                            // UTF-8
    float y = static_cast<float>(pictureHeight); // window coordinates of the text's top
    bool active = false;
};
