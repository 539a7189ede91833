// The picture the desktop tests show and look for on the screen, where the window's geometry
// as X reports it is not where the compositor shows it (weston's Xwayland):
//   desktop_picture make FOLDER   writes FOLDER/quarters.png, 1920x1080 in four colours, one a
//                                 quarter, and FOLDER/clear.png, one clear pixel
//   desktop_picture find SHOT.png prints where the quarters stand on the screenshot,
//                                 "left top width height", when all four are there whole (each
//                                 a quarter of the picture, nothing over it, nothing cut off) and
//                                 the picture is 16:9; otherwise says what it saw, status 1.
//   desktop_picture frames WINDOW COUNT
//                                 waits until the window has shown COUNT frames after every
//                                 request sent to the display so far was handled (a key
//                                 pressed just before, say); status 1 after two minutes
//                                 without a new frame (the show ended or hangs), a safety net.

#include "frame_watch.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/System/Sleep.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

struct Quarter {
    const char* name;
    sf::Color colour;
};

// Colours that neither weston's desktop (its grey background and dark panel) nor a window
// frame has.
const Quarter quarters[4] = {{"top left", sf::Color(255, 0, 0)},
                             {"top right", sf::Color(0, 255, 0)},
                             {"bottom left", sf::Color(0, 0, 255)},
                             {"bottom right", sf::Color(255, 255, 0)}};

bool near(sf::Color a, sf::Color b)
{
    const auto close = [](int x, int y) { return std::abs(x - y) <= 8; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

bool make(const std::string& folder)
{
    sf::Image picture;
    picture.create(1920, 1080);
    for (unsigned y = 0; y < 1080; ++y)
        for (unsigned x = 0; x < 1920; ++x)
            picture.setPixel(x, y, quarters[(y < 540 ? 0 : 2) + (x < 960 ? 0 : 1)].colour);
    sf::Image clear;
    clear.create(1, 1, sf::Color::Transparent);
    if (!picture.saveToFile(folder + "/quarters.png") || !clear.saveToFile(folder + "/clear.png")) {
        std::cerr << "desktop_picture: cannot write the pictures into " << folder << std::endl;
        return false;
    }
    return true;
}

struct Found {
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1; // one past the last column
    int bottom = -1;
    long count = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

bool find(const std::string& file)
{
    sf::Image shot;
    if (!shot.loadFromFile(file)) {
        std::cerr << "desktop_picture: cannot read " << file << std::endl;
        return false;
    }
    Found found[4];
    for (unsigned y = 0; y < shot.getSize().y; ++y)
        for (unsigned x = 0; x < shot.getSize().x; ++x) {
            const sf::Color pixel = shot.getPixel(x, y);
            for (int q = 0; q < 4; ++q)
                if (near(pixel, quarters[q].colour)) {
                    Found& f = found[q];
                    f.left = std::min(f.left, int(x));
                    f.top = std::min(f.top, int(y));
                    f.right = std::max(f.right, int(x) + 1);
                    f.bottom = std::max(f.bottom, int(y) + 1);
                    ++f.count;
                }
        }
    std::string seen;
    for (int q = 0; q < 4; ++q) {
        const Found& f = found[q];
        seen += std::string(" ") + quarters[q].name + ": ";
        seen += f.count == 0 ? std::string("none")
                             : std::to_string(f.width()) + "x" + std::to_string(f.height()) + "+" +
                                   std::to_string(f.left) + "+" + std::to_string(f.top) + " (" +
                                   std::to_string(f.count) + " pixels)";
        seen += ";";
    }
    const auto fail = [&](const char* why) {
        std::cerr << "the picture is not whole on the screen: " << why << ";" << seen << std::endl;
        return false;
    };
    for (const Found& f : found)
        if (f.count == 0)
            return fail("a quarter is missing");
    const Found& tl = found[0];
    const Found& tr = found[1];
    const Found& bl = found[2];
    const Found& br = found[3];
    // Scaled, the rows and columns where two quarters meet blend; everything else is exact.
    const auto same = [](int a, int b) { return std::abs(a - b) <= 2; };
    if (!same(tl.left, bl.left) || !same(tr.right, br.right) || !same(tl.top, tr.top) ||
        !same(bl.bottom, br.bottom))
        return fail("the quarters' outer edges do not line up");
    if (!same(tl.width(), tr.width()) || !same(bl.width(), br.width()) || !same(tl.height(), bl.height()) ||
        !same(tr.height(), br.height()))
        return fail("the quarters are not of one size");
    for (const Found& f : found)
        if (f.count < long(f.width()) * f.height() * 98 / 100)
            return fail("something covers a quarter");
    const int left = std::min(tl.left, bl.left);
    const int top = std::min(tl.top, tr.top);
    const int width = std::max(tr.right, br.right) - left;
    const int height = std::max(bl.bottom, br.bottom) - top;
    if (std::abs(width * 9 - height * 16) > 16 * 3)
        return fail("the picture is not 16:9");
    std::cout << left << " " << top << " " << width << " " << height << std::endl;
    return true;
}

bool frames(const std::string& window, const std::string& count)
{
    const char* display = std::getenv("DISPLAY");
    const std::size_t wanted = std::strtoul(count.c_str(), nullptr, 10);
    e2e::FrameWatch watch(display != nullptr ? display : "", std::strtoul(window.c_str(), nullptr, 0));
    if (!watch.ready()) {
        std::cerr << "desktop_picture: cannot watch the window " << window << std::endl;
        return false;
    }
    const double mark = watch.mark();
    std::size_t shown = 0;
    sf::Clock sinceLast;
    while (shown < wanted && sinceLast.getElapsedTime() < sf::seconds(120)) {
        sf::sleep(sf::milliseconds(10));
        const std::size_t now = watch.framesAfter(mark);
        if (now != shown)
            sinceLast.restart();
        shown = now;
    }
    if (shown < wanted)
        std::cerr << "the window showed " << shown << " frames, not " << wanted << std::endl;
    return shown >= wanted;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc == 3 ? argv[1] : "";
    if (what == "make")
        return make(argv[2]) ? 0 : 1;
    if (what == "find")
        return find(argv[2]) ? 0 : 1;
    if (argc == 4 && std::string(argv[1]) == "frames")
        return frames(argv[2], argv[3]) ? 0 : 1;
    std::cerr << "usage: desktop_picture make FOLDER | find SHOT.png | frames WINDOW COUNT" << std::endl;
    return 2;
}
