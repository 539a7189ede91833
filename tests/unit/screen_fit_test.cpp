#include "app/screen_fit.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RectangleShape.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Window/Context.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// Readable failures: rectangles and points as numbers.
namespace sf {
template <typename T>
void PrintTo(const Rect<T>& r, std::ostream* out)
{
    *out << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}
template <typename T>
void PrintTo(const Vector2<T>& v, std::ostream* out)
{
    *out << "(" << v.x << ", " << v.y << ")";
}
} // namespace sf

namespace {

struct FitCase {
    const char* name;
    sf::Vector2u window;
    sf::IntRect area;
};

// Window sizes of real screens, and odd ones where the rounding shows.
const FitCase fitCases[] = {
    {"the picture's own size", {1920, 1080}, {0, 0, 1920, 1080}},
    {"twice as big", {3840, 2160}, {0, 0, 3840, 2160}},
    {"2560x1440, 16:9 too", {2560, 1440}, {0, 0, 2560, 1440}},
    {"1366x768, a hair wider than 16:9", {1366, 768}, {0, 0, 1365, 768}},
    {"1280x1024, 5:4: bars above and below", {1280, 1024}, {0, 152, 1280, 720}},
    {"1920x1200, 16:10", {1920, 1200}, {0, 60, 1920, 1080}},
    {"3440x1440, wide: bars left and right", {3440, 1440}, {440, 0, 2560, 1440}},
    {"one column too many", {1921, 1080}, {0, 0, 1920, 1080}},
    {"square, 562.5 rows round up", {1000, 1000}, {0, 218, 1000, 563}},
    {"a single pixel", {1, 1}, {0, 0, 1, 1}},
};

TEST(PictureArea, FitsTheWholePictureCentred)
{
    for (const FitCase& c : fitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pictureArea(c.window), c.area);
    }
    EXPECT_EQ(pictureArea({0, 0}), sf::IntRect(0, 0, 0, 0));
    EXPECT_EQ(pictureArea({0, 1080}), sf::IntRect(0, 0, 0, 0));
}

// The view on a real target: SFML turns its viewport back into exactly those pixels, and a
// picture-sized rectangle drawn through it fills them and nothing else.
TEST(PictureView, DrawsThePictureIntoItsArea)
{
    // Held for the whole test: without a GL resource alive between two targets SFML closes its
    // display connection, and a virtual display that resets when its last client leaves may
    // refuse the next one.
    const sf::Context keepDisplayOpen;
    for (const FitCase& c : fitCases) {
        SCOPED_TRACE(c.name);
        sf::RenderTexture target;
        ASSERT_TRUE(target.create(c.window.x, c.window.y));
        const sf::View view = pictureView(c.window);
        EXPECT_EQ(view.getSize(), sf::Vector2f(1920.f, 1080.f));
        EXPECT_EQ(view.getCenter(), sf::Vector2f(960.f, 540.f));
        EXPECT_EQ(target.getViewport(view), c.area);

        target.setView(view);
        target.clear(sf::Color::Black);
        sf::RectangleShape picture(sf::Vector2f(1920.f, 1080.f));
        picture.setFillColor(sf::Color::White);
        target.draw(picture);
        target.display();
        const sf::Image pixels = target.getTexture().copyToImage();

        // Each corner of the area is lit, and the pixel beyond it on either axis is dark
        // where the window goes on.
        const int right = c.area.left + c.area.width - 1;
        const int bottom = c.area.top + c.area.height - 1;
        const int w = int(c.window.x);
        const int h = int(c.window.y);
        auto at = [&](int x, int y) { return pixels.getPixel(unsigned(x), unsigned(y)); };
        for (const sf::Vector2i corner :
             {sf::Vector2i(c.area.left, c.area.top), sf::Vector2i(right, c.area.top),
              sf::Vector2i(c.area.left, bottom), sf::Vector2i(right, bottom)}) {
            SCOPED_TRACE("corner " + std::to_string(corner.x) + "," + std::to_string(corner.y));
            EXPECT_EQ(at(corner.x, corner.y), sf::Color::White);
            const int outX = corner.x == c.area.left ? corner.x - 1 : corner.x + 1;
            const int outY = corner.y == c.area.top ? corner.y - 1 : corner.y + 1;
            if (outX >= 0 && outX < w) {
                EXPECT_EQ(at(outX, corner.y), sf::Color::Black);
            }
            if (outY >= 0 && outY < h) {
                EXPECT_EQ(at(corner.x, outY), sf::Color::Black);
            }
        }
    }
}

// A window resized back to the picture's size gets the fitted view again: it must be the
// default view, so that such frames are the very frames of a window never resized.
TEST(PictureView, AtThePicturesOwnSizeDrawsAsTheDefaultView)
{
    const sf::Context keepDisplayOpen;
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(1920, 1080));
    const sf::View fitted = pictureView({1920, 1080});
    const sf::View plain = target.getDefaultView();
    EXPECT_EQ(fitted.getViewport(), plain.getViewport());
    const float* a = fitted.getTransform().getMatrix();
    const float* b = plain.getTransform().getMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a[i], b[i]) << "matrix element " << i;

    // Shapes at fractional places and a turned one, where any difference in the arithmetic
    // would move an edge pixel.
    auto draw = [&](const sf::View& view) {
        target.setView(view);
        target.clear(sf::Color::Black);
        sf::RectangleShape bar(sf::Vector2f(333.3f, 77.7f));
        bar.setPosition(100.25f, 200.75f);
        bar.setFillColor(sf::Color(200, 60, 60));
        target.draw(bar);
        bar.setRotation(17.f);
        bar.setPosition(1500.5f, 900.125f);
        bar.setFillColor(sf::Color(60, 200, 60, 128));
        target.draw(bar);
        target.display();
        return target.getTexture().copyToImage();
    };
    const sf::Image throughPlain = draw(plain);
    const sf::Image throughFitted = draw(fitted);
    ASSERT_EQ(throughPlain.getSize(), throughFitted.getSize());
    const std::size_t bytes = std::size_t(1920) * 1080 * 4;
    EXPECT_TRUE(std::equal(throughPlain.getPixelsPtr(), throughPlain.getPixelsPtr() + bytes,
                           throughFitted.getPixelsPtr()));
}

TEST(CentredPosition, CentresAndHoldsTheCornerOnTheScreen)
{
    const struct {
        const char* name;
        sf::Vector2u screen;
        sf::Vector2i corner;
    } cases[] = {
        {"the window's own size", {1920, 1080}, {0, 0}}, {"bigger both ways", {2560, 1440}, {320, 180}},
        {"taller only", {1920, 1200}, {0, 60}},          {"two screens side by side", {3840, 1080}, {960, 0}},
        {"smaller both ways", {1366, 768}, {0, 0}},      {"wider but shorter", {2560, 1024}, {320, 0}},
        {"odd leftover", {1923, 1083}, {1, 1}},          {"no size known", {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centredPosition(c.screen, {1920, 1080}), c.corner);
    }
}

// A desk's monitors as the display lists them, and where a 1920x1080 window goes on it.
TEST(PlacementArea, CentresOnThePrimaryMonitorOrTheWholeScreen)
{
    const sf::IntRect left(0, 0, 1920, 1080);
    const sf::IntRect right(1920, 0, 1920, 1080);
    const sf::IntRect wide(0, 0, 3840, 1080); // Xvfb's own monitor, over its whole screen
    const struct {
        const char* name;
        sf::Vector2u screen;
        std::vector<Monitor> monitors;
        sf::IntRect area;
        sf::Vector2i corner;
    } cases[] = {
        {"no monitors listed: the whole screen", {3840, 1080}, {}, wide, {960, 0}},
        {"two side by side, none primary", {3840, 1080}, {{left, false}, {right, false}}, wide, {960, 0}},
        {"the primary on the left", {3840, 1080}, {{left, true}, {right, false}}, left, {0, 0}},
        {"the primary on the right", {3840, 1080}, {{left, false}, {right, true}}, right, {1920, 0}},
        {"the primary listed first", {3840, 1080}, {{right, true}, {left, false}}, right, {1920, 0}},
        {"beside a monitor over the whole screen",
         {3840, 1080},
         {{wide, false}, {left, false}, {right, true}},
         right,
         {1920, 0}},
        {"one monitor, primary", {1920, 1080}, {{left, true}}, left, {0, 0}},
        {"one monitor, not primary: by the screen",
         {2560, 1440},
         {{{0, 0, 2560, 1440}, false}},
         {0, 0, 2560, 1440},
         {320, 180}},
        {"a larger primary on the right",
         {4480, 1440},
         {{left, false}, {{1920, 0, 2560, 1440}, true}},
         {1920, 0, 2560, 1440},
         {2240, 180}},
        {"a smaller primary: held at its corner",
         {3286, 1080},
         {{left, false}, {{1920, 312, 1366, 768}, true}},
         {1920, 312, 1366, 768},
         {1920, 312}},
        {"one above the other, the primary below",
         {1920, 2160},
         {{left, false}, {{0, 1080, 1920, 1080}, true}},
         {0, 1080, 1920, 1080},
         {0, 1080}},
        {"a primary without a size: the whole screen",
         {3840, 1080},
         {{{1920, 0, 0, 0}, true}, {left, false}},
         wide,
         {960, 0}},
        {"two named primary: the first", {3840, 1080}, {{right, true}, {left, true}}, right, {1920, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sf::IntRect area = placementArea(c.monitors, c.screen);
        EXPECT_EQ(area, c.area);
        EXPECT_EQ(centredPosition(area, {1920, 1080}), c.corner);
    }
}

// A windowed show on desktops as viewers have them: the client area it asks for, given the
// work area of its monitor and the frame the window manager puts around it.
TEST(WindowedClientArea, FitsTheWindowAndItsFrameIntoTheWorkArea)
{
    const FrameExtents none;
    const FrameExtents titled{4, 23, 4, 4}; // a title bar and thin borders, as wine draws them
    const struct {
        const char* name;
        sf::IntRect workArea;
        FrameExtents frame;
        sf::IntRect client;
    } cases[] = {
        {"the picture's size, no frame", {0, 0, 1920, 1080}, none, {0, 0, 1920, 1080}},
        {"a larger screen: unchanged, centred", {0, 0, 2560, 1440}, none, {320, 180, 1920, 1080}},
        {"a larger screen with a frame: the whole window centred",
         {0, 0, 2560, 1440},
         titled,
         {320, 189, 1920, 1080}},
        {"the picture's size with a frame: the largest 16:9 inside",
         {0, 0, 1920, 1080},
         titled,
         {24, 23, 1872, 1053}},
        {"a panel below", {0, 0, 1920, 1058}, none, {24, 2, 1872, 1053}},
        {"1280x720 with a frame", {0, 0, 1280, 720}, titled, {24, 23, 1232, 693}},
        {"portrait 1080x1920", {0, 0, 1080, 1920}, none, {4, 658, 1072, 603}},
        {"the right-hand monitor's work area", {1920, 0, 1920, 1040}, none, {1960, 2, 1840, 1035}},
        {"an area offset by a panel on the left", {48, 0, 2512, 1440}, none, {48 + 296, 180, 1920, 1080}},
        {"nothing fits: the smallest window at the corner", {10, 20, 8, 4}, titled, {14, 43, 16, 9}},
        {"an empty area", {0, 0, 0, 0}, none, {0, 0, 16, 9}},
        {"a frame wider than the area", {0, 0, 100, 100}, {200, 0, 200, 0}, {200, 45, 16, 9}},
        {"an area past int's end: held at the end",
         {2147483000, 0, 2147483647, 1080},
         none,
         {2147483647, 0, 1920, 1080}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowedClientArea(c.workArea, c.frame), c.client);
    }
}

} // namespace
