// Every process-wide object of the show is defined in this one file, because C++ orders
// construction only within a translation unit: they are built in the order below and
// destroyed in the reverse one (the display text before its font, the sprites before their
// textures, the music player before its table). The order is the one of state/show_state.hpp.

#include "state/show_state.hpp"

TextureTable textureTable;
MusicTable musicTable;
SpriteTable spriteTable;
const std::string windowTitle = "Zembrak - MORBEKU";
sf::Font font;
sf::Text displayText;
std::vector<ScrollerEntry> scrollerList;

// Plain values: nothing to build or destroy.
bool running = true;
ScreenFader fader;
std::int32_t sceneNumber = sceneIntro;
bool fullscreenFlag = false;
bool vsyncFlag = true;
unsigned musicPlayCount = 0;
