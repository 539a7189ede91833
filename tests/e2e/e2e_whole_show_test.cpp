// The whole show as it ships, from its start to its own end, with nobody touching it.

#include "expect.hpp"
#include "sound.hpp"

#include <fstream>
#include <iostream>

namespace {

using namespace e2e;

TEST(WholeShow, EndsByItselfWithTheSongLooping)
{
    nlohmann::json music;
    std::ifstream(std::string(MORBEKU_SHOW_DIR) + "/assets/music.json") >> music;
    const nlohmann::json entry = music.at("music").at("demo_song");
    const double gainExpected = entry.value("volume", 100) / 100.0;
    const double loopTo = entry.value("loopTo", 0.0);
    Recording song;
    ASSERT_TRUE(readSound(std::string(MORBEKU_SHOW_DIR) + "/" + entry.at("file").get<std::string>(), song));
    ASSERT_EQ(song.channels, 2u);

    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << "no virtual display";
    WorkFolder folder;
    ASSERT_TRUE(folder.ready());
    ShowRun run(display, folder, Sound::Wave, song.rate);
    ASSERT_TRUE(run.start());
    ASSERT_NE(run.waitForWindow(30.0), 0u) << run.errorText();
    ASSERT_TRUE(run.waitForExit(300.0)) << "the show did not end by itself";
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()), "") << run.errorText();
    EXPECT_EQ(run.outputText(), "");

    // 17 s of intro, then 121 names 1.5 s apart and 6.5 s after the last; each release may
    // come a frame late.
    const double showSeconds = run.runSeconds() - run.windowSeenAt();
    std::cout << "the show ran " << showSeconds << " s after its window showed" << std::endl;
    EXPECT_GT(showSeconds, 203.0);
    EXPECT_LT(showSeconds, 212.0);

    Recording recording;
    ASSERT_TRUE(readSound(run.recordingPath(), recording));
    ASSERT_EQ(recording.channels, 2u);
    long heard = -1;
    for (std::size_t i = 0; i < recording.samples.size() && heard < 0; ++i)
        if (recording.samples[i] != 0)
            heard = long(i / 2);
    ASSERT_GE(heard, 0) << "the recording is silent";
    const std::size_t rate = song.rate;
    const long start = findSong(recording, song, rate / 10, rate / 4, heard - long(rate / 5), heard + 100);
    ASSERT_GE(start, 0) << "the song is not in the recording";

    // Each time the song reaches its end it goes on from its loop point.
    const std::size_t loopFrame = std::size_t(loopTo * rate / 1000.0);
    const std::size_t from = rate / 10;
    const std::size_t frames = rate * 5;
    std::size_t passStart = std::size_t(start) + song.frames();
    int passes = 0;
    while (passStart + from + frames + rate * 2 < recording.frames()) {
        SCOPED_TRACE("loop " + std::to_string(passes + 1));
        EXPECT_LT(mismatch(recording, passStart + from, song, loopFrame + from, frames, gainExpected), 0.02)
            << "the song did not go on from its loop point";
        passStart += song.frames() - loopFrame;
        ++passes;
    }
    std::cout << passes << " loops heard" << std::endl;
    EXPECT_GE(passes, 1);
    // Sound to the end of the show.
    EXPECT_GT(rms(recording, recording.frames() - rate * 4, rate * 2), 300.0);
}

} // namespace
