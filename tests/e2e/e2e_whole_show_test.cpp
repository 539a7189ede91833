// The whole show as it ships, from its start to its own end, with nobody touching it.

#include "expect.hpp"
#include "song_match.hpp"

#include "support/display_fixture.hpp"
#include "support/files.hpp"
#include "support/recorded_sound.hpp"
#include "support/show.hpp"

#include <fstream>
#include <iostream>

namespace {

using namespace e2e;
using namespace support;

using WholeShow = DisplayFixture<>;

// The show's length on its own clock, without the frames by which its steps come late.
constexpr double ownSeconds = 205.0;

TEST_F(WholeShow, EndsByItselfWithTheSongLooping)
{
    nlohmann::json music;
    std::ifstream(showFolder + "/assets/music.json") >> music;
    const nlohmann::json entry = music.at("music").at("demo_song");
    const double gainExpected = entry.value("volume", 100) / 100.0;
    const double loopTo = entry.value("loopTo", 0.0);
    RecordedSound song;
    ASSERT_TRUE(readSound(showFolder + "/" + entry.at("file").get<std::string>(), song));
    ASSERT_EQ(song.channels, 2u);

    ShowRun run(display, folder, SoundSetup::Wave, song.rate);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << run.ending() << "\n" << run.errorText();
    const FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());
    // A safety net, three times the show's length below.
    ASSERT_TRUE(run.waitForExit(3 * ownSeconds)) << "the show did not end by itself: " << run.ending();
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()), "") << run.errorText();
    EXPECT_EQ(run.outputText(), "");

    // The show's clock, frame by frame, against its own timeline: 17 s of intro in four timed
    // steps, then 122 release calls 1.5 s apart (121 names and the one that finds none), then
    // 5 s: 205 s. Each of those 127 steps is taken on the first frame past its time and drops
    // the overshoot, so each comes up to one frame late. The frames are the window's, on the
    // X server's clock: from the first one seen (perhaps one from before loading) and from
    // one that is the show's for certain to the last one, which ends the show.
    const std::vector<double> seen = watch.frames();
    ASSERT_GT(seen.size(), firstShowFrame + 2) << "the window showed no frames";
    const std::vector<double> showFrames(seen.begin() + firstShowFrame, seen.end());
    const double spanFromFirst = (seen.back() - seen.front()) / 1000.0;
    const double spanFromShowFrame = (showFrames.back() - showFrames.front()) / 1000.0;
    const double longest = longestIntervals(showFrames, 1) / 1000.0;
    // The late steps, and the first and last frames' own drawing; the frames' times are whole
    // milliseconds, so each interval may be one off.
    const double lateAtMost = longestIntervals(showFrames, 130) / 1000.0 + 0.2;
    std::cout << "the show ran " << spanFromShowFrame << " s in " << showFrames.size() << " frames (longest "
              << longest * 1000.0 << " ms; its steps may be up to " << lateAtMost << " s late); "
              << run.runSeconds() - run.windowSeenAt() << " s from its window to its exit" << std::endl;
    EXPECT_GT(spanFromFirst, ownSeconds - 3 * longest - 0.05) << "the show ended early";
    EXPECT_LT(spanFromShowFrame, ownSeconds + lateAtMost) << "the show ended late";

    RecordedSound recording;
    ASSERT_TRUE(readSound(run.recordingPath(), recording));
    ASSERT_EQ(recording.channels, 2u);
    const long heard = firstSound(recording);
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
