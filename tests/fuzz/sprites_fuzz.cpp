// The sprite list on any bytes, over a few textures loaded once under fixed keys. Needs an X
// display for the GL context.

#include "fuzz_support.hpp"

#include "registry/sprite_manager.hpp"
#include "registry/texture_manager.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Image.hpp>

#include <cstdlib>

namespace {
volatile float boundsSink;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterScratchFolder();
    fuzz::keepGraphicsContext();
    sf::Image image;
    image.create(101, 51, sf::Color::Blue);
    image.saveToFile("odd.png");
    image.create(1, 1, sf::Color::Black);
    image.saveToFile("dot.png");
    const bool loaded = TextureManager::loadTexture("odd", "odd.png", false) &&
                        TextureManager::loadTexture("black", "dot.png", true) &&
                        TextureManager::loadTexture("", "dot.png", false);
    if (!loaded)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeInput("sprites.json", data, size);
    SpriteManager::loadFile("sprites.json");
    // What the scenes do with a sprite before drawing it: its bounds follow from the
    // rectangle and the origin that the list gave.
    float sum = 0.0f;
    for (const auto& entry : spriteTable)
        sum += entry.second->getGlobalBounds().width;
    boundsSink = sum;
    spriteTable.clear();
    return 0;
}
