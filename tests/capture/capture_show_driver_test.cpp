// The door through which the capture tool drives the show (app/show_driver.hpp), against the
// real start-up in the shipped working folder and the whole show at 1/60 s a frame on a tiny
// target: what each frame step reports is where the show is, and the facts it offers are the
// show's own.

#include "app/show_driver.hpp"

#include "support/files.hpp"
#include "support/show.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

TEST(CaptureShowDriver, EachStepReportsWhereTheShowIsUntilItsEnd)
{
    sf::RenderTexture target;
    ASSERT_TRUE(target.create(64, 36));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(support::showFolder);
    std::ostringstream lines;
    std::streambuf* const cerrBuffer = std::cerr.rdbuf(lines.rdbuf());
    loadShow();

    // Far beyond the show's three and a half minutes: a net for a show that does not end.
    const std::size_t most = 60 * 60 * 10;
    std::vector<FrameReport> reports;
    do {
        reports.push_back(stepShow(target, reports.empty() ? 0.0f : 1.0f / framesPerSecond));
    } while (reports.back().goesOn && reports.size() < most);
    std::cerr.rdbuf(cerrBuffer);
    std::filesystem::current_path(before);
    EXPECT_EQ(lines.str(), "") << "the shipped content holds every key the show asks for";

    // It goes on until one frame says it has ended: that frame is the last.
    ASSERT_FALSE(reports.back().goesOn) << "no end in " << most << " frames";
    // The intro, then the names, and never the intro again.
    std::size_t namesStart = 0;
    while (namesStart < reports.size() && reports[namesStart].scene == ShowScene::intro)
        ++namesStart;
    ASSERT_LT(namesStart, reports.size());
    // The intro runs 17 s and a few frames (its timers' float sums).
    EXPECT_GE(namesStart, 17u * framesPerSecond);
    EXPECT_LE(namesStart, 17u * framesPerSecond + 4);
    for (std::size_t frame = namesStart; frame < reports.size(); ++frame)
        ASSERT_EQ(reports[frame].scene, ShowScene::nameScroller) << "frame " << frame;

    // The song is asked for once, on the first frame.
    for (std::size_t frame = 0; frame < reports.size(); ++frame)
        ASSERT_EQ(reports[frame].songPlays, 1u) << "frame " << frame;
    // The names are there from the name scroller's first frame on, all 121 of them.
    EXPECT_EQ(reports[namesStart - 1].names, 0u);
    EXPECT_EQ(reports[namesStart].names, 121u);
    EXPECT_EQ(reports.back().names, 121u);

    // The scroller's timers are the ones it ran by: a release for each name and one that
    // finds none, then the end; each timer drops its overshoot, so each may take a frame more.
    const NameScrollerTimers timers = nameScrollerTimers();
    const double seconds = 122.0 * timers.releaseEvery + timers.endAfter;
    const double namesFrames = static_cast<double>(reports.size() - namesStart);
    EXPECT_GE(namesFrames, std::floor(seconds * framesPerSecond));
    EXPECT_LE(namesFrames, std::ceil(seconds * framesPerSecond) + 123.0);

    // The song the intro plays, as the shipped list has it.
    EXPECT_EQ(std::string(showSongKey), "demo_song");
    const MusicEntry* song = showSong();
    ASSERT_NE(song, nullptr);
    const nlohmann::json list =
        nlohmann::json::parse(support::readFile(support::showFolder + "/assets/music.json"), nullptr, false);
    ASSERT_FALSE(list.is_discarded());
    const nlohmann::json& entry = list.at("music").at("demo_song");
    EXPECT_EQ(song->file, entry.at("file").get<std::string>());
    EXPECT_EQ(song->volume, entry.value("volume", 100));
    EXPECT_DOUBLE_EQ(song->loopTo, entry.value("loopTo", 0.0));
}

} // namespace
