// The capture's stills against the live program's window at the same moments of the show.
//
// The live show runs on its measured clock, so a screenshot's moment is known only to a few
// hundredths of a second. The test finds the moment of the live show from the picture itself
// (the first logo's fade-in) and measures how well it knows it, then looks at moments where
// that uncertainty cannot matter (logos standing still), finds each fade's live look between
// two neighbouring frames of the capture within the window its measurements leave, and matches
// the rising names up to the small vertical shift that the uncertainty makes.

#include "capture_support.hpp"

#include "support/display_fixture.hpp"
#include "support/show_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

namespace {

const sf::IntRect wholeFrame(0, 0, 1920, 1080);
// The middle of the screen, where both logos have their art.
const sf::IntRect logoArea(660, 390, 600, 300);

// A still the capture wrote, whole, or a failure that says which is missing.
::testing::AssertionResult loadStill(const support::TempFolder& folder, const std::string& name,
                                     sf::Image& image)
{
    if (!image.loadFromFile(folder.file(name)))
        return ::testing::AssertionFailure() << "the capture wrote no still " << folder.file(name);
    if (image.getSize() != sf::Vector2u(1920, 1080))
        return ::testing::AssertionFailure()
               << name << " is " << image.getSize().x << " x " << image.getSize().y;
    return ::testing::AssertionSuccess();
}

// The moment of a frame of the show, as the capture tool takes it.
std::string frameMoment(long frame)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frame) / 60.0);
    return text;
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
        "--still", "3", stills.file("3.png"),       // the moment the live show is timed by
        "--still", "5.5", stills.file("5.5.png"),   // first logo, standing
        "--still", "10.5", stills.file("10.5.png"), // second logo, standing
        "--still", "26", stills.file("26.png"),     // names rising
    });
    ASSERT_EQ(capture.status, 0) << capture.err;
    sf::Image timing, firstLogo;
    ASSERT_TRUE(loadStill(stills, "3.png", timing));
    ASSERT_TRUE(loadStill(stills, "5.5.png", firstLogo));
    const double timingLevel = capture::meanLevel(timing, logoArea);
    ASSERT_GT(capture::meanLevel(firstLogo, logoArea), timingLevel + 10.0)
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

    // The live show reaches 3 s when its logo is as bright as the capture's at 3 s: between
    // the start of the look before and the end of the one that saw it. The start is taken at
    // the start of that look, so the live show's moments are known to within the time from the
    // look before to it (it may have started earlier) and the look's own time (or later).
    double showStart = -1.0;
    double earlier = 0.0; // how much earlier the show may have started
    double later = 0.0;   // how much later
    double lookBefore = -1.0;
    // A safety net only: the logo brightens 3 s into the show, however long loading took.
    while (show.elapsed() < support::windowLimit && show.running()) {
        const double before = support::now();
        const sf::Image look = display.screenshot(window, logoArea);
        if (look.getSize().x > 0 &&
            capture::meanLevel(look, sf::IntRect(0, 0, logoArea.width, logoArea.height)) >= timingLevel) {
            ASSERT_GE(lookBefore, 0.0)
                << "the first look saw the logo as bright as at 3 s: the start is unknown";
            showStart = before - 3.0;
            earlier = before - lookBefore;
            later = support::now() - before;
            break;
        }
        lookBefore = before;
        support::sleepFor(0.002);
    }
    ASSERT_GE(showStart, 0.0) << "the live logo never got as bright as the capture's at 3 s";
    std::cout << "live show at 3 s " << (showStart + 3.0 - support::now() + show.elapsed())
              << " s after its start, known to -" << earlier << " s / +" << later << " s" << std::endl;

    // How late the last look came: on a busy machine the screenshot can finish well after the
    // moment it was meant for, and the picture moves on meanwhile.
    double lastLateness = 0.0;
    auto liveAt = [&](double seconds) {
        support::sleepFor(showStart + seconds - support::now());
        sf::Image look = display.screenshot(window, wholeFrame);
        lastLateness = std::max(0.0, support::now() - (showStart + seconds));
        return look;
    };

    // The logos standing still: the live picture is the capture's. In a fade, the live look
    // shows a moment between two of the capture's frames, somewhere in the window that this
    // run's measurements leave: 0.2 s either side for the show's own frame pacing and the
    // screen's latency, how well its start is known, and how late the look came. The window's
    // frames are captured once the live show has been looked at, so that the capture does not
    // slow it down.
    struct Fade {
        double seconds;
        sf::Image live;
        long first, last; // the window's first and last frame
    };
    std::vector<Fade> fades;
    struct Moment {
        double seconds;
        const char* still; // the capture's frame of a still picture; nullptr for a fade
    };
    const Moment moments[] = {{5.5, "5.5.png"}, {8.0, nullptr}, {10.5, "10.5.png"}, {14.0, nullptr}};
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.seconds);
        sf::Image look = liveAt(moment.seconds);
        ASSERT_EQ(look.getSize(), sf::Vector2u(1920, 1080));
        if (moment.still != nullptr) {
            sf::Image still;
            ASSERT_TRUE(loadStill(stills, moment.still, still));
            const double whole = capture::meanDifference(look, still, wholeFrame);
            const double logo = capture::meanDifference(look, still, logoArea);
            std::cout << moment.seconds << " s: mean difference " << whole << " (whole), " << logo
                      << " (logo)" << std::endl;
            EXPECT_LT(whole, 1.0);
            EXPECT_LT(logo, 1.0);
            continue;
        }
        Fade fade;
        fade.seconds = moment.seconds;
        fade.live = std::move(look);
        fade.first = std::max(0L, static_cast<long>(std::floor((moment.seconds - 0.2 - later) * 60.0)));
        fade.last = static_cast<long>(std::ceil((moment.seconds + 0.2 + earlier + lastLateness) * 60.0));
        std::cout << moment.seconds << " s: the look came " << lastLateness
                  << " s late; it shows a moment from " << frameMoment(fade.first) << " s to "
                  << frameMoment(fade.last) << " s" << std::endl;
        fades.push_back(std::move(fade));
    }

    // The names rise 200 pixels a second: a live moment off by t seconds shows them 200 t
    // pixels higher. They must lie where the capture has them, to within a few hundredths of a
    // second, and look the same.
    const sf::Image live = liveAt(26.0);
    ASSERT_EQ(live.getSize(), sf::Vector2u(1920, 1080));
    sf::Image names;
    ASSERT_TRUE(loadStill(stills, "26.png", names));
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

    std::vector<std::string> windowArgs;
    for (const Fade& fade : fades) {
        for (long frame = fade.first; frame <= fade.last; ++frame)
            windowArgs.insert(windowArgs.end(), {"--still", frameMoment(frame),
                                                 stills.file("frame-" + std::to_string(frame) + ".png")});
    }
    const capture::RunResult windowFrames = capture::runTool(windowArgs);
    ASSERT_EQ(windowFrames.status, 0) << windowFrames.err;
    for (const Fade& fade : fades) {
        SCOPED_TRACE(fade.seconds);
        // The pair of neighbouring frames that holds the live look best.
        sf::Image previous, current, first;
        ASSERT_TRUE(loadStill(stills, "frame-" + std::to_string(fade.first) + ".png", previous));
        first = previous;
        double fewest = 100.0;
        long best = -1;
        for (long frame = fade.first + 1; frame <= fade.last; ++frame) {
            ASSERT_TRUE(loadStill(stills, "frame-" + std::to_string(frame) + ".png", current));
            const double outside = outsideBracket(fade.live, previous, current, wholeFrame, 2);
            if (outside < fewest) {
                fewest = outside;
                best = frame - 1;
            }
            previous = current;
        }
        const double spread = capture::meanDifference(first, current, logoArea);
        std::cout << fade.seconds << " s: the window's ends differ by " << spread
                  << "; the live look lies best between " << frameMoment(best) << " s and "
                  << frameMoment(best + 1) << " s, " << fewest << " % of its pixels outside them"
                  << std::endl;
        // The fade moves across the window; the live look is one of its moments.
        EXPECT_GT(spread, 3.0);
        EXPECT_LT(fewest, 0.5);
    }
}

} // namespace
