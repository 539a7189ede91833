// The sound as it leaves the program: OpenAL Soft writes the mix to a WAV file in real time,
// which the test reads back after the program has ended (the file's header is completed when
// the device closes) and compares with the decoded song.

#include "expect.hpp"
#include "song_match.hpp"

#include "support/files.hpp"
#include "support/recorded_sound.hpp"
#include "support/show.hpp"

#include <SFML/Audio/OutputSoundFile.hpp>

#include <cmath>
#include <iostream>

namespace {

using namespace e2e;
using namespace support;

// When things happened in a run, in seconds after the launch on this process's clock.
struct RunTimes {
    double windowAt = 0;     // the window was first seen
    double showFrameBy = -1; // the show had drawn its first frame after loading, at the latest
    double ended = 0;        // the process ended
};

// Runs the show in the folder for the given seconds after its window shows, then closes it,
// and reads the recording.
void recordShow(const WorkFolder& folder, unsigned rate, double seconds, RunTimes& times,
                RecordedSound& recording)
{
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << "no virtual display";
    ShowRun run(display, folder, SoundSetup::Wave, rate);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << run.ending() << "\n" << run.errorText();
    times.windowAt = run.windowSeenAt();
    FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());
    sleepFor(seconds);
    // The frames' server times on this process's clock: the mark's server time falls before
    // the moment mark() returns.
    const double markMs = watch.mark();
    const double markedBy = run.elapsed();
    const std::vector<double> frames = watch.frames();
    if (frames.size() > firstShowFrame)
        times.showFrameBy = markedBy - (markMs - frames[firstShowFrame]) / 1000.0;
    display.sendCloseRequest(window);
    ASSERT_TRUE(run.waitForExit(exitLimit)) << run.ending();
    times.ended = run.runSeconds();
    expectCleanExit(run);
    EXPECT_EQ(joinLines(run.ownErrorLines()), "") << run.errorText();
    ASSERT_TRUE(readSound(run.recordingPath(), recording)) << "no readable recording";
    ASSERT_EQ(recording.channels, 2u);
    ASSERT_EQ(recording.rate, rate);
}

TEST(Sound, TheShippedSongStartsWithTheWindowAtItsVolume)
{
    RecordedSound song;
    double volume = 0;
    ASSERT_TRUE(readShippedSong(showFolder, song, volume));
    ASSERT_EQ(song.channels, 2u) << "the comparison below expects a stereo song";

    WorkFolder folder;
    ASSERT_TRUE(folder.ready());
    RunTimes times;
    RecordedSound recording;
    recordShow(folder, song.rate, 6.0, times, recording);
    if (HasFatalFailure())
        return;

    const long heard = firstSound(recording);
    ASSERT_GE(heard, 0) << "the recording is silent";
    const std::size_t rate = song.rate;
    const long start = findSong(recording, song, rate / 10, rate / 4, heard - long(rate / 5), heard + 100);
    ASSERT_GE(start, 0) << "the song is not in the recording";
    const double startSeconds = double(start) / rate;
    // The recording runs on the device's clock from its opening, before the window, to its
    // closing, before the end of the process; so the device opened at most `openedBy` after
    // the launch, and the song, which starts with the show's first frame, after the window
    // and by that frame (give or take the mixer's period).
    const double openedBy = times.ended - double(recording.frames()) / rate;
    std::cout << "window seen " << times.windowAt << " s after launch, the show's first frame by "
              << times.showFrameBy << " s; song starts " << startSeconds
              << " s into the recording, which began by " << openedBy << " s" << std::endl;
    ASSERT_GE(times.showFrameBy, 0) << "the window showed no frames";
    EXPECT_GT(startSeconds + openedBy, times.windowAt - 0.1) << "the song started before the window";
    EXPECT_LT(startSeconds, times.showFrameBy + 0.1) << "the song started after the show's first frame";

    const std::size_t from = rate / 10;
    const std::size_t frames = rate * 4;
    ASSERT_GE(recording.frames(), std::size_t(start) + from + frames) << "the recording is too short";
    EXPECT_GT(rms(recording, std::size_t(start) + from, frames), 300.0) << "the song is (nearly) silent";
    const double gain = gainOf(recording, std::size_t(start) + from, song, from, frames);
    std::cout << "gain " << gain << " for volume " << volume << std::endl;
    EXPECT_NEAR(gain, volume / 100.0, 0.01);
    EXPECT_LT(mismatch(recording, std::size_t(start) + from, song, from, frames, volume / 100.0), 0.02);
}

TEST(Sound, ALoopingSongGoesOnFromItsLoopPoint)
{
    WorkFolder folder;
    ASSERT_TRUE(folder.ready());

    // Two seconds of noise, so that every stretch of the song is unlike every other, with a
    // loop point at 0.5 s.
    const unsigned rate = 44100;
    const double length = 2.0;
    const unsigned loopTo = 500;
    std::vector<sf::Int16> noise;
    unsigned seed = 12345;
    for (unsigned i = 0; i < unsigned(rate * length) * 2; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise.push_back(sf::Int16(int((seed >> 16) & 0x7fff) / 4 - 4096));
    }
    {
        sf::OutputSoundFile file;
        ASSERT_TRUE(file.openFromFile(folder.file("assets/noise.ogg"), rate, 2));
        file.write(noise.data(), noise.size());
    }
    folder.write("assets/music.json",
                 R"({ "music": { "demo_song": { "file": "assets/noise.ogg", "volume": 50, "loopTo": )" +
                     std::to_string(loopTo) + " } } }");
    RecordedSound song;
    ASSERT_TRUE(readSound(folder.file("assets/noise.ogg"), song));
    ASSERT_EQ(song.rate, rate);

    RunTimes times;
    RecordedSound recording;
    recordShow(folder, rate, 7.0, times, recording);
    if (HasFatalFailure())
        return;

    const long heard = firstSound(recording);
    ASSERT_GE(heard, 0) << "the recording is silent";
    const long start = findSong(recording, song, rate / 10, rate / 4, heard - long(rate / 5), heard + 100);
    ASSERT_GE(start, 0) << "the song is not in the recording";
    const std::size_t songFrames = song.frames();
    const std::size_t loopFrame = std::size_t(rate) * loopTo / 1000;
    const std::size_t margin = rate / 20;

    // The first pass plays the whole song; each later pass plays it from the loop point on.
    const double gain = gainOf(recording, std::size_t(start) + margin, song, margin, songFrames - 2 * margin);
    std::cout << "gain " << gain << " for volume 50" << std::endl;
    EXPECT_NEAR(gain, 0.5, 0.01);
    std::size_t passStart = std::size_t(start) + songFrames;
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        const std::size_t frames = songFrames - loopFrame - 2 * margin;
        ASSERT_GE(recording.frames(), passStart + margin + frames) << "the recording is too short";
        const double fromLoop =
            mismatch(recording, passStart + margin, song, loopFrame + margin, frames, gain);
        std::cout << "pass " << pass << ": mismatch " << fromLoop << " against the loop stretch" << std::endl;
        EXPECT_LT(fromLoop, 0.05) << "the song did not go on from its loop point";
        // Against the song's beginning instead: no likeness, so the check above can tell.
        EXPECT_GT(mismatch(recording, passStart + margin, song, margin, frames, gain), 0.5);
        passStart += songFrames - loopFrame;
    }
}

} // namespace
