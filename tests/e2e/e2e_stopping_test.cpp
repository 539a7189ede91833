// Stopping the show: Escape held from the start, Escape pressed later, the window's close
// request, and both at once. Each ends the program promptly with status 0 and no line of its
// own on standard error (the shipped show loads without a fault), so nothing goes wrong on the
// way out either.

#include "expect.hpp"

namespace {

using namespace e2e;

TEST(Stopping, EscapeHeldFromTheStartRunsOneFrame)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << "no virtual display";
    WorkFolder folder;
    ASSERT_TRUE(folder.ready());
    const std::vector<std::string> before = folder.listing();

    ShowRun run(display, folder);
    runOneFrame(display, run);
    expectCleanExit(run);
    // One frame after loading, not a show that goes on: well under the 17 s of the intro.
    EXPECT_LT(run.runSeconds(), 5.0);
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

class StopRequest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopRequest, EndsPromptlyAndCleanly)
{
    const StopCase& c = GetParam();
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << "no virtual display";
    WorkFolder folder;
    ASSERT_TRUE(folder.ready());
    const std::vector<std::string> before = folder.listing();

    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(30.0);
    ASSERT_NE(window, 0u) << run.errorText();
    sleepFor(c.after);
    ASSERT_TRUE(run.running()) << "the show ended before it was asked to";

    const double askedAt = run.elapsed();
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
    ASSERT_TRUE(run.waitForExit(10.0)) << "the show did not stop";
    expectCleanExit(run);
    EXPECT_LT(run.runSeconds() - askedAt, 2.0) << "the show took long to stop";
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
