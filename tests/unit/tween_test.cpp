/*
 * Drives Tween by hand, with setup, play and update calls in chosen orders, and compares its
 * public fields after the steps. Time passes only through the argument of update, so no clock is
 * involved and each run gives the same numbers. Most cases are rows in a table of lifecycles,
 * replayed by one loop; the tests before it cover a tween without setup, a repeated setup and
 * updates while not playing. Running values are compared with a small tolerance, resting values
 * bit for bit.
 */
#include "tween/tween.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Comparing bits is stricter than ==: 0.0f and -0.0f are equal as floats but differ here, and a
// NaN matches itself. The bytes are copied with memcpy because reading a float through an integer
// pointer is undefined in C++.
std::uint32_t bitsOf(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Every field, bit for bit.
void expectSameFields(const Tween& a, const Tween& b)
{
    // A field added to Tween needs a line here too, or a change to it goes unnoticed.
    EXPECT_EQ(a.easing, b.easing);
    EXPECT_EQ(bitsOf(a.elapsed), bitsOf(b.elapsed));
    EXPECT_EQ(bitsOf(a.start), bitsOf(b.start));
    EXPECT_EQ(bitsOf(a.end), bitsOf(b.end));
    EXPECT_EQ(bitsOf(a.change), bitsOf(b.change));
    EXPECT_EQ(bitsOf(a.duration), bitsOf(b.duration));
    EXPECT_EQ(a.playing, b.playing);
    EXPECT_EQ(bitsOf(a.value), bitsOf(b.value));
    EXPECT_EQ(bitsOf(a.delay), bitsOf(b.delay));
}

// A tween that was never set up stands still at 0; played, it has nothing to run through and
// finishes on its first frame, at 0.
TEST(Tween, NeverSetUpFinishesAtZeroOnItsFirstFrame)
{
    Tween tween;
    // Not playing, so this frame must leave elapsed at 0. After play, the same frame counts.
    tween.update(0.25f);
    EXPECT_FALSE(tween.playing);
    EXPECT_EQ(bitsOf(tween.value), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(tween.elapsed), bitsOf(0.0f));

    tween.play();
    tween.update(0.25f);
    EXPECT_FALSE(tween.playing);
    EXPECT_EQ(bitsOf(tween.value), bitsOf(0.0f));
    // The finishing frame is added in full: elapsed is not cut back to the duration.
    EXPECT_EQ(tween.elapsed, 0.25f);
    EXPECT_EQ(tween.delay, 0.0f);
}

// Setup can be called at any time, and whoever calls it on a running tween gets one that goes on
// running from the new start.
TEST(Tween, SetupRewindsAndKeepsThePlayingState)
{
    for (bool playing : {false, true}) {
        Tween tween;
        tween.setup(4.0f, 9.0f, 3.0f, 0.0f, EasingType::Linear);
        tween.playing = playing;
        // Gives the second setup something to rewind: in the playing round elapsed is now 1.5 and
        // the value 4 + 5 * 1.5 / 3 = 6.5. In the other round nothing moves.
        tween.update(1.5f);
        tween.setup(1.0f, 0.0f, 2.0f, 0.75f, EasingType::CircOut);
        EXPECT_EQ(tween.playing, playing);
        EXPECT_EQ(tween.easing, EasingType::CircOut);
        EXPECT_EQ(tween.start, 1.0f);
        EXPECT_EQ(tween.end, 0.0f);
        // The change is end minus start, 0 - 1, so it is negative for a tween that runs down.
        EXPECT_EQ(tween.change, -1.0f);
        EXPECT_EQ(tween.duration, 2.0f);
        EXPECT_EQ(tween.delay, 0.75f);
        EXPECT_EQ(tween.elapsed, 0.0f);
        // The value is the new start at once, before any update and although a delay of 0.75 is
        // still to run.
        EXPECT_EQ(tween.value, 1.0f);
    }
}

// Covers three ways of not playing: no setup, setup without play, and run to the end. Each must
// ignore time.
TEST(Tween, UpdateChangesNothingWhileNotPlaying)
{
    Tween fresh;
    Tween setUp;
    setUp.setup(2.0f, 7.0f, 1.0f, 0.5f, EasingType::BounceOut);
    Tween finished;
    finished.setup(0.0f, 1.0f, 0.5f, 0.0f, EasingType::Linear);
    finished.play();
    // A frame of 0.6 goes past the duration of 0.5, which ends the tween and clears playing.
    finished.update(0.6f);
    ASSERT_FALSE(finished.playing);
    for (Tween* tween : {&fresh, &setUp, &finished}) {
        const Tween before = *tween;
        // The last frame is longer than any delay and duration used here, so time counted by
        // mistake could not stay hidden.
        for (float frameTime : {0.016f, 0.5f, 100.0f}) {
            tween->update(frameTime);
        }
        expectSameFields(*tween, before);
    }
}

enum class Action { Setup, Play, Update };

// One call on the tween and the state expected right after it. Steps build on each other, so a row
// makes sense only after the rows above it.
struct Step {
    Action action;
    float frameTime; // for Update
    // The state afterwards. While not playing the value is exactly start or end.
    bool playing;
    // Time played since the setup, without the delay. It can pass the duration: two frames of 0.7
    // end a tween of length 1 at 1.4.
    float elapsed;
    // Delay still to run. The frame that ends it moves nothing else, and its surplus is dropped:
    // with 0.3 left, a frame of 0.5 gives delay 0 and elapsed 0, and the next frame starts the
    // motion.
    float delay;
    // For a linear tween this is start + (end - start) * elapsed / duration: from 2 to 6 over 1
    // second, 0.5 seconds give 4.
    float value;
};

// A tween's settings and the calls made on it. Every Setup step passes these same settings, so a
// second one in the list is a plain restart.
struct Lifecycle {
    const char* name;
    float start, end, duration, delay;
    EasingType easing;
    std::vector<Step> steps;
};

// Reading a row: {doUpdate, 0.5f, true, 1.5f, 0.0f, 0.75f} is a frame of half a second, after
// which the tween still plays, with 1.5 seconds elapsed, no delay left and the value at 0.75.
constexpr Action doSetup = Action::Setup;
// Play just switches the tween on. After a finished run elapsed is still at the duration, so
// playing again without a setup ends on the next frame instead of starting over.
constexpr Action doPlay = Action::Play;
constexpr Action doUpdate = Action::Update;

// clang-format off
const Lifecycle lifecycles[] = {
    {"half-second frames", 0.0f, 1.0f, 2.0f, 0.0f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 0.0f, 0.0f},
      {doUpdate, 0.5f, false, 0.0f, 0.0f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 0.0f, 0.0f},
      {doUpdate, 0.5f, true, 0.5f, 0.0f, 0.25f},
      {doUpdate, 0.5f, true, 1.0f, 0.0f, 0.5f},
      {doUpdate, 0.5f, true, 1.5f, 0.0f, 0.75f},
      {doUpdate, 0.5f, false, 2.0f, 0.0f, 1.0f},
      {doUpdate, 0.5f, false, 2.0f, 0.0f, 1.0f}}},
    {"one second delay in 0.4 s frames", 0.0f, 1.0f, 2.0f, 1.0f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 1.0f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 1.0f, 0.0f},
      {doUpdate, 0.4f, true, 0.0f, 0.6f, 0.0f},
      {doUpdate, 0.4f, true, 0.0f, 0.2f, 0.0f},
      {doUpdate, 0.4f, true, 0.0f, 0.0f, 0.0f},
      {doUpdate, 0.4f, true, 0.4f, 0.0f, 0.2f}}},
    {"frame longer than the rest of the delay", 2.0f, 6.0f, 1.0f, 0.3f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 0.3f, 2.0f},
      {doPlay, 0.0f, true, 0.0f, 0.3f, 2.0f},
      {doUpdate, 0.5f, true, 0.0f, 0.0f, 2.0f},
      {doUpdate, 0.5f, true, 0.5f, 0.0f, 4.0f},
      {doUpdate, 0.5f, false, 1.0f, 0.0f, 6.0f}}},
    {"duration 0 inside a delay", 2.0f, 5.0f, 0.0f, 1.0f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 1.0f, 2.0f},
      {doPlay, 0.0f, true, 0.0f, 1.0f, 2.0f},
      {doUpdate, 0.1f, false, 0.0f, 0.9f, 5.0f}}},
    {"duration 0 without a delay", 2.0f, 5.0f, 0.0f, 0.0f, EasingType::SineIn,
     {{doSetup, 0.0f, false, 0.0f, 0.0f, 2.0f},
      {doPlay, 0.0f, true, 0.0f, 0.0f, 2.0f},
      {doUpdate, 0.1f, false, 0.1f, 0.0f, 5.0f}}},
    // Past its end CircIn is NaN; the finishing frame shows end all the same.
    {"curve undefined past the end", 0.0f, 1.0f, 1.0f, 0.0f, EasingType::CircIn,
     {{doSetup, 0.0f, false, 0.0f, 0.0f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 0.0f, 0.0f},
      {doUpdate, 0.7f, true, 0.7f, 0.0f, 0.28585786f},
      {doUpdate, 0.7f, false, 1.4f, 0.0f, 1.0f}}},
    {"curve overshooting before the end", 0.0f, 1.0f, 1.0f, 0.0f, EasingType::BackOut,
     {{doSetup, 0.0f, false, 0.0f, 0.0f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 0.0f, 0.0f},
      {doUpdate, 0.9f, true, 0.9f, 0.0f, 1.0143142f},
      {doUpdate, 0.3f, false, 1.2f, 0.0f, 1.0f}}},
    {"played again without a setup", 0.0f, 1.0f, 1.0f, 0.0f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 0.0f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 0.0f, 0.0f},
      {doUpdate, 1.0f, false, 1.0f, 0.0f, 1.0f},
      {doPlay, 0.0f, true, 1.0f, 0.0f, 1.0f},
      {doUpdate, 0.25f, false, 1.25f, 0.0f, 1.0f}}},
    {"set up again while playing", 0.0f, 1.0f, 1.0f, 0.0f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 0.0f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 0.0f, 0.0f},
      {doUpdate, 0.5f, true, 0.5f, 0.0f, 0.5f},
      {doSetup, 0.0f, true, 0.0f, 0.0f, 0.0f},
      {doUpdate, 0.25f, true, 0.25f, 0.0f, 0.25f}}},
    {"play neither rewinds nor clears the delay", 0.0f, 1.0f, 1.0f, 1.0f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 1.0f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 1.0f, 0.0f},
      {doUpdate, 0.4f, true, 0.0f, 0.6f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 0.6f, 0.0f}}},
    {"set up long before it is played", 0.0f, 1.0f, 1.0f, 0.0f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 0.0f, 0.0f},
      {doUpdate, 5.0f, false, 0.0f, 0.0f, 0.0f},
      {doUpdate, 5.0f, false, 0.0f, 0.0f, 0.0f},
      {doPlay, 0.0f, true, 0.0f, 0.0f, 0.0f},
      {doUpdate, 0.5f, true, 0.5f, 0.0f, 0.5f},
      {doUpdate, 0.5f, false, 1.0f, 0.0f, 1.0f}}},
    {"running downwards", 1.0f, 0.0f, 2.0f, 0.0f, EasingType::Linear,
     {{doSetup, 0.0f, false, 0.0f, 0.0f, 1.0f},
      {doPlay, 0.0f, true, 0.0f, 0.0f, 1.0f},
      {doUpdate, 0.5f, true, 0.5f, 0.0f, 0.75f},
      {doUpdate, 1.0f, true, 1.5f, 0.0f, 0.25f},
      {doUpdate, 0.5f, false, 2.0f, 0.0f, 0.0f}}},
};
// clang-format on

TEST(Tween, Lifecycles)
{
    for (const Lifecycle& life : lifecycles) {
        SCOPED_TRACE(life.name);
        Tween tween;
        int index = 0;
        for (const Step& step : life.steps) {
            // Counts from 0, so a failure names the row within its lifecycle.
            SCOPED_TRACE(testing::Message() << "step " << index++);
            switch (step.action) {
            case Action::Setup:
                tween.setup(life.start, life.end, life.duration, life.delay, life.easing);
                break;
            case Action::Play: tween.play(); break;
            case Action::Update: tween.update(step.frameTime); break;
            }
            // Stops the test on a mismatch, because the state decides which comparison of the
            // value applies below.
            ASSERT_EQ(tween.playing, step.playing);
            // The tolerance is needed since 0.4 and 0.6 have no exact float: taking 0.4 from 1
            // need not give the same bits as 0.6f.
            EXPECT_NEAR(tween.elapsed, step.elapsed, 1e-6f);
            EXPECT_NEAR(tween.delay, step.delay, 1e-6f);
            if (tween.playing) {
                EXPECT_NEAR(tween.value, step.value, 1e-6f);
            } else {
                // At rest the value must be start or end itself, with no rounding left over from
                // the curve.
                EXPECT_EQ(bitsOf(tween.value), bitsOf(step.value));
            }
            // The delay ends at 0, never below it.
            EXPECT_GE(tween.delay, 0.0f);
            // Exact equality is fine, as both sides come from the same float subtraction. It is
            // checked after every step because neither play nor update may alter it.
            EXPECT_EQ(tween.change, life.end - life.start);
        }
    }
}

} // namespace
