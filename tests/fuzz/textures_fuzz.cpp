// The texture list on any bytes. The folder holds a few image files, good and broken, for
// the seeds to name. Needs an X display for the GL context.

#include "fuzz_support.hpp"

#include "registry/texture_manager.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Image.hpp>

#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterScratchFolder();
    std::filesystem::create_directory("assets");
    sf::Image image;
    image.create(3, 2, sf::Color::Red);
    image.saveToFile("assets/a.png");
    image.saveToFile("assets/b.bmp");
    // A PNG cut in half, an empty file, words, and a folder where an image should be.
    const std::uintmax_t pngSize = std::filesystem::file_size("assets/a.png");
    std::filesystem::copy_file("assets/a.png", "assets/cut.png");
    std::filesystem::resize_file("assets/cut.png", pngSize / 2);
    fuzz::writeInput("assets/empty.png", nullptr, 0);
    const char words[] = "not an image";
    fuzz::writeInput("assets/words.png", reinterpret_cast<const std::uint8_t*>(words), sizeof words - 1);
    std::filesystem::create_directory("assets/dir.png");
    fuzz::keepGraphicsContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeInput("textures.json", data, size);
    TextureManager::loadFile("textures.json");
    // Each input starts from an empty table, as the show does, so memory stays bounded and a
    // finding replays alone.
    textureTable.clear();
    return 0;
}
