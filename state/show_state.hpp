#pragma once

// Every process-wide object of the show, declared in the order in which state/show_state.cpp
// builds them; they are destroyed in the reverse order. The registries, the scenes, the frame
// step and the window loop all reach them here.

#include "state/music_table.hpp"
#include "state/screen_fader.hpp"
#include "state/scroller_entry.hpp"
#include "state/sprite_table.hpp"
#include "state/texture_table.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Text.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The texture registry's textures, filled at start-up.
extern TextureTable textureTable;
// The music registry's entries and the one music player.
extern MusicTable musicTable;
// The sprite registry's sprites; each points to its texture in textureTable.
extern SpriteTable spriteTable;
// The window's title.
extern const std::string windowTitle;
// assets/font.ttf, loaded at start-up.
extern sf::Font font;
// The one text object of the show: font assets/font.ttf, white, 64 pixels.
extern sf::Text displayText;
// The name scroller's names, in the order they rise.
extern std::vector<ScrollerEntry> scrollerList;

// Plain values from here on: nothing to build or destroy.

// The frame loop runs while this is set; once cleared it is never set again.
extern bool running;
// The black overlay laid over every frame; a scene starts a fade on it.
extern ScreenFader fader;

// The scenes by number; sceneEnd runs no scene, it ends the show.
constexpr std::int32_t sceneIntro = 0;
constexpr std::int32_t sceneNameScroller = 1;
constexpr std::int32_t sceneEnd = 2;
// The scene the next frame runs. Written only by frameStep.
extern std::int32_t sceneNumber;

// The two settings, read once from config.json before the window exists.
extern bool fullscreenFlag; // starts false
extern bool vsyncFlag;      // starts true

// How many times MusicManager::play() has been called, whatever became of the call.
extern unsigned musicPlayCount;
