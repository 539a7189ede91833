// config.json as a user writes it: what the window then is, and what standard error says.

#include "expect.hpp"

#include "support/display_fixture.hpp"
#include "support/files.hpp"
#include "support/show.hpp"

#include <optional>

namespace {

using namespace e2e;
using namespace support;
using nlohmann::json;

struct SettingsCase {
    const char* name;
    std::optional<std::string> config; // none: no config.json at all
    bool fullscreen;
    std::vector<std::string> lines;
};

std::vector<std::string> parseLines(const std::string& text)
{
    return {"config.json: Error while parsing JSON.", parseMessage(text)};
}

std::vector<SettingsCase> settingsCases()
{
    const std::string comment = "// played windowed\n{ \"fullscreen\": true }\n";
    return {
        {"Missing",
         std::nullopt,
         false,
         {"Config.json missing.", "config.json: Looked for in the folder \"<folder>\"."}},
        {"Empty", std::string(""), false, parseLines("")},
        {"CommentBeforeTheObject", comment, false, parseLines(comment)},
        {"Array", std::string("[true, true]"), false, {}},
        {"EmptyObject", std::string("{}"), false, {}},
        {"FullscreenWithOtherKeys",
         std::string("{ \"title\": \"x\", \"fullscreen\": true, \"size\": [1280, 720], "
                     "\"scale\": 2.5, \"extra\": null }"),
         true,
         {}},
        {"FullscreenThenMoreText",
         std::string("{ \"fullscreen\": true } { \"fullscreen\": false } words"),
         true,
         {}},
        {"KeyInAnotherCase", std::string("{ \"Fullscreen\": true, \"FULLSCREEN\": true }"), false, {}},
        {"FullscreenAsString",
         std::string("{ \"fullscreen\": \"true\", \"vsync\": false }"),
         false,
         {"config.json: Wrong type for fullscreen.", typeMessage<bool>(json("true"))}},
        {"VsyncAsNumberFullscreenApplies",
         std::string("{ \"vsync\": 1, \"fullscreen\": true }"),
         true,
         {"config.json: Wrong type for vsync.", typeMessage<bool>(json(1))}},
    };
}

void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class Settings : public DisplayFixture<::testing::TestWithParam<SettingsCase>> {};

TEST_P(Settings, WindowAndLines)
{
    const SettingsCase& c = GetParam();
    if (c.config)
        folder.write("config.json", *c.config);
    else
        folder.remove("config.json");

    // The look at the cursor has to be able to see a visible one.
    display.movePointer(960, 540);
    ASSERT_FALSE(display.cursorHidden()) << "the bare display already shows no cursor";

    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << "no window (" << run.ending() << "); standard error:\n" << run.errorText();
    const FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());

    const WindowFacts facts = display.facts(window);
    EXPECT_EQ(facts.width, 1920);
    EXPECT_EQ(facts.height, 1080);
    EXPECT_EQ(facts.netWmName, showTitle);
    EXPECT_EQ(facts.wmName, showTitle);
    // The show's window is the only one on the screen.
    EXPECT_EQ(display.viewableWindows(), std::vector<XWindow>{window});
    if (c.fullscreen) {
        // Without a window manager SFML sets a full-screen window above everything itself.
        EXPECT_TRUE(facts.overrideRedirect);
        EXPECT_EQ(facts.x, 0);
        EXPECT_EQ(facts.y, 0);
    } else {
        // The default style: a title bar, a resizable frame and a close button, asked of the
        // window manager through the Motif hints.
        EXPECT_FALSE(facts.overrideRedirect);
        ASSERT_TRUE(facts.hasMotifHints);
        EXPECT_NE(facts.motifDecorations & (1u << 3), 0u) << "no title bar";
        EXPECT_NE(facts.motifFunctions & (1u << 1), 0u) << "not resizable";
        EXPECT_NE(facts.motifFunctions & (1u << 5), 0u) << "no close button";
    }

    // The cursor is hidden before the window's first frame; once the show has drawn frames of
    // its own, it must be.
    display.movePointer(960, 540);
    ASSERT_TRUE(waitForFrames(watch, run, firstShowFrame + 1)) << "no frames: " << run.ending();
    EXPECT_TRUE(display.cursorHidden()) << "the cursor shows over the window";

    display.sendCloseRequest(window);
    ASSERT_TRUE(run.waitForExit(exitLimit)) << "the close request did not end the show: " << run.ending();
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()), joinLines(withFolder(c.lines, folder.showPath())))
        << "whole standard error:\n"
        << run.errorText();
}

INSTANTIATE_TEST_SUITE_P(ConfigFile, Settings, ::testing::ValuesIn(settingsCases()),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
