/*
 * Builds sf::Sprite objects from the entries of a JSON list and hands them out by key from
 * spriteTable. Both loaders pass listShape to the shared list loading, with processEntry as the
 * step for one entry. That step asks TextureManager for the texture, so the textures have to be
 * loaded first. A sprite points to its texture rather than copying it, so the texture must outlive
 * it.
 */
#include "registry/sprite_manager.hpp"
#include "registry/list_loading.hpp"
#include "registry/texture_manager.hpp"
#include "state/show_state.hpp"

#include <cstdint>
#include <iostream>
#include <memory>

namespace SpriteManager {

namespace {

// The fallback covers only an absent member; one that is present with the wrong type, null
// included for a bool, makes get throw.
template <typename T>
T readOr(const nlohmann::json& entry, const char* name, T fallback)
{
    return entry.contains(name) ? entry.at(name).get<T>() : fallback;
}

std::int32_t readIntOr(const nlohmann::json& entry, const char* name, std::int32_t fallback)
{
    return entry.contains(name) ? readInt32(entry.at(name), name) : fallback;
}

float readFloatOr(const nlohmann::json& entry, const char* name, float fallback)
{
    return entry.contains(name) ? readFloat(entry.at(name), name) : fallback;
}

void processEntry(const std::string& key, const nlohmann::json& entry)
{
    // All properties are read (and so type-checked) before the texture is looked up.
    float originX = readFloatOr(entry, "originX", 0.0f);
    float originY = readFloatOr(entry, "originY", 0.0f);
    std::int32_t rectX = readIntOr(entry, "rectX", 0);
    std::int32_t rectY = readIntOr(entry, "rectY", 0);
    // -1 means "not given" and is replaced by the texture's size below; writing -1 in the list has
    // the same effect.
    std::int32_t rectW = readIntOr(entry, "rectW", -1);
    std::int32_t rectH = readIntOr(entry, "rectH", -1);
    const bool autocenter = readOr<bool>(entry, "autocenter", false);
    const std::string textureKey = entry.at("texture").get<std::string>();

    // Without its texture a sprite has nothing to show and no size to take, so the entry is
    // dropped; a later lookup of its key reports it missing.
    sf::Texture* texture = TextureManager::get(textureKey);
    if (texture == nullptr)
        return;

    const sf::Vector2u size = texture->getSize();
    // Overrides any origin and rectangle the entry gave. The halves are integer divisions, so a
    // 65x33 texture gets the origin (32, 16).
    if (autocenter) {
        originX = static_cast<float>(size.x / 2);
        originY = static_cast<float>(size.y / 2);
        rectX = 0;
        rectY = 0;
        rectW = static_cast<std::int32_t>(size.x);
        rectH = static_cast<std::int32_t>(size.y);
    }
    if (rectW == -1)
        rectW = static_cast<std::int32_t>(size.x);
    if (rectH == -1)
        rectH = static_cast<std::int32_t>(size.y);

    // The first sprite under a key stays, and pointers already handed out for it remain valid.
    if (exists(key)) {
        std::cerr << "SpriteManager: Sprite with key " << key << " already exists." << std::endl;
        return;
    }

    auto sprite = std::make_unique<sf::Sprite>();
    // The true resets the rectangle to the whole texture, so the entry's own rectangle has to be
    // set afterwards.
    sprite->setTexture(*texture, true);
    sprite->setTextureRect(sf::IntRect(rectX, rectY, rectW, rectH));
    sprite->setOrigin(originX, originY);
    spriteTable.emplace(key, std::move(sprite));
}

// Initialised by position: the order must match AssetListShape's members.
const AssetListShape listShape = {
    "sprites",
    "texture",
    "SpriteManager: Unable to open file ",
    "SpriteManager: Error while parsing JSON.",
    "SpriteManager: Missing properties in spritesfile.",
    "SpriteManager: Missing TEXTURE property for [",
    "SpriteManager: Wrong property type for [",
    "SpriteManager: Number out of range for [",
    processEntry,
};

} // namespace

bool loadFile(const std::string& path) { return loadAssetFile(listShape, path); }

bool loadList(nlohmann::json document) { return loadAssetList(listShape, std::move(document)); }

bool exists(const std::string& key) { return spriteTable.find(key) != spriteTable.end(); }

// Prints on every miss; exists asks the same question silently.
sf::Sprite* get(const std::string& key)
{
    const auto found = spriteTable.find(key);
    if (found != spriteTable.end())
        return found->second.get();
    std::cerr << "SpriteManager: Sprite with key " << key << " does not exist." << std::endl;
    return nullptr;
}

} // namespace SpriteManager
