#pragma once

// Reads config.json into the two settings, fullscreenFlag and vsyncFlag
// (state/show_state.hpp), once, before the window exists.
void loadConfig();
