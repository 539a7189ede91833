#pragma once

#include <SFML/Graphics/Sprite.hpp>

#include <memory>
#include <string>
#include <unordered_map>

// The sprite registry's table: asset key -> sprite. Entries are owned through unique_ptr so
// that they never move: the scenes and the fader keep pointers to sprites for the whole run.
using SpriteTable = std::unordered_map<std::string, std::unique_ptr<sf::Sprite>>;
