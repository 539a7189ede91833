// The show and the capture tool as the only clients of their X server, as under a plain
// `xvfb-run -a` or a bare xinit. Such a server resets when its last client leaves and refuses
// connections meanwhile; one started with -terminate ends instead, which makes a program that
// leaves the server empty before it connects again fail every time rather than by chance:
// SFML then aborts the process. Nothing of the test connects before the program has its own
// connection: the show is waited for by a line it writes after its window is open, the
// capture tool ends by itself.

#include "support/child_process.hpp"
#include "support/files.hpp"
#include "support/show_run.hpp"

#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace support;

enum class Program { Show, Capture };
enum class Server {
    Terminating, // Xvfb -terminate: ends with its last client
    Resetting,   // Xvfb with xvfb-run's own options: resets with its last client
    XvfbRun,     // the documented command itself: xvfb-run -a morbeku-capture ...
};

struct OnlyClientCase {
    const char* name;
    Program program;
    Server server;
    int runs;
};

void PrintTo(const OnlyClientCase& c, std::ostream* out) { *out << c.name; }

std::vector<OnlyClientCase> onlyClientCases()
{
    // A few runs each: the -terminate server catches the fault every time, the resetting one
    // only when the program loses the race with the server's reset.
    return {
        {"ShowOnAServerThatEndsWithItsLastClient", Program::Show, Server::Terminating, 3},
        {"ShowOnAServerThatResetsWithItsLastClient", Program::Show, Server::Resetting, 3},
        {"CaptureOnAServerThatEndsWithItsLastClient", Program::Capture, Server::Terminating, 3},
        {"CaptureOnAServerThatResetsWithItsLastClient", Program::Capture, Server::Resetting, 3},
        {"CaptureUnderXvfbRun", Program::Capture, Server::XvfbRun, 3},
    };
}

ServerSetup serverFor(Server server)
{
    ServerSetup setup;
    setup.connectAtOnce = false;
    if (server == Server::Terminating) {
        setup.options = {"-terminate"};
    } else {
        // xvfb-run's default screen; it adds no -noreset.
        setup.width = 1280;
        setup.height = 1024;
    }
    return setup;
}

// The last lines of the show's start-up, written once its window is open and its connection
// to the server is its own: the music list is left out of the working folder for them. The
// second names the folder, and is looked for.
const std::string missingLine = "MusicManager: Unable to open file assets/music.json.";
const std::string startedLine = "MusicManager: Looked for in the folder \"";

void runShow(const ServerSetup& setup)
{
    VirtualDisplay display(setup);
    ASSERT_TRUE(display.started()) << "no virtual display";
    WorkFolder folder;
    ASSERT_TRUE(folder.ready()) << "no working folder";
    folder.remove("assets/music.json");

    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    bool started = false;
    // A safety net only: the line comes as soon as the show has loaded.
    for (const double until = now() + windowLimit; !started && now() < until && run.running(); sleepFor(0.01))
        started = run.errorText().find(startedLine) != std::string::npos;
    if (!started)
        run.waitForExit(exitLimit);
    ASSERT_TRUE(started) << "the show did not start: " << run.ending() << "; standard error:\n"
                         << run.errorText();

    // The show holds the server now; the test may join it to press Escape.
    ASSERT_TRUE(display.connect()) << "the server is gone: " << run.ending();
    ASSERT_TRUE(holdEscapeUntilExit(display, run)) << "Escape did not end the show: " << run.ending();
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()),
              joinLines({missingLine, startedLine + folder.showPath() + "/assets\".",
                         "MusicManager: Song with key demo_song does not exist."}))
        << run.errorText();
}

void runCapture(const ServerSetup& setup, bool underXvfbRun)
{
    WorkFolder folder;
    ASSERT_TRUE(folder.ready()) << "no working folder";
    const std::string confPath = folder.path() + "/alsoft.conf";
    writeFile(confPath, "[general]\ndrivers = null\n");

    std::optional<VirtualDisplay> display;
    ChildSetup child;
    child.argv = {MORBEKU_CAPTURE, "--still", "0.1", "still.png"};
    if (underXvfbRun) {
        // Run in the show's folder, as README gives it.
        child.argv.insert(child.argv.begin(), {"xvfb-run", "-a"});
        child.environment = showEnvironment(std::nullopt, confPath);
    } else {
        display.emplace(setup);
        ASSERT_TRUE(display->started()) << "no virtual display";
        child.environment = showEnvironment(display->name(), confPath);
    }
    child.workingFolder = folder.showPath();
    child.output = Stream::discarded();

    ChildProcess capture;
    ASSERT_TRUE(capture.start(child)) << capture.ending();
    // A safety net only: the tool loads the show and draws seven frames.
    ASSERT_TRUE(capture.waitForExit(windowLimit + exitLimit)) << capture.ending();
    EXPECT_TRUE(capture.exitedNormally()) << capture.ending() << "; standard error:\n" << capture.errors();
    EXPECT_EQ(capture.exitStatus(), 0) << capture.ending() << "; standard error:\n" << capture.errors();
    sf::Image still;
    EXPECT_TRUE(exists(folder.file("still.png")) && still.loadFromFile(folder.file("still.png")) &&
                still.getSize() == sf::Vector2u(1920, 1080))
        << "no 1920x1080 still";
}

class OnlyClient : public ::testing::TestWithParam<OnlyClientCase> {};

TEST_P(OnlyClient, StartsAndEndsWithStatusZero)
{
    const OnlyClientCase& c = GetParam();
    for (int run = 1; run <= c.runs && !HasFailure(); ++run) {
        SCOPED_TRACE("run " + std::to_string(run) + " of " + std::to_string(c.runs));
        if (c.program == Program::Show)
            runShow(serverFor(c.server));
        else
            runCapture(serverFor(c.server), c.server == Server::XvfbRun);
    }
}

INSTANTIATE_TEST_SUITE_P(StartUp, OnlyClient, ::testing::ValuesIn(onlyClientCases()),
                         [](const ::testing::TestParamInfo<OnlyClientCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
