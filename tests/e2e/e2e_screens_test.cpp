// The show's picture on the screens viewers have, windowed and full screen. The first logo is
// a picture of the test's own, the size of the show's picture, in four plain colours, one per
// quarter: once it stands at full opacity, a screenshot of the whole screen shows where the
// picture's edges are (everything else is black) and where its centre is (where the four
// colours meet).

#include "expect.hpp"
#include "picture.hpp"

#include "support/files.hpp"

#include <SFML/Graphics/Image.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {

using namespace e2e;
using namespace support;

const sf::Color topLeft(200, 60, 60);
const sf::Color topRight(60, 200, 60);
const sf::Color bottomLeft(60, 60, 200);
const sf::Color bottomRight(200, 200, 60);

// A monitor that the test adds to the screen (RandR), beside the server's own over the whole
// screen, which is never primary.
struct MonitorSpec {
    const char* name;
    sf::IntRect area;
    bool primary;
};

struct ScreenCase {
    const char* name;
    unsigned screenWidth;
    unsigned screenHeight;
    bool fullscreen;
    sf::IntRect picture; // where the whole picture lies, in screen pixels (it may reach past the screen)
    sf::Vector2i window; // the window's top-left corner on the screen
    std::vector<MonitorSpec> monitors = {};
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

std::vector<ScreenCase> screenCases()
{
    return {
        // Centred by the screen's real height too, so the whole window is on the screen.
        {"WindowedOn1920x1080", 1920, 1080, false, {0, 0, 1920, 1080}, {0, 0}},
        {"WindowedOn2560x1440", 2560, 1440, false, {320, 180, 1920, 1080}, {320, 180}},
        // A screen smaller than the window: the corner is held at 0.
        {"WindowedOn1366x768", 1366, 768, false, {0, 0, 1920, 1080}, {0, 0}},
        {"FullscreenOn1920x1080", 1920, 1080, true, {0, 0, 1920, 1080}, {0, 0}},
        {"FullscreenOn2560x1440", 2560, 1440, true, {0, 0, 2560, 1440}, {0, 0}},
        {"FullscreenOn3840x2160", 3840, 2160, true, {0, 0, 3840, 2160}, {0, 0}},
        // 1366 x 768 is a hair wider than 16:9: the picture is 1365.3 pixels wide.
        {"FullscreenOn1366x768", 1366, 768, true, {0, 0, 1365, 768}, {0, 0}},
        // 5:4: bars above and below.
        {"FullscreenOn1280x1024", 1280, 1024, true, {0, 152, 1280, 720}, {0, 0}},
        // Two monitors side by side make one wide screen, whose middle is the bezel between
        // them: the window goes in the middle of the primary one, held at its corner where it
        // is smaller than the window, and across the bezel only where none is primary. (SFML
        // 2.5.1 opens a window at y = (screen width - window height) / 2 and, without a window
        // manager, waits until some of it is on the screen: on 3840x1080 it never is, so these
        // screens are lower and narrower.)
        {"WindowedOnTwoMonitorsSideBySideThePrimaryLeft",
         2560,
         1024,
         false,
         {0, 0, 1920, 1080},
         {0, 0},
         {{"left", {0, 0, 1280, 1024}, true}, {"right", {1280, 0, 1280, 1024}, false}}},
        {"WindowedOnTwoMonitorsSideBySideThePrimaryRight",
         2560,
         1024,
         false,
         {1280, 0, 1920, 1080},
         {1280, 0},
         {{"left", {0, 0, 1280, 1024}, false}, {"right", {1280, 0, 1280, 1024}, true}}},
        {"WindowedOnTwoMonitorsSideBySideNonePrimary",
         2560,
         1024,
         false,
         {320, 0, 1920, 1080},
         {320, 0},
         {{"left", {0, 0, 1280, 1024}, false}, {"right", {1280, 0, 1280, 1024}, false}}},
        // One above the other, each of the picture's size.
        {"WindowedOnTwoMonitorsOneAboveTheOtherThePrimaryBelow",
         1920,
         2160,
         false,
         {0, 1080, 1920, 1080},
         {0, 1080},
         {{"top", {0, 0, 1920, 1080}, false}, {"bottom", {0, 1080, 1920, 1080}, true}}},
        {"WindowedOnTwoMonitorsOneAboveTheOtherNonePrimary",
         1920,
         2160,
         false,
         {0, 540, 1920, 1080},
         {0, 540},
         {{"top", {0, 0, 1920, 1080}, false}, {"bottom", {0, 1080, 1920, 1080}, false}}},
    };
}

bool sameColour(const sf::Color& a, const sf::Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

bool isBlack(const sf::Color& c) { return c.r <= 2 && c.g <= 2 && c.b <= 2; }

// The extent of everything that is not black.
sf::IntRect litArea(const sf::Image& shot)
{
    const sf::Vector2u size = shot.getSize();
    int left = int(size.x);
    int top = int(size.y);
    int right = -1;
    int bottom = -1;
    for (unsigned y = 0; y < size.y; ++y)
        for (unsigned x = 0; x < size.x; ++x)
            if (!isBlack(shot.getPixel(x, y))) {
                left = std::min(left, int(x));
                right = std::max(right, int(x));
                top = std::min(top, int(y));
                bottom = std::max(bottom, int(y));
            }
    return right < 0 ? sf::IntRect() : sf::IntRect(left, top, right - left + 1, bottom - top + 1);
}

// The first column, from `from` rightwards on row y, whose pixel has the colour; -1 for none.
int firstColumnOf(const sf::Image& shot, unsigned y, int from, const sf::Color& colour)
{
    for (unsigned x = unsigned(std::max(from, 0)); x < shot.getSize().x; ++x)
        if (sameColour(shot.getPixel(x, y), colour))
            return int(x);
    return -1;
}

int firstRowOf(const sf::Image& shot, unsigned x, int from, const sf::Color& colour)
{
    for (unsigned y = unsigned(std::max(from, 0)); y < shot.getSize().y; ++y)
        if (sameColour(shot.getPixel(x, y), colour))
            return int(y);
    return -1;
}

void writeQuartersShow(const WorkFolder& folder)
{
    sf::Image quarters;
    quarters.create(1920, 1080, topLeft);
    for (unsigned y = 0; y < 1080; ++y)
        for (unsigned x = 0; x < 1920; ++x) {
            if (y < 540 && x >= 960)
                quarters.setPixel(x, y, topRight);
            else if (y >= 540)
                quarters.setPixel(x, y, x < 960 ? bottomLeft : bottomRight);
        }
    ASSERT_TRUE(quarters.saveToFile(folder.file("assets/quarters.png")));
    folder.write("assets/textures.json", R"({ "textures": {
  "black": { "file": "assets/black.png", "repeated": true },
  "tulvo": { "file": "assets/quarters.png" },
  "morbeku": { "file": "assets/quarters.png" }
} })");
}

class Screens : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(Screens, TheWholePictureCentred)
{
    const ScreenCase& c = GetParam();
    VirtualDisplay display(c.screenWidth, c.screenHeight);
    ASSERT_TRUE(display.ready()) << "no virtual display";
    for (const MonitorSpec& monitor : c.monitors)
        ASSERT_TRUE(display.addMonitor(monitor.name, monitor.area, monitor.primary))
            << "the server took no monitor " << monitor.name;
    WorkFolder folder;
    ASSERT_TRUE(folder.ready()) << "no working folder";
    writeQuartersShow(folder);
    folder.write("config.json", c.fullscreen ? R"({ "fullscreen": true })" : R"({ "fullscreen": false })");

    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << "no window: " << run.ending() << "; standard error:\n" << run.errorText();

    // A quarter of the way into the window lies in the picture's top-left quarter, wherever
    // the window is: the picture fills a window of its own size, and a full-screen window's
    // bars lie on the other axis. The logo stands at full opacity from 4 s to 7 s after the
    // first frame; the limit is only a safety net.
    const sf::Vector2u windowSize =
        c.fullscreen ? sf::Vector2u(c.screenWidth, c.screenHeight) : sf::Vector2u(1920, 1080);
    const sf::IntRect probe(int(windowSize.x / 4), int(windowSize.y / 4), 1, 1);
    bool standing = false;
    for (const double until = now() + windowLimit; !standing && now() < until && run.running();
         sleepFor(0.02)) {
        const sf::Image look = display.screenshot(window, probe);
        standing = look.getSize().x == 1 && sameColour(look.getPixel(0, 0), topLeft);
    }
    const sf::Image shot =
        display.screenshot(display.root(), sf::IntRect(0, 0, int(c.screenWidth), int(c.screenHeight)));
    const WindowFacts facts = display.facts(window);

    ASSERT_TRUE(holdEscapeUntilExit(display, run)) << "Escape did not end the show: " << run.ending();
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()), "") << run.errorText();

    if (std::getenv("MORBEKU_E2E_KEEP"))
        shot.saveToFile(folder.path() + "/screen.png");
    ASSERT_TRUE(standing) << "the first logo never stood at full opacity a quarter into the window";
    ASSERT_EQ(shot.getSize(), sf::Vector2u(c.screenWidth, c.screenHeight)) << "no screenshot of the screen";

    // The window: full screen covers the screen; a window is placed as the case says.
    EXPECT_EQ(facts.x, c.window.x);
    EXPECT_EQ(facts.y, c.window.y);
    EXPECT_EQ(facts.width, int(windowSize.x));
    EXPECT_EQ(facts.height, int(windowSize.y));

    // The picture's edges, as far as they are on the screen; black everywhere else.
    const sf::IntRect screen(0, 0, int(c.screenWidth), int(c.screenHeight));
    sf::IntRect visible;
    ASSERT_TRUE(c.picture.intersects(screen, visible));
    const sf::IntRect lit = litArea(shot);
    std::cout << c.name << ": picture at " << lit.left << "," << lit.top << " size " << lit.width << "x"
              << lit.height;
    const int tolerance = 2; // a pixel or two of scaling
    EXPECT_NEAR(lit.left, visible.left, tolerance);
    EXPECT_NEAR(lit.top, visible.top, tolerance);
    EXPECT_NEAR(lit.left + lit.width, visible.left + visible.width, tolerance);
    EXPECT_NEAR(lit.top + lit.height, visible.top + visible.height, tolerance);

    // The picture's centre, where its four quarters meet: found on a row through the top
    // quarters and a column through the left ones.
    const unsigned row = unsigned(lit.top + lit.height / 4);
    const unsigned column = unsigned(lit.left + lit.width / 4);
    const int centreX = firstColumnOf(shot, row, lit.left, topRight);
    const int centreY = firstRowOf(shot, column, lit.top, bottomLeft);
    std::cout << ", centre " << centreX << "," << centreY << std::endl;
    const double expectedX = c.picture.left + c.picture.width / 2.0;
    const double expectedY = c.picture.top + c.picture.height / 2.0;
    EXPECT_NEAR(centreX, expectedX, tolerance)
        << "the quarters do not meet where the picture's centre should be";
    EXPECT_NEAR(centreY, expectedY, tolerance)
        << "the quarters do not meet where the picture's centre should be";
    // Each quarter whole in its place, in its own plain colour.
    const struct {
        double x, y;
        sf::Color colour;
    } quarters[] = {
        {0.25, 0.25, topLeft}, {0.75, 0.25, topRight}, {0.25, 0.75, bottomLeft}, {0.75, 0.75, bottomRight}};
    for (const auto& quarter : quarters) {
        const int x = c.picture.left + int(c.picture.width * quarter.x);
        const int y = c.picture.top + int(c.picture.height * quarter.y);
        if (!screen.contains(x, y))
            continue;
        const sf::Color seen = shot.getPixel(unsigned(x), unsigned(y));
        EXPECT_TRUE(sameColour(seen, quarter.colour))
            << "at " << x << "," << y << ": " << int(seen.r) << "," << int(seen.g) << "," << int(seen.b);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, ::testing::ValuesIn(screenCases()),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
