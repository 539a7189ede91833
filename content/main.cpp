// morbeku-content, the content generator: a program of its own, which the build runs to make
// the show's generated content (the black backdrop, the two intro logos and the song) and the
// show's icon. Of the show it uses only the picture's size.
// Usage: morbeku-content <output folder> <font file>
//        morbeku-content --icons <output folder> <font file>
// The icons: morbeku-N.png at each size the desktop's icon theme takes (N = 16 ... 256),
// morbeku.ico with all of them for the Windows exe, and window_icon.cpp, the sizes that the
// show's window offers the desktop, as data the show is built with.
// Everything is drawn and synthesized on the CPU, so the build needs no display.

#include "content/icon_files.hpp"
#include "content/logos.hpp"
#include "content/raster.hpp"
#include "content/song.hpp"
#include "state/picture.hpp"

#include <SFML/Graphics/Image.hpp>

#include <iostream>
#include <string>
#include <vector>

namespace {

bool save(const sf::Image& image, const std::string& file)
{
    if (image.saveToFile(file))
        return true;
    std::cerr << "morbeku-content: Unable to write " << file << "." << std::endl;
    return false;
}

// Each size is drawn at its size, from the same layout, rather than scaled down from a big one.
const unsigned iconSizes[] = {16, 32, 48, 64, 128, 256};
// The window's sizes: the small ones a title bar, a task bar and a switcher show. The largest
// ones are the desktop entry's.
const unsigned windowIconLargest = 128;

int writeIcons(const std::string& folder, const std::string& font)
{
    std::vector<sf::Image> all, window;
    for (unsigned size : iconSizes) {
        Rasterizer raster(static_cast<int>(size), static_cast<int>(size));
        if (!raster.ok() || !raster.loadFont(font))
            return 1;
        all.push_back(drawIcon(raster));
        if (!save(all.back(), folder + "morbeku-" + std::to_string(size) + ".png"))
            return 1;
        if (size <= windowIconLargest)
            window.push_back(all.back());
    }
    if (!writeIco(all, folder + "morbeku.ico") || !writeIconSource(window, folder + "window_icon.cpp"))
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--icons")
        return writeIcons(std::string(argv[2]) + "/", argv[3]);
    if (argc != 3) {
        std::cerr << "usage: morbeku-content <output folder> <font file>" << std::endl;
        std::cerr << "       morbeku-content --icons <output folder> <font file>" << std::endl;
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
