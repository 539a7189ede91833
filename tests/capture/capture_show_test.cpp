// The whole show as a video: from the first frame to the frame on which the show ends itself,
// at 60 frames a second, with the song looping under it to the last frame.

#include "capture_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <regex>

using namespace capture;
using namespace support;

namespace {

TEST(CaptureWholeShow, VideoRunsToTheShowsOwnEndWithItsSong)
{
    TempFolder out;
    // A still asked for long after the end makes the tool say where the show ended.
    const RunResult probe = runTool({"--still", "3000", out.file("late.png")});
    ASSERT_EQ(probe.status, 1) << describe(probe);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(probe.err, found, std::regex("\\(frame ([0-9]+)\\)"))) << probe.err;
    const long lastFrame = std::stol(found[1]);
    const long frames = lastFrame + 1;
    // The show's timeline: a 17 s intro, then 121 names 1.5 s apart and 6.5 s after the last.
    EXPECT_GT(frames, 200 * 60);
    EXPECT_LT(frames, 215 * 60);

    const double seconds = frames / 60.0;
    const RunResult result = runTool({"--video", out.file("show.mp4")});
    std::cout << "longest wait for a later frame: " << result.longestStall << " s" << std::endl;
    ASSERT_TRUE(result.exited) << describe(result);
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_NE(result.err.find("wrote " + out.file("show.mp4") + ": " + std::to_string(frames) + " frames"),
              std::string::npos)
        << result.err;

    auto video = probeStream(out.file("show.mp4"), "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["r_frame_rate"], "60/1");
    EXPECT_EQ(video["nb_read_packets"], std::to_string(frames));
    EXPECT_NEAR(std::atof(video["duration"].c_str()), seconds, 0.001);
    auto audio = probeStream(out.file("show.mp4"), "a:0");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_NEAR(std::atof(audio["duration"].c_str()), seconds, 0.03);
    EXPECT_NEAR(probeDuration(out.file("show.mp4")), seconds, 0.03);

    // The last name left the top of the screen before the end: the last frame is black.
    const sf::Image last = lastVideoFrame(out.file("show.mp4"), out);
    ASSERT_EQ(last.getSize(), sf::Vector2u(1920, 1080));
    EXPECT_LT(meanLevel(last, sf::IntRect(0, 0, 1920, 1080)), 1.0);

    // Several loops of the song later, its last three seconds are still in step with the picture.
    Song song;
    ASSERT_TRUE(readSong(song));
    RecordedSound decoded;
    ASSERT_TRUE(decodeAudio(out.file("show.mp4"), out, decoded));
    const std::size_t tail = 3 * song.sound.rate;
    const long long end = frames * static_cast<long long>(song.sound.rate) / 60;
    // Decoded sample i sounds at i / rate seconds into the video.
    ASSERT_GE(static_cast<long long>(decoded.frames()), end);
    RecordedSound decodedTail = decoded;
    decodedTail.samples.assign(decoded.samples.begin() +
                                   static_cast<long>((end - static_cast<long long>(tail)) * decoded.channels),
                               decoded.samples.begin() + static_cast<long>(end * decoded.channels));
    const Alignment match =
        align(decodedTail, playedSong(song, end - static_cast<long long>(tail), tail), 441);
    EXPECT_LE(std::abs(match.lag), static_cast<long>(song.sound.rate / 1000)) << "lag in samples";
    EXPECT_LT(match.relativeError, 0.15);
}

} // namespace
