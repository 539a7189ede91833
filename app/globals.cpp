// Every process-wide object of the show is defined in this one file, because C++ orders
// construction only within a translation unit: they are built in the order below and
// destroyed in the reverse one (the display text before its font, the sprites before their
// textures, the music player before its table).

#include "app/globals.hpp"
#include "registry/tables.hpp"
#include "scenes/name_scroller.hpp"
#include "scenes/shared_state.hpp"

#include <SFML/Graphics/Text.hpp>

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
