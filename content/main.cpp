// morbeku-content, the content generator: a program of its own, which the build runs to make
// the show's generated content (the black backdrop, the two intro logos and the song) and the
// package's desktop icon. Of the show it uses only the picture's size.
// Usage: morbeku-content <output folder> <font file>
//        morbeku-content --icon <icon.png> <font file>   (the 256 x 256 desktop icon alone)
// Everything is drawn and synthesized on the CPU, so the build needs no display.

#include "content/logos.hpp"
#include "content/raster.hpp"
#include "content/song.hpp"
#include "state/picture.hpp"

#include <SFML/Graphics/Image.hpp>

#include <iostream>
#include <string>

namespace {

bool save(const sf::Image& image, const std::string& file)
{
    if (image.saveToFile(file))
        return true;
    std::cerr << "morbeku-content: Unable to write " << file << "." << std::endl;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--icon") {
        Rasterizer raster(256, 256);
        if (!raster.ok() || !raster.loadFont(argv[3]))
            return 1;
        return save(drawIcon(raster), argv[2]) ? 0 : 1;
    }
    if (argc != 3) {
        std::cerr << "usage: morbeku-content <output folder> <font file>" << std::endl;
        std::cerr << "       morbeku-content --icon <icon.png> <font file>" << std::endl;
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";

    // The backdrop is tiny and drawn tiled: its sprite's rectangle spans the window.
    sf::Image black;
    black.create(4, 4, sf::Color::Black);
    if (!save(black, folder + "black.png"))
        return 1;

    Rasterizer raster(pictureWidth, pictureHeight);
    if (!raster.ok() || !raster.loadFont(argv[2]))
        return 1;
    if (!save(drawLabelLogo(raster), folder + "tulvo.png") ||
        !save(drawTitleLogo(raster), folder + "morbeku.png"))
        return 1;

    return writeSong(folder + "demo_song.ogg") ? 0 : 1;
}
