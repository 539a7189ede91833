#pragma once

#include <SFML/Graphics/Texture.hpp>
#include <nlohmann/json.hpp>

#include <string>

// The texture registry: asset key -> texture, filled once from assets/textures.json.
namespace TextureManager {

bool loadFile(const std::string& path);
// Starts reading the list at path, and decoding its PNG images, on threads of their own, so
// that loadFile with the same path finds them read; it prints nothing, and loadFile reports
// everything as it would have. Only a regular file is read ahead; the list is read once either
// way, and loadFile joins every thread before it returns.
void readAhead(const std::string& path);
bool loadList(nlohmann::json document);
bool loadTexture(const std::string& key, const std::string& file, bool repeated);
bool exists(const std::string& key);
// The registry's own texture, valid for the rest of the run; nullptr (after a line) when missing.
sf::Texture* get(const std::string& key);
// True when the texture is one of the registry's and every texel of it is opaque black, as
// its file held it (a backdrop that the frame's clear already paints).
bool isOpaqueBlack(const sf::Texture* texture);

} // namespace TextureManager
