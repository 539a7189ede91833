#include "registry/texture_manager.hpp"
#include "registry/list_loading.hpp"
#include "state/show_state.hpp"

#include <iostream>
#include <memory>

namespace TextureManager {

namespace {

void processEntry(const std::string& key, const nlohmann::json& entry)
{
    const bool repeated = entry.contains("repeated") ? entry.at("repeated").get<bool>() : false;
    const std::string file = entry.at("file").get<std::string>();
    loadTexture(key, file, repeated);
}

const AssetListShape listShape = {
    "textures",
    "file",
    "TextureManager: Unable to open file ",
    "TextureManager: Error while parsing JSON.",
    "TextureManager: Missing properties in texturesfile.",
    "TextureManager: Missing FILE property for [",
    "TextureManager: Wrong property type for [",
    processEntry,
};

} // namespace

bool loadFile(const std::string& path) { return loadAssetFile(listShape, path); }

bool loadList(nlohmann::json document) { return loadAssetList(listShape, std::move(document)); }

bool loadTexture(const std::string& key, const std::string& file, bool repeated)
{
    if (exists(key)) {
        std::cerr << "TextureManager: Texture with key " << key << " already exists." << std::endl;
        return false;
    }

    auto texture = std::make_unique<sf::Texture>();
    if (!texture->loadFromFile(file)) {
        std::cerr << "TextureManager: Unable to load file " << file << "." << std::endl;
        return false;
    }
    texture->setRepeated(repeated);
    textureTable.emplace(key, std::move(texture));
    return true;
}

bool exists(const std::string& key) { return textureTable.find(key) != textureTable.end(); }

sf::Texture* get(const std::string& key)
{
    const auto found = textureTable.find(key);
    if (found != textureTable.end())
        return found->second.get();
    std::cerr << "TextureManager: Texture with key " << key << " does not exist." << std::endl;
    return nullptr;
}

} // namespace TextureManager
