#pragma once

// The registries' process-wide tables. They are defined together with the other
// process-wide objects in app/globals.cpp, which fixes their construction order.

#include "registry/music_manager.hpp"

#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <memory>
#include <string>
#include <unordered_map>

// Entries are owned through unique_ptr so that they never move: sprites keep pointers to
// their textures, and the scenes keep pointers to sprites, for the whole run.
using TextureTable = std::unordered_map<std::string, std::unique_ptr<sf::Texture>>;
using SpriteTable = std::unordered_map<std::string, std::unique_ptr<sf::Sprite>>;

// The music table and its player are built and destroyed together: the player is built
// second and destroyed first.
struct MusicTable {
    std::unordered_map<std::string, std::unique_ptr<MusicEntry>> entries;
    sf::Music player;
};

extern TextureTable textureTable;
extern MusicTable musicTable;
extern SpriteTable spriteTable;
