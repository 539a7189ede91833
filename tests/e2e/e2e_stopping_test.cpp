// Stopping the show: Escape held from the start, Escape pressed later, the window's close
// request, and both at once. Each ends the program promptly with status 0 and no line of its
// own on standard error (the shipped show loads without a fault), so nothing goes wrong on the
// way out either.

#include "expect.hpp"

#include "support/display_fixture.hpp"
#include "support/files.hpp"
#include "support/recorded_sound.hpp"

#include <iostream>

namespace {

using namespace e2e;
using namespace support;

using Stopping = DisplayFixture<>;

TEST_F(Stopping, EscapeHeldFromTheStartRunsOneFrame)
{
    const std::vector<std::string> before = folder.listing();

    ShowRun run(display, folder);
    runOneFrame(display, run);
    expectCleanExit(run);
    // One frame after loading, not a show that goes on: the song, which starts on the show's
    // first frame, sounded for less than the 2 s that the show waits before its first logo.
    // (The recording runs on the sound device's clock, from its opening to its closing.)
    RecordedSound recording;
    ASSERT_TRUE(readSound(run.recordingPath(), recording)) << "no recording";
    ASSERT_GT(recording.rate, 0u);
    const long first = firstSound(recording);
    const double heard = first < 0 ? 0.0 : double(lastSound(recording) - first) / recording.rate;
    std::cout << "the song sounded for " << heard << " s of " << run.runSeconds() << " s" << std::endl;
    EXPECT_LT(heard, 2.0) << "the show went on with Escape held";
    EXPECT_EQ(joinLines(run.ownErrorLines()), "") << run.errorText();
    EXPECT_EQ(run.outputText(), "");
    EXPECT_EQ(folder.listing(), before) << "the program changed its working folder";
}

enum class Stop { Escape, Close, EscapeAndClose };

struct StopCase {
    const char* name;
    Stop how;
    double after; // seconds after the window is seen
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class StopRequest : public DisplayFixture<::testing::TestWithParam<StopCase>> {};

TEST_P(StopRequest, EndsPromptlyAndCleanly)
{
    const StopCase& c = GetParam();
    const std::vector<std::string> before = folder.listing();

    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << run.ending() << "\n" << run.errorText();
    FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());
    sleepFor(c.after);
    ASSERT_TRUE(run.running()) << "the show ended before it was asked to: " << run.ending();

    const double askedAt = watch.mark();
    if (c.how == Stop::Escape) {
        display.pressEscape(0.25);
    } else if (c.how == Stop::Close) {
        display.sendCloseRequest(window);
    } else {
        display.setEscape(true);
        display.sendCloseRequest(window);
        sleepFor(0.25);
        display.setEscape(false);
    }
    ASSERT_TRUE(run.waitForExit(exitLimit)) << "the show did not stop: " << run.ending();
    expectCleanExit(run);
    // The request is seen at the top of the next frame, which is the last one drawn; before it
    // come at most the frame being drawn and one on its way to the server when it was asked.
    // A show that took a second to notice would draw about 60 more, however slow the machine.
    const std::size_t framesAfter = watch.framesAfter(askedAt);
    std::cout << framesAfter << " frames drawn after the request, of " << watch.frames().size() << " seen"
              << std::endl;
    EXPECT_GE(watch.frames().size(), 2u) << "the watch saw no frames before the request";
    EXPECT_LE(framesAfter, 3u) << "the show took long to stop";
    EXPECT_EQ(joinLines(run.ownErrorLines()), "") << run.errorText();
    EXPECT_EQ(run.outputText(), "");
    EXPECT_EQ(folder.listing(), before) << "the program changed its working folder";
}

INSTANTIATE_TEST_SUITE_P(Requests, StopRequest,
                         ::testing::Values(StopCase{"EscapeDuringTheIntro", Stop::Escape, 3.0},
                                           StopCase{"CloseDuringTheIntro", Stop::Close, 3.0},
                                           StopCase{"EscapeAndCloseTogether", Stop::EscapeAndClose, 3.0},
                                           StopCase{"CloseDuringTheScroller", Stop::Close, 20.0},
                                           StopCase{"EscapeDuringTheScroller", Stop::Escape, 20.0}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
