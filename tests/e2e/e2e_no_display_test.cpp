// Started without a display: DISPLAY unset, empty, or naming a display that is not there (as
// after an ssh session's forwarding went away). SFML would abort the process when it makes a
// window or a GL context; the show and the capture tool each say why in one line of their
// own and end with status 1, having loaded nothing.

#include "support/child_process.hpp"
#include "support/files.hpp"
#include "support/show_run.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

namespace {

using namespace support;

enum class Program { Show, Capture };

struct NoDisplayCase {
    const char* name;
    Program program;
    enum { Unset, Empty, Absent } display;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

std::vector<NoDisplayCase> noDisplayCases()
{
    return {
        {"ShowWithoutDisplaySet", Program::Show, NoDisplayCase::Unset},
        {"ShowWithEmptyDisplay", Program::Show, NoDisplayCase::Empty},
        {"ShowWithADisplayThatIsNotThere", Program::Show, NoDisplayCase::Absent},
        {"CaptureWithoutDisplaySet", Program::Capture, NoDisplayCase::Unset},
        {"CaptureWithEmptyDisplay", Program::Capture, NoDisplayCase::Empty},
        {"CaptureWithADisplayThatIsNotThere", Program::Capture, NoDisplayCase::Absent},
    };
}

// A display number that no X server on this machine holds: neither its socket nor its lock
// file is there.
std::string absentDisplay()
{
    for (int number = 947; number < 1947; ++number) {
        const std::string n = std::to_string(number);
        if (!exists("/tmp/.X11-unix/X" + n) && !exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
    return "";
}

struct Outcome {
    bool ended = false;
    bool exited = false;
    int status = -1;
    int signal = 0;
    double seconds = -1;
    std::string ending;
    std::string errorText;
    std::vector<std::string> ownLines;
};

Outcome runWithout(const WorkFolder& folder, const std::vector<std::string>& args,
                   const std::optional<std::string>& display)
{
    Outcome outcome;
    const std::string confPath = folder.path() + "/alsoft.conf";
    writeFile(confPath, "[general]\ndrivers = null\n");
    const std::string errPath = folder.path() + "/stderr.txt";
    ChildSetup setup;
    setup.argv = args;
    setup.workingFolder = folder.showPath();
    setup.environment = showEnvironment(display, confPath);
    setup.output = Stream::discarded();
    setup.errors = Stream::toFile(errPath);

    ChildProcess process;
    if (!process.start(setup)) {
        ADD_FAILURE() << "cannot start the program: " << process.ending();
        return outcome;
    }
    // A safety net only: the programs end as soon as they have looked for the display.
    outcome.ended = process.waitForExit(exitLimit);
    outcome.exited = process.exitedNormally();
    outcome.status = process.exitStatus();
    outcome.signal = process.signalNumber();
    outcome.seconds = process.runSeconds();
    outcome.ending = process.ending();
    outcome.errorText = readFile(errPath);
    for (const std::string& line : splitLines(outcome.errorText))
        if (!isLibraryLine(line))
            outcome.ownLines.push_back(line);
    return outcome;
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, OneLineAndStatusOne)
{
    const NoDisplayCase& c = GetParam();
    WorkFolder folder;
    ASSERT_TRUE(folder.ready()) << "no working folder";
    // Asset lists that would each draw a parse fault if they were read.
    for (const char* list : {"assets/textures.json", "assets/sprites.json", "assets/music.json"})
        folder.write(list, "{ \"not read\": ");

    std::optional<std::string> display;
    std::string why;
    switch (c.display) {
    case NoDisplayCase::Unset: why = "DISPLAY is not set"; break;
    case NoDisplayCase::Empty:
        display = "";
        why = "DISPLAY is empty";
        break;
    case NoDisplayCase::Absent:
        display = absentDisplay();
        ASSERT_FALSE(display->empty()) << "every display number is taken";
        why = "the display \"" + *display + "\" cannot be opened";
        break;
    }

    std::vector<std::string> args;
    std::vector<std::string> expected;
    if (c.program == Program::Show) {
        // The settings are read first, so their line comes before the display's.
        folder.remove("config.json");
        args = {MORBEKU_PROGRAM};
        expected = {"Config.json missing.",
                    "config.json: Looked for in the folder \"" + folder.showPath() + "\".",
                    "The show needs a display for its window and " + why + "."};
    } else {
        args = {MORBEKU_CAPTURE, "--still", "1", "still.png"};
        expected = {"morbeku-capture: OpenGL needs an X display and " + why + ": run me under xvfb-run -a"};
    }

    const Outcome outcome = runWithout(folder, args, display);
    ASSERT_TRUE(outcome.ended) << outcome.ending << "; standard error:\n" << outcome.errorText;
    std::cout << c.name << ": ended after " << outcome.seconds << " s" << std::endl;
    EXPECT_TRUE(outcome.exited) << outcome.ending << "; standard error:\n" << outcome.errorText;
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(joinLines(outcome.ownLines), joinLines(expected)) << "whole standard error:\n"
                                                                << outcome.errorText;
    EXPECT_FALSE(exists(folder.file("still.png")));
}

INSTANTIATE_TEST_SUITE_P(StartUp, NoDisplay, ::testing::ValuesIn(noDisplayCases()),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
