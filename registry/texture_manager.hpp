#pragma once

#include <SFML/Graphics/Texture.hpp>
#include <nlohmann/json.hpp>

#include <string>

// The texture registry: asset key -> texture, filled once from assets/textures.json.
namespace TextureManager {

bool loadFile(const std::string& path);
bool loadList(nlohmann::json document);
bool loadTexture(const std::string& key, const std::string& file, bool repeated);
bool exists(const std::string& key);
// The registry's own texture, valid for the rest of the run; nullptr (after a line) when missing.
sf::Texture* get(const std::string& key);

} // namespace TextureManager
