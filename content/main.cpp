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

#include "capture/png_encode.hpp"

#include <SFML/Graphics/Image.hpp>

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

// Each file is written whole under a temporary name and then renamed, so that no cut file ever
// stands under its name.
bool save(const sf::Image& image, const std::string& file)
{
    std::string error;
    if (writePng(image.getPixelsPtr(), image.getSize().x, image.getSize().y, file, error))
        return true;
    std::cerr << "morbeku-content: " << error << "." << std::endl;
    return false;
}

// The build takes the content as made when its files are there: after a failure none of them
// may be, whole or not, so that the next build makes them all again.
int failed(const std::vector<std::string>& files)
{
    for (const std::string& file : files)
        ::unlink(file.c_str());
    return 1;
}

// Each size is drawn at its size, from the same layout, rather than scaled down from a big one.
const unsigned iconSizes[] = {16, 32, 48, 64, 128, 256};
// The window's sizes: the small ones a title bar, a task bar and a switcher show. The largest
// ones are the desktop entry's.
const unsigned windowIconLargest = 128;

int writeIcons(const std::string& folder, const std::string& font)
{
    std::vector<std::string> files;
    for (unsigned size : iconSizes)
        files.push_back(folder + "morbeku-" + std::to_string(size) + ".png");
    files.push_back(folder + "morbeku.ico");
    files.push_back(folder + "window_icon.cpp");

    std::vector<sf::Image> all, window;
    for (std::size_t i = 0; i < std::size(iconSizes); ++i) {
        const unsigned size = iconSizes[i];
        Rasterizer raster(static_cast<int>(size), static_cast<int>(size));
        if (!raster.ok() || !raster.loadFont(font))
            return failed(files);
        all.push_back(drawIcon(raster));
        if (!save(all.back(), files[i]))
            return failed(files);
        if (size <= windowIconLargest)
            window.push_back(all.back());
    }
    if (!writeIco(all, folder + "morbeku.ico") || !writeIconSource(window, folder + "window_icon.cpp"))
        return failed(files);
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
    const std::vector<std::string> files = {folder + "black.png", folder + "tulvo.png",
                                            folder + "morbeku.png", folder + "demo_song.ogg"};

    // The backdrop is tiny and drawn tiled: its sprite's rectangle spans the window.
    sf::Image black;
    black.create(4, 4, sf::Color::Black);
    if (!save(black, files[0]))
        return failed(files);

    Rasterizer raster(pictureWidth, pictureHeight);
    if (!raster.ok() || !raster.loadFont(argv[2]))
        return failed(files);
    if (!save(drawLabelLogo(raster), files[1]) || !save(drawTitleLogo(raster), files[2]))
        return failed(files);

    return writeSong(files[3]) ? 0 : failed(files);
}
