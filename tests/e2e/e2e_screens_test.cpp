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
        // A screen smaller than the window: the largest 16:9 window that fits, centred.
        {"WindowedOn1366x768", 1366, 768, false, {3, 1, 1360, 765}, {3, 1}},
        {"FullscreenOn1920x1080", 1920, 1080, true, {0, 0, 1920, 1080}, {0, 0}},
        {"FullscreenOn2560x1440", 2560, 1440, true, {0, 0, 2560, 1440}, {0, 0}},
        {"FullscreenOn3840x2160", 3840, 2160, true, {0, 0, 3840, 2160}, {0, 0}},
        // 1366 x 768 is a hair wider than 16:9: the picture is 1365.3 pixels wide.
        {"FullscreenOn1366x768", 1366, 768, true, {0, 0, 1365, 768}, {0, 0}},
        // 5:4: bars above and below.
        {"FullscreenOn1280x1024", 1280, 1024, true, {0, 152, 1280, 720}, {0, 0}},
        // Two monitors side by side make one wide screen, whose middle is the bezel between
        // them: the window goes in the middle of the primary one, fitted to it where it is
        // smaller than the window, and on the first one the display lists where none is
        // primary, never across the bezel.
        {"WindowedOnTwoMonitorsSideBySideThePrimaryLeft",
         2560,
         1024,
         false,
         {0, 152, 1280, 720},
         {0, 152},
         {{"left", {0, 0, 1280, 1024}, true}, {"right", {1280, 0, 1280, 1024}, false}}},
        {"WindowedOnTwoMonitorsSideBySideThePrimaryRight",
         2560,
         1024,
         false,
         {1280, 152, 1280, 720},
         {1280, 152},
         {{"left", {0, 0, 1280, 1024}, false}, {"right", {1280, 0, 1280, 1024}, true}}},
        {"WindowedOnTwoMonitorsSideBySideNonePrimary",
         2560,
         1024,
         false,
         {0, 152, 1280, 720},
         {0, 152},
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
         {0, 0, 1920, 1080},
         {0, 0},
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

sf::Image quartersPicture()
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
    return quarters;
}

void writeQuartersShow(const WorkFolder& folder)
{
    ASSERT_TRUE(quartersPicture().saveToFile(folder.file("assets/quarters.png")));
    folder.write("assets/textures.json", R"({ "textures": {
  "black": { "file": "assets/black.png", "repeated": true },
  "tulvo": { "file": "assets/quarters.png" },
  "morbeku": { "file": "assets/quarters.png" }
} })");
}

// The picture's edges in the shot, as far as they are in it, black everywhere else; its
// centre where its four quarters meet; and each quarter in its own plain colour. The shot
// starts at the picture's coordinates' origin (the screen's or the window's).
void expectPicture(const sf::Image& shot, const sf::IntRect& picture, const std::string& name)
{
    const sf::IntRect screen(0, 0, int(shot.getSize().x), int(shot.getSize().y));
    sf::IntRect visible;
    ASSERT_TRUE(picture.intersects(screen, visible));
    const sf::IntRect lit = litArea(shot);
    std::cout << name << ": picture at " << lit.left << "," << lit.top << " size " << lit.width << "x"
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
    const double expectedX = picture.left + picture.width / 2.0;
    const double expectedY = picture.top + picture.height / 2.0;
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
        const int x = picture.left + int(picture.width * quarter.x);
        const int y = picture.top + int(picture.height * quarter.y);
        if (!screen.contains(x, y))
            continue;
        const sf::Color seen = shot.getPixel(unsigned(x), unsigned(y));
        EXPECT_TRUE(sameColour(seen, quarter.colour))
            << "at " << x << "," << y << ": " << int(seen.r) << "," << int(seen.g) << "," << int(seen.b);
    }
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
    // A window is the picture's size, fitted to the monitor where that is smaller.
    const sf::Vector2u windowSize = c.fullscreen
                                        ? sf::Vector2u(c.screenWidth, c.screenHeight)
                                        : sf::Vector2u(unsigned(c.picture.width), unsigned(c.picture.height));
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
    const WindowPixelFormat format = display.pixelFormat(window);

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
    // Drawn as SFML's default context settings ask: double-buffered 32-bit colour, and no
    // depth, stencil or multisample buffers (the screen's default visual has depth and stencil).
    EXPECT_TRUE(format.known) << "GLX says nothing of the window's visual";
    EXPECT_TRUE(format.doubleBuffered);
    EXPECT_EQ(format.colourBits, 32);
    EXPECT_EQ(format.depthBits, 0);
    EXPECT_EQ(format.stencilBits, 0);
    EXPECT_EQ(format.sampleBuffers, 0);

    expectPicture(shot, c.picture, c.name);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens, ::testing::ValuesIn(screenCases()),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             return std::string(info.param.name);
                         });

// The window resized under the running show, as a window manager or the viewer does: the
// picture is fitted again, whole, its aspect kept, centred; back at 1920x1080 it is the very
// picture of before, pixel for pixel. Here the quarters are the background and the logos are
// clear, so the picture stands still for the whole intro.
struct ResizeStep {
    const char* name;
    unsigned width;
    unsigned height;
    sf::IntRect picture; // where the whole picture lies, in window pixels
};

TEST(Resized, ThePictureIsFittedAgain)
{
    const ResizeStep steps[] = {
        {"square", 1000, 1000, {0, 218, 1000, 563}},
        {"wide and low", 1920, 600, {426, 0, 1067, 600}},
        {"5:4", 1280, 1024, {0, 152, 1280, 720}},
        {"the picture's own size again", 1920, 1080, {0, 0, 1920, 1080}},
    };
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << "no virtual display";
    WorkFolder folder;
    ASSERT_TRUE(folder.ready()) << "no working folder";
    ASSERT_TRUE(quartersPicture().saveToFile(folder.file("assets/quarters.png")));
    sf::Image clear;
    clear.create(1, 1, sf::Color::Transparent);
    ASSERT_TRUE(clear.saveToFile(folder.file("assets/clear.png")));
    folder.write("assets/textures.json", R"({ "textures": {
  "black": { "file": "assets/quarters.png" },
  "tulvo": { "file": "assets/clear.png" },
  "morbeku": { "file": "assets/clear.png" }
} })");

    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << "no window: " << run.ending() << "; standard error:\n" << run.errorText();
    FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());

    // The picture stands from the first frame of the intro; the limit is only a safety net.
    bool standing = false;
    for (const double until = now() + windowLimit; !standing && now() < until && run.running();
         sleepFor(0.02)) {
        const sf::Image look = display.screenshot(window, sf::IntRect(480, 270, 1, 1));
        standing = look.getSize().x == 1 && sameColour(look.getPixel(0, 0), topLeft);
    }
    ASSERT_TRUE(standing) << "the quarters never showed: " << run.ending();
    const sf::Image before = display.screenshot(window, sf::IntRect(0, 0, 1920, 1080));
    ASSERT_EQ(before.getSize(), sf::Vector2u(1920, 1080)) << "no screenshot of the window";

    for (const ResizeStep& step : steps) {
        SCOPED_TRACE(step.name);
        ChildSetup resize;
        resize.argv = {"xdotool", "windowsize", std::to_string(window), std::to_string(step.width),
                       std::to_string(step.height)};
        resize.environment = Environment::inherited().set("DISPLAY", display.name());
        ChildProcess xdotool;
        ASSERT_TRUE(xdotool.start(resize)) << xdotool.ending();
        ASSERT_TRUE(xdotool.waitForExit(exitLimit)) << xdotool.ending();
        ASSERT_EQ(xdotool.exitStatus(), 0) << xdotool.ending() << ": " << xdotool.errors();
        bool resized = false;
        for (const double until = now() + windowLimit; !resized && now() < until; sleepFor(0.005)) {
            const WindowFacts facts = display.facts(window);
            resized = facts.width == int(step.width) && facts.height == int(step.height);
        }
        ASSERT_TRUE(resized) << "the window was not resized";
        // The show hears of the new size on its next frame: the one it was drawing may still
        // be of the old size, and a grown window reports its new part once; the fourth frame
        // from now is one of the new size.
        const double mark = watch.mark();
        bool drawn = false;
        for (const double until = now() + windowLimit; !drawn && now() < until && run.running();
             sleepFor(0.005))
            drawn = watch.framesAfter(mark) >= 4;
        ASSERT_TRUE(drawn) << "the show drew no frames after the resize: " << run.ending();

        const sf::Image shot =
            display.screenshot(window, sf::IntRect(0, 0, int(step.width), int(step.height)));
        ASSERT_EQ(shot.getSize(), sf::Vector2u(step.width, step.height)) << "no screenshot of the window";
        if (std::getenv("MORBEKU_E2E_KEEP"))
            shot.saveToFile(folder.path() + "/resized-" + std::to_string(step.width) + "x" +
                            std::to_string(step.height) + ".png");
        expectPicture(shot, step.picture, step.name);
        if (step.width == 1920 && step.height == 1080) {
            std::size_t differing = 0;
            for (unsigned y = 0; y < 1080; ++y)
                for (unsigned x = 0; x < 1920; ++x)
                    differing += before.getPixel(x, y) != shot.getPixel(x, y) ? 1 : 0;
            EXPECT_EQ(differing, 0u) << "pixels that differ from the picture before any resize";
        }
    }

    ASSERT_TRUE(holdEscapeUntilExit(display, run)) << "Escape did not end the show: " << run.ending();
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()), "") << run.errorText();
}

} // namespace
