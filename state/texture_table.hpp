#pragma once

#include <SFML/Graphics/Texture.hpp>

#include <memory>
#include <string>
#include <unordered_map>

// The texture registry's table: asset key -> texture. Entries are owned through unique_ptr so
// that they never move (sprites keep pointers to their textures for the whole run), and so that
// the table can exist before main(): an sf::Texture opens the display when it is built.
using TextureTable = std::unordered_map<std::string, std::unique_ptr<sf::Texture>>;
