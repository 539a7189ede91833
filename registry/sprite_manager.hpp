#pragma once

#include <SFML/Graphics/Sprite.hpp>
#include <nlohmann/json.hpp>

#include <string>

// The sprite registry: asset key -> sprite, filled once from assets/sprites.json after the
// textures. A sprite is shared by everybody who looks up its key.
namespace SpriteManager {

bool loadFile(const std::string& path);
bool loadList(nlohmann::json document);
bool exists(const std::string& key);
// The registry's own sprite, valid for the rest of the run; nullptr (after a line) when missing.
sf::Sprite* get(const std::string& key);

} // namespace SpriteManager
