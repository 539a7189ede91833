// The picture of the real show against its timeline. The clock of the timeline starts at the
// first frame, which the test cannot see directly; it finds it from the moment the first logo
// begins to show (2 s into the show), and from then on takes screenshots at chosen moments and
// compares them with the logo pictures composited over black at the opacity that the timeline
// gives for that moment, and with the rows of white text that the name scroller draws.

#include "expect.hpp"
#include "picture.hpp"

#include "support/display_fixture.hpp"
#include "support/files.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

using namespace e2e;
using namespace support;

using Picture = DisplayFixture<>;

// Opacities of the two logos at t seconds after the first frame.
double firstLogo(double t)
{
    if (t < 2.0)
        return 0.0;
    if (t < 4.0)
        return (t - 2.0) / 2.0;
    if (t < 7.0)
        return 1.0;
    if (t < 9.0)
        return 1.0 - (t - 7.0) / 2.0;
    return 0.0;
}

double secondLogo(double t)
{
    if (t < 7.0)
        return 0.0;
    if (t < 9.0)
        return (t - 7.0) / 2.0;
    if (t < 12.0)
        return 1.0;
    if (t < 14.0)
        return 1.0 - (t - 12.0) / 2.0;
    return 0.0;
}

// The range an opacity takes within the margin around t: the margin covers the age of the
// frame shown and the frames that each step change may come late, counted in the show's own
// frames, and how far off the moments of the first frame and of the look may be, as the test
// measured them (see margin below).
void expectedRange(double (*curve)(double), double t, double margin, double& low, double& high)
{
    low = 1.0;
    high = 0.0;
    for (int i = -20; i <= 20; ++i) {
        const double value = curve(t + margin * i / 20.0);
        low = std::min(low, value);
        high = std::max(high, value);
    }
}

bool loadShippedLogo(const std::string& key, sf::Image& picture)
{
    std::string properties;
    const std::string file = shippedSpriteFile(key, properties);
    // The test composites the whole picture at (0, 0): the sprite must be the bare texture.
    const nlohmann::json sprite = nlohmann::json::parse(properties.empty() ? "null" : properties);
    if (file.empty() || !sprite.is_object() || sprite.size() != 1)
        return false;
    return picture.loadFromFile(file);
}

struct Shot {
    sf::Image picture;
    double t = 0;     // seconds after the first frame
    double error = 0; // how far off t may be, as the taking of the picture measured it
};

TEST_F(Picture, FollowsTheTimeline)
{
    sf::Image first;
    sf::Image second;
    ASSERT_TRUE(loadShippedLogo("tulvo", first)) << "the shipped first logo is not a bare 1920x1080 sprite";
    ASSERT_TRUE(loadShippedLogo("morbeku", second)) << "the shipped second logo is not a bare sprite";
    LogoModel logos;
    ASSERT_TRUE(logos.load(first, second)) << "the logos are not 1920x1080 or the first is empty";

    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << run.ending() << "\n" << run.errorText();
    const double seen = now();
    const sf::IntRect whole(0, 0, 1920, 1080);
    const FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());
    // The longest interval between two of the show's frames so far, in seconds. A picture on
    // the screen is up to one such interval old, it shows the show's clock as it was when its
    // drawing began, up to another one before, and every timed step of the show comes up to
    // one frame late; on a slow machine all of them grow with its frames.
    const auto longestFrame = [&] {
        const std::vector<double> frames = watch.frames();
        if (frames.size() < firstShowFrame + 2)
            return 1.0 / 60.0;
        // The first ones may be from before loading, which the show's clock does not count.
        return longestIntervals(std::vector<double>(frames.begin() + firstShowFrame, frames.end()), 1) /
               1000.0;
    };

    // Before the first logo: black.
    sleepFor(seen + 0.8 - now());
    const double earlyAt = now();
    const sf::Image early = display.screenshot(window, whole);
    ASSERT_EQ(early.getSize(), sf::Vector2u(1920, 1080)) << "no screenshot of the whole window";

    // The first logo's fade-in: the probe's brightest value passes the threshold when the
    // opacity passes threshold / peak, which is 2 s plus that share of the 2 s fade. The
    // frame that passed it reached the window after the last look that saw it dark began and
    // before the first look that saw it bright ended: its moment is taken as the middle of
    // that span, and half the span is how far off that may be, as this run measured it.
    const int threshold = 8;
    const sf::IntRect probe = logos.firstLogoProbe();
    double onset = -1;
    double onsetError = 0;
    double darkSince = earlyAt; // when the last look that saw the probe dark began
    for (const double until = now() + windowLimit; onset < 0 && now() < until && run.running();) {
        const double lookBegan = now();
        const bool bright = brightest(display.screenshot(window, probe)) > threshold;
        const double lookEnded = now();
        if (bright) {
            onset = (darkSince + lookEnded) / 2.0;
            onsetError = (lookEnded - darkSince) / 2.0;
        } else {
            darkSince = lookBegan;
            sleepFor(0.01);
        }
    }
    ASSERT_GT(onset, 0) << "the first logo never showed; standard error:\n" << run.errorText();
    const double start = onset - 2.0 - 2.0 * threshold / logos.probePeak();
    std::cout << "first frame " << (start - seen) << " s after the window was seen, found to within "
              << onsetError << " s" << std::endl;

    EXPECT_LT(earlyAt, onset - onsetError - 0.3);
    EXPECT_LE(brightest(early), 2) << "not black before the first logo";

    // A screenshot shows the window at some moment while it is taken: its time is the middle
    // of the taking, to within half of it.
    auto shotAt = [&](double t) {
        sleepFor(start + t - now());
        Shot shot;
        const double began = now();
        shot.picture = display.screenshot(window, whole);
        const double ended = now();
        shot.t = (began + ended) / 2.0 - start;
        shot.error = (ended - began) / 2.0;
        EXPECT_EQ(shot.picture.getSize(), sf::Vector2u(1920, 1080)) << "no screenshot at " << t << " s";
        return shot;
    };

    struct LogoMoment {
        const char* what;
        double t;
    };
    const LogoMoment moments[] = {
        {"the first logo after its fade-in", 5.5},
        {"half way through the cross-fade", 8.0},
        {"the second logo alone", 10.5},
        {"the second logo fading out", 13.0},
    };
    for (const LogoMoment& moment : moments) {
        const Shot shot = shotAt(moment.t);
        SCOPED_TRACE(std::string(moment.what) + " at " + std::to_string(shot.t) + " s");
        const LogoModel::Fit fit = logos.fit(shot.picture);
        std::cout << "at " << shot.t << " s: first logo " << fit.first << ", second " << fit.second
                  << ", mean error " << fit.meanError << std::endl;
        if (std::getenv("MORBEKU_E2E_KEEP"))
            shot.picture.saveToFile(folder.path() + "/shot-" + std::to_string(int(moment.t * 10)) + ".png");
        // The finding of the first frame and the moment of this look, as measured, the shown
        // frame's age and its drawing, the onset's frame, and up to three steps taken late.
        const double margin = onsetError + shot.error + 6 * longestFrame();
        std::cout << "  within " << margin << " s" << std::endl;
        double low = 0;
        double high = 0;
        expectedRange(firstLogo, shot.t, margin, low, high);
        EXPECT_GE(fit.first, low - 0.02);
        EXPECT_LE(fit.first, high + 0.02);
        expectedRange(secondLogo, shot.t, margin, low, high);
        EXPECT_GE(fit.second, low - 0.02);
        EXPECT_LE(fit.second, high + 0.02);
        // The picture is the logos over black and nothing else.
        EXPECT_LT(fit.meanError, 2.0);
    }

    for (const double t : {15.5, 17.6}) {
        const Shot shot = shotAt(t);
        EXPECT_LE(brightest(shot.picture), 2) << "not black at " << shot.t << " s";
    }

    // The scroller starts at 17 s; the first name is released 1.5 s later and every 1.5 s
    // another, each rising from y = 1080 at 200 px/s. At 21 s two names show, at 22.5 s three
    // (the third is released at 21.5 s and up to five steps late).
    const Shot names1 = shotAt(21.0);
    const Shot names2 = shotAt(22.5);
    const double frame = longestFrame();
    // Where a name is: the four steps of the intro and its release may each come a frame
    // late, and the picture shown is up to two frames old (lower on the screen); the first
    // frame's time may be found up to a frame late (higher on the screen); and the first
    // frame's and the look's moments are off by up to what was measured, either way.
    const double late = 7 * frame;
    const double found = onsetError + names1.error;
    std::cout << "longest frame " << frame * 1000.0 << " ms" << std::endl;
    const std::vector<TextBand> bands1 = textBands(names1.picture, 128, 8);
    const std::vector<TextBand> bands2 = textBands(names2.picture, 128, 8);
    for (const auto* bands : {&bands1, &bands2})
        for (const TextBand& band : *bands)
            std::cout << "name rows " << band.top << "-" << band.bottom << ", columns " << band.left << "-"
                      << band.right << ", peak " << band.peak << std::endl;
    if (std::getenv("MORBEKU_E2E_KEEP")) {
        names1.picture.saveToFile(folder.path() + "/shot-210.png");
        names2.picture.saveToFile(folder.path() + "/shot-220.png");
    }
    ASSERT_EQ(bands1.size(), 2u) << "at " << names1.t << " s";
    ASSERT_EQ(bands2.size(), 3u) << "at " << names2.t << " s";

    // The first name's top edge: its text position plus the glyphs' offset below it, which
    // lies within the character size of 64.
    const double firstY = 1080.0 - 200.0 * (names1.t - 18.5);
    EXPECT_GT(bands1[0].top, firstY - 30 - 200.0 * (frame + found));
    EXPECT_LT(bands1[0].top, firstY + 70 + 200.0 * (late + found));
    // Each release may come up to a frame late, which spreads two names by its rise.
    EXPECT_GT(bands1[1].top - bands1[0].top, 300 - 30) << "names not 1.5 s apart";
    EXPECT_LT(bands1[1].top - bands1[0].top, 300 + 30 + 200.0 * frame) << "names not 1.5 s apart";
    // Either picture may be up to two frames old, and each look's moment is off by up to what
    // was measured.
    const double rise = 16 + 200.0 * (2 * frame + names1.error + names2.error);
    EXPECT_NEAR(bands1[0].top - bands2[0].top, 200.0 * (names2.t - names1.t), rise)
        << "the first name did not rise at 200 px/s";
    EXPECT_NEAR(bands1[1].top - bands2[1].top, 200.0 * (names2.t - names1.t), rise)
        << "the second name did not rise at 200 px/s";

    for (const std::vector<TextBand>* bands : {&bands1, &bands2}) {
        for (const TextBand& band : *bands) {
            if (band.bottom >= 1079)
                continue; // cut by the bottom edge
            EXPECT_NEAR(band.centreX(), 960.0, 10.0) << "a name at y " << band.top << " is off centre";
            // White text, the fade from black long over.
            EXPECT_GE(band.peak, 250);
        }
    }

    display.sendCloseRequest(window);
    ASSERT_TRUE(run.waitForExit(exitLimit)) << run.ending();
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()), "") << run.errorText();
}

} // namespace
