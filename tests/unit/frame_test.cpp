#include "app/frame.hpp"
#include "registry/music_manager.hpp"
#include "scenes/intro.hpp"
#include "scenes/name_scroller.hpp"
#include "state/show_state.hpp"

#include "support/cerr_capture.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/View.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#ifndef MORBEKU_SHOW_FOLDER
#error "MORBEKU_SHOW_FOLDER must name the show's working folder"
#endif

namespace {

bool allPixels(const sf::RenderTexture& target, sf::Color colour)
{
    const sf::Image image = target.getTexture().copyToImage();
    for (unsigned y = 0; y < image.getSize().y; ++y)
        for (unsigned x = 0; x < image.getSize().x; ++x)
            if (image.getPixel(x, y) != colour)
                return false;
    return true;
}

void resetShow()
{
    resetIntroScene();
    resetNameScrollerScene();
    sceneNumber = sceneIntro;
    running = true;
    fader = ScreenFader();
}

// Scene numbers other than the two scenes run no scene; sceneEnd also ends the show. The frame is
// still cleared to black and overlaid.
TEST(FrameStep, SceneNumbersWithoutAScene)
{
    struct Case {
        std::int32_t scene;
        bool runningAfter;
    };
    const Case cases[] = {{sceneEnd, false}, {3, true}, {-1, true}};
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(8, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << c.scene);
        resetShow();
        sceneNumber = c.scene;
        const unsigned plays = MusicManager::playCalls();
        target.clear(sf::Color(0, 0, 255));
        frameStep(target, 1.0f / 60.0f);
        target.display();
        EXPECT_EQ(running, c.runningAfter);
        EXPECT_EQ(sceneNumber, c.scene);
        // Neither scene ran: no song asked for, no names pushed.
        EXPECT_EQ(MusicManager::playCalls(), plays);
        EXPECT_TRUE(scrollerList.empty());
        EXPECT_TRUE(allPixels(target, sf::Color::Black));
    }
    resetShow();
}

// How many frames of the given time a timer needs until its float sum exceeds the threshold.
int framesToExceed(float threshold, float frameTime)
{
    float sum = 0.0f;
    int frames = 0;
    do {
        sum += frameTime;
        ++frames;
    } while (!(sum > threshold));
    return frames;
}

// Readying the drawing of the show's sprites changes no pixel of a frame, here one where the
// first logo is half faded in over the black.
TEST(ReadySpriteDrawing, LeavesThePictureAsItWas)
{
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(1920, 1080));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(MORBEKU_SHOW_FOLDER);
    resetShow();
    support::CerrCapture lines;
    loadShow();
    std::filesystem::current_path(before);
    ASSERT_EQ(spriteTable.size(), 3u);

    const float frameTime = 1.0f / 60.0f;
    for (int frame = 0; frame < framesToExceed(2.0f, frameTime) + 60; ++frame)
        frameStep(target, frameTime);
    target.display();
    const sf::Image drawn = target.getTexture().copyToImage();
    ASSERT_FALSE(allPixels(target, sf::Color::Black)) << "the first logo should be fading in";

    readySpriteDrawing(target);
    target.display();
    const sf::Image readied = target.getTexture().copyToImage();
    ASSERT_EQ(readied.getSize(), drawn.getSize());
    const std::uint8_t* a = drawn.getPixelsPtr();
    const std::uint8_t* b = readied.getPixelsPtr();
    EXPECT_TRUE(std::equal(a, a + std::size_t{1920} * 1080 * 4, b));
}

// The real start-up in the shipped working folder, then the whole show at exactly 1/60 s a
// frame on a small target that shows the 1920 x 1080 picture scaled down.
TEST(ShowRun, PlaysToItsEndAtSixtyFramesASecond)
{
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(64, 36));
    target.setView(sf::View(sf::FloatRect(0.0f, 0.0f, 1920.0f, 1080.0f)));

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(MORBEKU_SHOW_FOLDER);
    resetShow();
    support::CerrCapture lines;
    loadShow();

    // Each timer drops its overshoot, so each interval is a whole number of frames.
    const float frameTime = 1.0f / 60.0f;
    const int overTwo = framesToExceed(2.0f, frameTime);
    const int overFive = framesToExceed(5.0f, frameTime);
    const int overRelease = framesToExceed(1.5f, frameTime);
    // The intro returns 1 when its fourth interval is over.
    const int handOver = overTwo + 3 * overFive;
    // The 122nd release call starts the end timer, which counts that frame too.
    const int lastFrame = handOver + 122 * overRelease + overFive - 1;
    EXPECT_GE(handOver, 17 * 60);
    EXPECT_LE(handOver, 17 * 60 + 4);
    EXPECT_GE(lastFrame - handOver, 188 * 60);
    EXPECT_LE(lastFrame - handOver, 188 * 60 + 123);

    const unsigned plays = MusicManager::playCalls();
    const int logoShown = overTwo + 4 * 60;             // first logo opaque
    const int namesShown = handOver + 10 * overRelease; // fade done, names on screen
    int frame = 0;
    int handedOverAt = 0;
    while (running && frame < lastFrame + 600) {
        frameStep(target, frameTime);
        target.display();
        ++frame;
        if (handedOverAt == 0 && sceneNumber == sceneNameScroller)
            handedOverAt = frame;
        if (frame == logoShown) {
            EXPECT_FALSE(allPixels(target, sf::Color::Black)) << "the first logo should show";
        }
        if (frame == handOver) {
            EXPECT_TRUE(allPixels(target, sf::Color::Black)) << "the hand-over frame draws nothing";
        }
        if (frame == handOver + 1) {
            EXPECT_TRUE(allPixels(target, sf::Color::Black)) << "the scroller starts in black";
            EXPECT_EQ(fader.direction, fadeOutOfBlack);
            // The fader advances before the scene: the fade that the scroller's first frame
            // starts is drawn whole on that frame, and moves from the next one on.
            EXPECT_EQ(fader.alpha, 1.0f) << "the overlay on the scroller's first frame";
            EXPECT_EQ(fader.speed, 0.5f);
        }
        if (frame == handOver + 2) {
            const float once = 1.0f - 0.5f * frameTime;
            EXPECT_EQ(fader.alpha, once) << "the overlay on the scroller's second frame";
        }
        if (frame == namesShown) {
            EXPECT_FALSE(allPixels(target, sf::Color::Black)) << "names should show";
        }
    }
    const std::string linesWritten = lines.text();
    std::filesystem::current_path(before);

    EXPECT_EQ(handedOverAt, handOver);
    EXPECT_EQ(frame, lastFrame);
    EXPECT_FALSE(running);
    EXPECT_EQ(sceneNumber, sceneNameScroller);
    EXPECT_EQ(MusicManager::playCalls() - plays, 1u);
    // The shipped content holds every key the show asks for: no line at all.
    EXPECT_EQ(linesWritten, "");
    resetShow();
}

} // namespace
