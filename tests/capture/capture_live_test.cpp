// The capture's stills against the live program's window at the same moments of the show.
//
// The live show runs on its measured clock, so a screenshot's moment is known only to a few
// hundredths of a second. The test finds the moment of the live show from the picture itself
// (the first logo's fade-in), then looks at moments where that uncertainty cannot matter
// (logos standing still), checks the fades against the capture's frames just before and after,
// and matches the rising names up to the small vertical shift that the uncertainty makes.

#include "capture_support.hpp"

#include "support/display_fixture.hpp"
#include "support/show_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

const sf::IntRect wholeFrame(0, 0, 1920, 1080);
// The middle of the screen, where both logos have their art.
const sf::IntRect logoArea(660, 390, 600, 300);

sf::Image loadStill(const support::TempFolder& folder, const std::string& name)
{
    sf::Image image;
    image.loadFromFile(folder.file(name));
    return image;
}

// The share of pixels (in %) of the area whose channels leave the range spanned by the two
// frames either side of the moment, by more than `slack`.
double outsideBracket(const sf::Image& live, const sf::Image& before, const sf::Image& after,
                      const sf::IntRect& area, int slack)
{
    long outside = 0;
    for (int y = area.top; y < area.top + area.height; ++y) {
        for (int x = area.left; x < area.left + area.width; ++x) {
            const sf::Color l = live.getPixel(unsigned(x), unsigned(y));
            const sf::Color a = before.getPixel(unsigned(x), unsigned(y));
            const sf::Color b = after.getPixel(unsigned(x), unsigned(y));
            auto out = [slack](int v, int p, int q) {
                return v < std::min(p, q) - slack || v > std::max(p, q) + slack;
            };
            if (out(l.r, a.r, b.r) || out(l.g, a.g, b.g) || out(l.b, a.b, b.b))
                ++outside;
        }
    }
    return 100.0 * double(outside) / (double(area.width) * area.height);
}

// The mean difference between the live picture and the still moved up by `shift` pixels
// (live y = still y - shift), over the band where the names pass.
double differenceAtShift(const sf::Image& live, const sf::Image& still, int shift)
{
    double sum = 0.0;
    long count = 0;
    for (int y = 250; y < 830; y += 2) {
        for (int x = 360; x < 1560; x += 2) {
            const sf::Color l = live.getPixel(unsigned(x), unsigned(y));
            const sf::Color s = still.getPixel(unsigned(x), unsigned(y + shift));
            sum += std::abs(l.r - s.r) + std::abs(l.g - s.g) + std::abs(l.b - s.b);
            ++count;
        }
    }
    return sum / (3.0 * count);
}

struct Shift {
    int pixels = 0;
    double difference = 1e9;
};

Shift bestShift(const sf::Image& live, const sf::Image& still, int range)
{
    Shift best;
    for (int shift = -range; shift <= range; ++shift) {
        const double difference = differenceAtShift(live, still, shift);
        if (difference < best.difference)
            best = Shift{shift, difference};
    }
    return best;
}

using CaptureAgainstLive = support::DisplayFixture<>;

TEST_F(CaptureAgainstLive, StillsShowWhatTheWindowShowsAtTheSameMoments)
{
    support::TempFolder stills;
    const capture::RunResult capture = capture::runTool({
        "--still", "3",    stills.file("3.png"),   // the moment the live show is timed by
        "--still", "5.5",  stills.file("5.5.png"), // first logo, standing
        "--still", "7.8",  stills.file("7.8.png"), // the cross-fade
        "--still", "8.2",  stills.file("8.2.png"),
        "--still", "10.5", stills.file("10.5.png"), // second logo, standing
        "--still", "13.8", stills.file("13.8.png"), // second logo fading out
        "--still", "14.2", stills.file("14.2.png"),
        "--still", "26",   stills.file("26.png"), // names rising
    });
    ASSERT_EQ(capture.status, 0) << capture.err;
    const sf::Image timing = loadStill(stills, "3.png");
    const double timingLevel = capture::meanLevel(timing, logoArea);
    ASSERT_GT(capture::meanLevel(loadStill(stills, "5.5.png"), logoArea), timingLevel + 10.0)
        << "the first logo does not brighten in the middle of the screen: nothing to time the live show by";

    support::ShowRun show(display, folder);
    ASSERT_TRUE(show.start());
    const support::XWindow window = show.waitForWindow(support::windowLimit);
    ASSERT_NE(window, 0u) << show.errorText();
    // The show places its window by the screen's real size: here at the top-left corner. It is
    // mapped a moment before it is moved.
    for (const double until = support::now() + support::windowLimit;
         support::now() < until && display.facts(window).y != 0;)
        support::sleepFor(0.01);
    ASSERT_EQ(display.facts(window).y, 0) << "the show's window is not on the screen";

    // The live show reaches 3 s when its logo is as bright as the capture's at 3 s.
    double showStart = -1.0;
    // A safety net only: the logo brightens 3 s into the show, however long loading took.
    while (show.elapsed() < support::windowLimit && show.running()) {
        const double before = support::now();
        const sf::Image look = display.screenshot(window, logoArea);
        if (look.getSize().x > 0 &&
            capture::meanLevel(look, sf::IntRect(0, 0, logoArea.width, logoArea.height)) >= timingLevel) {
            showStart = before - 3.0;
            break;
        }
        support::sleepFor(0.002);
    }
    ASSERT_GE(showStart, 0.0) << "the live logo never got as bright as the capture's at 3 s";
    std::cout << "live show at 3 s " << (showStart + 3.0 - support::now() + show.elapsed())
              << " s after its start" << std::endl;

    // How late the last look came: on a busy machine the screenshot can finish well after the
    // moment it was meant for, and the names rise 200 pixels a second meanwhile.
    double lastLateness = 0.0;
    auto liveAt = [&](double seconds) {
        support::sleepFor(showStart + seconds - support::now());
        sf::Image look = display.screenshot(window, wholeFrame);
        lastLateness = std::max(0.0, support::now() - (showStart + seconds));
        return look;
    };

    struct Moment {
        double seconds;
        const char* before; // the capture's frame just before, or the one frame for a still picture
        const char* after;  // the capture's frame just after; nullptr when the picture stands still
    };
    const Moment moments[] = {
        {5.5, "5.5.png", nullptr},
        {8.0, "7.8.png", "8.2.png"},
        {10.5, "10.5.png", nullptr},
        {14.0, "13.8.png", "14.2.png"},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.seconds);
        const sf::Image live = liveAt(moment.seconds);
        ASSERT_EQ(live.getSize(), sf::Vector2u(1920, 1080));
        const sf::Image before = loadStill(stills, moment.before);
        if (moment.after == nullptr) {
            const double whole = capture::meanDifference(live, before, wholeFrame);
            const double logo = capture::meanDifference(live, before, logoArea);
            std::cout << moment.seconds << " s: mean difference " << whole << " (whole), " << logo
                      << " (logo)" << std::endl;
            EXPECT_LT(whole, 1.0);
            EXPECT_LT(logo, 1.0);
        } else {
            const sf::Image after = loadStill(stills, moment.after);
            const double spread = capture::meanDifference(before, after, logoArea);
            const double outside = outsideBracket(live, before, after, wholeFrame, 2);
            std::cout << moment.seconds << " s: frames either side differ by " << spread << ", " << outside
                      << " % of live pixels outside them" << std::endl;
            // The fade moves, so the two frames differ; the live one lies between them.
            EXPECT_GT(spread, 3.0);
            EXPECT_LT(outside, 0.5);
        }
    }

    // The names rise 200 pixels a second: a live moment off by t seconds shows them 200 t
    // pixels higher. They must lie where the capture has them, to within a few hundredths of a
    // second, and look the same.
    const sf::Image live = liveAt(26.0);
    ASSERT_EQ(live.getSize(), sf::Vector2u(1920, 1080));
    const sf::Image names = loadStill(stills, "26.png");
    const Shift match = bestShift(live, names, 80);
    std::cout << "names: best shift " << match.pixels << " px, mean difference " << match.difference
              << "; half a spacing away " << differenceAtShift(live, names, match.pixels + 150) << std::endl;
    EXPECT_LT(std::abs(match.pixels), 40.0 + 200.0 * lastLateness)
        << "the live names stand " << match.pixels << " pixels off; the look came " << lastLateness
        << " s late";
    EXPECT_LT(match.difference, 1.0);
    // Half the names' spacing (1.5 s apart) away the pictures differ plainly: the match is
    // a match of names, not of black.
    EXPECT_GT(differenceAtShift(live, names, match.pixels + 150), 5.0 * match.difference + 1.0);
}

} // namespace
