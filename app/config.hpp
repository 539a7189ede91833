#pragma once

// The two settings, read once from config.json before the window exists.
extern bool fullscreenFlag;  // starts false
extern bool vsyncFlag;       // starts true

void loadConfig();
