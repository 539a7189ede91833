// The show's window carries the show's icon for desktops that do not take it from the desktop
// entry: its _NET_WM_ICON lists each size the window offers, and each size holds the very
// pixels that the content generator drew at that size (build/icons/morbeku-N.png), windowed
// and full screen alike.

#include "support/display_fixture.hpp"
#include "support/show_run.hpp"

#include <SFML/Graphics/Image.hpp>

#include <string>
#include <vector>

namespace {

using namespace support;

const std::string iconFolder = MORBEKU_ICON_FOLDER;
const std::vector<unsigned> windowSizes = {16, 32, 48, 64, 128};

struct IconEntry {
    unsigned width = 0, height = 0;
    std::vector<unsigned long> argb;
};

// The property as the window manager reads it: width, height, width x height ARGB pixels,
// again for each size. Empty where it does not hold whole entries.
std::vector<IconEntry> entries(const std::vector<unsigned long>& items)
{
    std::vector<IconEntry> out;
    for (std::size_t at = 0; at < items.size();) {
        if (items.size() - at < 2)
            return {};
        IconEntry entry;
        entry.width = static_cast<unsigned>(items[at]);
        entry.height = static_cast<unsigned>(items[at + 1]);
        const std::size_t pixels = static_cast<std::size_t>(entry.width) * entry.height;
        if (entry.width == 0 || entry.height == 0 || items.size() - at - 2 < pixels)
            return {};
        entry.argb.assign(items.begin() + static_cast<long>(at + 2),
                          items.begin() + static_cast<long>(at + 2 + pixels));
        out.push_back(entry);
        at += 2 + pixels;
    }
    return out;
}

// The first pixel where the entry differs from the picture, as text; empty where they agree.
std::string firstDifference(const IconEntry& entry, const sf::Image& picture)
{
    for (unsigned y = 0; y < entry.height; ++y) {
        for (unsigned x = 0; x < entry.width; ++x) {
            const sf::Color c = picture.getPixel(x, y);
            const unsigned long expected = static_cast<unsigned long>(c.a) << 24 |
                                           static_cast<unsigned long>(c.r) << 16 |
                                           static_cast<unsigned long>(c.g) << 8 | c.b;
            const unsigned long actual = entry.argb[static_cast<std::size_t>(y) * entry.width + x];
            if (actual != expected)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(actual) + ", not " + std::to_string(expected);
        }
    }
    return "";
}

struct IconCase {
    const char* name;
    bool fullscreen;
};

void PrintTo(const IconCase& c, std::ostream* out) { *out << c.name; }

class WindowIcon : public DisplayFixture<::testing::TestWithParam<IconCase>> {};

TEST_P(WindowIcon, HoldsEverySizeAsTheGeneratorDrewIt)
{
    folder.write("config.json",
                 GetParam().fullscreen ? R"({ "fullscreen": true })" : R"({ "fullscreen": false })");
    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << "no window; " << run.ending() << "\n" << run.errorText();

    // The icon is set just after the window is made, so it may follow the window's mapping
    // by a moment; the limit is the safety net for a hung program only.
    std::vector<unsigned long> items;
    for (const double until = now() + windowLimit; items.empty() && now() < until && run.running();
         sleepFor(0.01))
        items = display.cardinalProperty(window, "_NET_WM_ICON");
    if (items.empty())
        items = display.cardinalProperty(window, "_NET_WM_ICON");
    ASSERT_FALSE(items.empty()) << "the window has no _NET_WM_ICON";

    const std::vector<IconEntry> icon = entries(items);
    ASSERT_FALSE(icon.empty()) << "_NET_WM_ICON's " << items.size() << " items are not whole entries";
    std::vector<unsigned> sizes;
    for (const IconEntry& entry : icon) {
        EXPECT_EQ(entry.width, entry.height) << "an entry of " << entry.width << " x " << entry.height;
        sizes.push_back(entry.width);
    }
    EXPECT_EQ(sizes, windowSizes);
    for (const IconEntry& entry : icon) {
        SCOPED_TRACE(std::to_string(entry.width) + " x " + std::to_string(entry.height));
        sf::Image picture;
        const std::string file = iconFolder + "/morbeku-" + std::to_string(entry.width) + ".png";
        ASSERT_TRUE(picture.loadFromFile(file)) << file;
        ASSERT_EQ(picture.getSize(), sf::Vector2u(entry.width, entry.height));
        EXPECT_EQ(firstDifference(entry, picture), "");
    }

    EXPECT_TRUE(holdEscapeUntilExit(display, run)) << "the show did not end on Escape";
    expectCleanExit(run);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowIcon,
                         ::testing::Values(IconCase{"Windowed", false}, IconCase{"Fullscreen", true}),
                         [](const ::testing::TestParamInfo<IconCase>& info) { return info.param.name; });

} // namespace
