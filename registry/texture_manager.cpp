#include "registry/texture_manager.hpp"
#include "registry/list_loading.hpp"
#include "registry/texture_prefetch.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Image.hpp>

#include <cstdint>
#include <iostream>
#include <memory>
#include <unordered_set>

namespace TextureManager {

namespace {

// The registry's textures whose every texel is opaque black, noted when they load. An address
// stands for a texture only while the table holds it: one made later at a freed address is
// another texture, so a load clears its address first and a look-up asks the table too.
std::unordered_set<const sf::Texture*> opaqueBlackTextures;

bool inTable(const sf::Texture* texture)
{
    for (const auto& entry : textureTable)
        if (entry.second.get() == texture)
            return true;
    return false;
}

bool everyPixelOpaqueBlack(const std::uint8_t* pixel, sf::Vector2u size)
{
    const std::size_t bytes = static_cast<std::size_t>(size.x) * size.y * 4;
    for (std::size_t i = 0; i < bytes; i += 4)
        if (pixel[i] != 0 || pixel[i + 1] != 0 || pixel[i + 2] != 0 || pixel[i + 3] != 255)
            return false;
    return bytes != 0;
}

void processEntry(const std::string& key, const nlohmann::json& entry)
{
    const bool repeated = entry.contains("repeated") ? entry.at("repeated").get<bool>() : false;
    const std::string file = entry.at("file").get<std::string>();
    // The result is not used: a texture that fails to load has printed its line, and the list goes
    // on with the next entry.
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
    "TextureManager: Number out of range for [",
    processEntry,
};

// Every thread that decoded ahead is joined when a loading ends, however it ends.
struct DecodersJoined {
    ~DecodersJoined() { TexturePrefetch::finish(); }
};

} // namespace

bool loadFile(const std::string& path)
{
    const DecodersJoined joined;
    // Read ahead while the window opened, or read now; either way once, and said the same.
    ReadListFile read;
    if (!TexturePrefetch::takeList(path, read)) {
        read = readListFile(path);
        TexturePrefetch::decodeAhead(read.document);
    }
    return loadReadListFile(listShape, path, std::move(read));
}

void readAhead(const std::string& path) { TexturePrefetch::readAhead(path); }

bool loadList(nlohmann::json document) { return loadAssetList(listShape, std::move(document)); }

bool loadTexture(const std::string& key, const std::string& file, bool repeated)
{
    if (exists(key)) {
        std::cerr << "TextureManager: Texture with key " << key << " already exists." << std::endl;
        return false;
    }

    // The image is read first, as sf::Texture::loadFromFile itself does, so that its pixels can
    // be looked at once here: decoded ahead by the list's loading, or by SFML's loader now.
    const std::unique_ptr<TexturePrefetch::DecodedImage> decoded = TexturePrefetch::takeImage(key, file);
    sf::Image loaded;
    const std::uint8_t* pixels = nullptr;
    sf::Vector2u size;
    if (decoded) {
        pixels = decoded->pixels.get();
        size = sf::Vector2u(decoded->width, decoded->height);
    } else if (loaded.loadFromFile(file)) {
        pixels = loaded.getPixelsPtr();
        size = loaded.getSize();
    }
    // What sf::Texture::loadFromImage does with a whole image: the texture made at the image's
    // size, then given its pixels.
    auto texture = std::make_unique<sf::Texture>();
    if (pixels == nullptr || !texture->create(size.x, size.y)) {
        std::cerr << "TextureManager: Unable to load file " << file << "." << std::endl;
        return false;
    }
    texture->update(pixels);
    texture->setRepeated(repeated);
    opaqueBlackTextures.erase(texture.get());
    if (everyPixelOpaqueBlack(pixels, size))
        opaqueBlackTextures.insert(texture.get());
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

bool isOpaqueBlack(const sf::Texture* texture)
{
    if (texture == nullptr || opaqueBlackTextures.count(texture) == 0)
        return false;
    if (inTable(texture))
        return true;
    // What the table no longer holds is forgotten.
    opaqueBlackTextures.erase(texture);
    return false;
}

} // namespace TextureManager
