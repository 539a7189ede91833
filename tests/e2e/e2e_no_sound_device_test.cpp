// No sound device and a song that cannot be opened: the show still opens the file as it
// always does, so a content author is told that the song is missing, and then plays silently.

#include "expect.hpp"

#include "support/display_fixture.hpp"
#include "support/files.hpp"

namespace {

using namespace e2e;
using namespace support;

struct SongCase {
    const char* name;
    const char* file;
    const char* content; // nullptr: the file is not there
};

void PrintTo(const SongCase& c, std::ostream* out) { *out << c.name; }

class NoSoundDevice : public DisplayFixture<::testing::TestWithParam<SongCase>> {};

TEST_P(NoSoundDevice, TheSongThatCannotBeOpenedIsReported)
{
    const SongCase& c = GetParam();
    folder.write("assets/music.json", std::string(R"({ "music": { "demo_song": { "file": ")") + c.file +
                                          R"(", "volume": 80 } } })");
    if (c.content != nullptr)
        folder.write(c.file, c.content);

    ShowRun run(display, folder, SoundSetup::NoDevice);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << "no window: " << run.ending() << "; standard error:\n" << run.errorText();
    // A few seconds of the intro, in which a failing stream would flood.
    sleepFor(3.0);
    ASSERT_TRUE(holdEscapeUntilExit(display, run)) << "Escape did not end the show: " << run.ending();
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()),
              joinLines({"MusicManager: No audio device; the show plays without sound.",
                         std::string("MusicManager: Unable to load music file ") + c.file + "."}))
        << "whole standard error:\n"
        << run.errorText();
    EXPECT_LT(splitLines(run.errorText()).size(), floodLines) << run.errorText();
}

INSTANTIATE_TEST_SUITE_P(Songs, NoSoundDevice,
                         ::testing::Values(SongCase{"Missing", "assets/nosuch.ogg", nullptr},
                                           SongCase{"NotASound", "assets/words.ogg", "no sound in here\n"}),
                         [](const ::testing::TestParamInfo<SongCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
