// A video cut into parts that processes of their own draw side by side: the joined video is
// the one a single process makes, frame for frame, and a part that fails or a stop request
// leaves nothing behind.

#include "capture_support.hpp"

#include "app/show_driver.hpp"
#include "capture/part_split.hpp"

#include <SFML/Graphics/RenderTexture.hpp>

#include "support/files.hpp"
#include "support/work_folder.hpp"

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

using namespace capture;
using namespace support;

namespace {

// The frames from 30 s on: the names rise 200 pixels a second, so neighbouring frames differ
// by a few pixels of every name and a frame doubled or lost at a join cannot pass for the
// right one. One frame over 6 s, so that a part lasts no whole number of milliseconds, as
// most parts do.
const long firstFrame = 30 * 60;
const long frameCount = 6 * 60 + 1;
const double videoSeconds = frameCount / 60.0;

std::string moment(long frame)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(frame) / 60.0);
    return text;
}

// The frames at which the tool says its parts start.
std::vector<long> partStarts(const std::string& err)
{
    std::smatch found;
    std::vector<long> starts;
    if (!std::regex_search(err, found, std::regex("in ([0-9]+) parts, starting at frames((?: [0-9]+)+)")))
        return starts;
    std::istringstream numbers(found[2].str());
    long frame = 0;
    while (numbers >> frame)
        starts.push_back(frame);
    return starts;
}

// ffmpeg's PSNR of each frame of `b` against the same frame of `a` (the average over Y, U, V).
std::vector<double> framePsnr(const std::string& a, const std::string& b, const TempFolder& scratch)
{
    const std::string stats = scratch.file("psnr.txt");
    run({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", a, "-i", b, "-lavfi",
         "[0:v][1:v]psnr=stats_file=" + stats, "-f", "null", "-"},
        "/");
    std::vector<double> values;
    std::istringstream lines(readFile(stats));
    std::string line;
    std::smatch found;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, found, std::regex("psnr_avg:([0-9.]+|inf)")))
            values.push_back(found[1] == "inf" ? 99.0 : std::atof(found[1].str().c_str()));
    }
    return values;
}

// The presentation times of the video's frames in seconds, in order.
std::vector<double> frameTimes(const std::string& file)
{
    const RunResult probe = run({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "packet=pts_time", "-of", "csv=p=0", file},
                                "/");
    std::vector<double> times;
    std::istringstream lines(probe.out);
    double time = 0.0;
    while (lines >> time)
        times.push_back(time);
    std::sort(times.begin(), times.end());
    return times;
}

TEST(CaptureParts, TheJoinedVideoIsTheOneOneProcessMakes)
{
    TempFolder out;
    const std::string from = moment(firstFrame);
    const std::string to = moment(firstFrame + frameCount);
    const RunResult parts =
        runTool({"--video", out.file("parts.mp4"), "--from", from, "--to", to, "--jobs", "3"});
    ASSERT_EQ(parts.status, 0) << describe(parts);
    const std::vector<long> starts = partStarts(parts.err);
    ASSERT_EQ(starts.size(), 3u) << parts.err;
    EXPECT_EQ(starts.front(), firstFrame);
    EXPECT_EQ(splitLines(parts.err).front(),
              "morbeku-capture: the video in 3 parts at once: as --jobs 3 asks");
    // Every progress line counts frames done, at a speed measured.
    for (const std::string& line : splitLines(parts.err)) {
        std::smatch found;
        if (std::regex_search(line, found,
                              std::regex("^morbeku-capture: frame ([0-9]+) .*, ([0-9.]+)x real time"))) {
            EXPECT_GT(std::stol(found[1]), 0) << line;
            EXPECT_GT(std::atof(found[2].str().c_str()), 0.0) << line;
        }
    }
    const RunResult single =
        runTool({"--video", out.file("single.mp4"), "--from", from, "--to", to, "--jobs", "1"});
    ASSERT_EQ(single.status, 0) << describe(single);

    // The counts and durations of picture and sound.
    for (const char* file : {"parts.mp4", "single.mp4"}) {
        SCOPED_TRACE(file);
        auto video = probeStream(out.file(file), "v:0");
        EXPECT_EQ(video["nb_read_packets"], std::to_string(frameCount));
        EXPECT_EQ(video["r_frame_rate"], "60/1");
        EXPECT_EQ(video["pix_fmt"], "yuv420p");
        // Joined without re-encoding, the parts keep the tags their encoders wrote.
        EXPECT_EQ(video["color_space"], "bt709");
        EXPECT_EQ(video["color_primaries"], "bt709");
        EXPECT_EQ(video["color_transfer"], "bt709");
        EXPECT_EQ(video["color_range"], "tv");
        EXPECT_NEAR(std::atof(video["duration"].c_str()), videoSeconds, 0.001);
        auto audio = probeStream(out.file(file), "a:0");
        EXPECT_EQ(audio["codec_name"], "aac");
        EXPECT_NEAR(std::atof(audio["duration"].c_str()), videoSeconds, 0.03);
        EXPECT_NEAR(probeDuration(out.file(file)), videoSeconds, 0.03);
        // Frame n is shown n/60 s after the first, on both sides of every join.
        const std::vector<double> times = frameTimes(out.file(file));
        ASSERT_EQ(times.size(), static_cast<std::size_t>(frameCount));
        for (std::size_t n = 0; n < times.size(); ++n)
            ASSERT_NEAR(times[n] * 60.0, static_cast<double>(n), 0.01) << "frame " << n;
    }

    // Frame for frame the same pictures, within what the encoding loses.
    const std::vector<double> same = framePsnr(out.file("single.mp4"), out.file("parts.mp4"), out);
    ASSERT_EQ(same.size(), static_cast<std::size_t>(frameCount));
    for (std::size_t i = 0; i < same.size(); ++i)
        EXPECT_GT(same[i], 40.0) << "video frame " << i;

    // At each join, the last frame of one part and the first of the next against stills of
    // the same moments: each is its own moment, not its neighbour.
    for (std::size_t j = 1; j < starts.size(); ++j) {
        const long join = starts[j];
        SCOPED_TRACE("join at frame " + std::to_string(join));
        ASSERT_GT(join, starts[j - 1]);
        ASSERT_LT(join, firstFrame + frameCount);
        const std::string before = out.file("still-" + std::to_string(join - 1) + ".png");
        const std::string after = out.file("still-" + std::to_string(join) + ".png");
        const RunResult stills =
            runTool({"--still", moment(join - 1), before, "--still", moment(join), after});
        ASSERT_EQ(stills.status, 0) << describe(stills);
        sf::Image stillBefore, stillAfter;
        ASSERT_TRUE(stillBefore.loadFromFile(before));
        ASSERT_TRUE(stillAfter.loadFromFile(after));
        const sf::Image frameBefore =
            videoFrame(out.file("parts.mp4"), static_cast<int>(join - 1 - firstFrame), out);
        const sf::Image frameAfter =
            videoFrame(out.file("parts.mp4"), static_cast<int>(join - firstFrame), out);
        const double matchBefore = psnr(stillBefore, frameBefore);
        const double matchAfter = psnr(stillAfter, frameAfter);
        EXPECT_GT(matchBefore, 40.0);
        EXPECT_GT(matchAfter, 40.0);
        EXPECT_LT(psnr(stillAfter, frameBefore), matchBefore - 6.0);
        EXPECT_LT(psnr(stillBefore, frameAfter), matchAfter - 6.0);
    }

    // The one soundtrack over the whole, in step with the picture.
    Song song;
    ASSERT_TRUE(readSong(song));
    RecordedSound decoded;
    ASSERT_TRUE(decodeAudio(out.file("parts.mp4"), out, decoded));
    const std::size_t frames = static_cast<std::size_t>(videoSeconds * song.sound.rate);
    const Alignment match = align(decoded, playedSong(song, 30LL * song.sound.rate, frames), 441);
    EXPECT_LE(std::abs(match.lag), static_cast<long>(song.sound.rate / 1000)) << "lag in samples";
    EXPECT_LT(match.relativeError, 0.15);
}

// The lines of the show's own (the registries', SFML's), in order: every line the tool does
// not start with its name.
std::vector<std::string> showLines(const std::string& err)
{
    std::vector<std::string> lines;
    for (const std::string& line : splitLines(err)) {
        if (line.rfind("morbeku-capture: ", 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

// The index of the first progress line ("morbeku-capture: frame N ..."), or the count of lines.
std::size_t firstProgressLine(const std::string& err)
{
    const std::vector<std::string> lines = splitLines(err);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("morbeku-capture: frame ", 0) == 0)
            return i;
    }
    return lines.size();
}

TEST(CaptureParts, EachFaultOfTheShowIsReportedOnceBeforeTheProgress)
{
    // A sprite list that breaks off: its parse fault, then every sprite asked for is missing.
    WorkFolder work;
    ASSERT_TRUE(work.ready());
    work.write("assets/sprites.json", "{ \"sprites\": { \"black\": { \"texture\": \"black\",");

    // One process through the same frames says what the show says.
    TempFolder out;
    const RunResult alone =
        runTool({"--still", moment(firstFrame + frameCount - 1), out.file("still.png")}, {}, work.showPath());
    ASSERT_EQ(alone.status, 0) << describe(alone);
    const std::vector<std::string> expected = showLines(alone.err);
    ASSERT_FALSE(expected.empty()) << "the broken list made no line: the test proves nothing";
    ASSERT_NE(alone.err.find("SpriteManager: Error while parsing JSON."), std::string::npos) << alone.err;

    const RunResult parts = runTool({"--video", out.file("parts.mp4"), "--from", moment(firstFrame), "--to",
                                     moment(firstFrame + frameCount), "--jobs", "3"},
                                    {}, work.showPath());
    ASSERT_EQ(parts.status, 0) << describe(parts);
    ASSERT_EQ(partStarts(parts.err).size(), 3u) << parts.err;
    EXPECT_EQ(showLines(parts.err), expected) << parts.err;
    // All of them before the first progress line.
    const std::vector<std::string> lines = splitLines(parts.err);
    const std::size_t progress = firstProgressLine(parts.err);
    ASSERT_LT(progress, lines.size()) << parts.err;
    for (std::size_t i = progress; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("morbeku-capture: ", 0), 0u) << "line " << i << ": " << lines[i];
}

// The show's first name scroller frame as the tool's pass meets it: the first frame takes no
// time, every other 1/60 s, on a tiny target.
long scrollerStartFrame()
{
    sf::RenderTexture target;
    if (!target.create(64, 36))
        return -1;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(showFolder);
    loadShow();
    long frame = 0;
    for (; frame < 60 * 60; ++frame) {
        const FrameReport report = stepShow(target, frame == 0 ? 0.0f : 1.0f / framesPerSecond);
        if (report.scene == ShowScene::nameScroller)
            break;
    }
    std::filesystem::current_path(before);
    return frame;
}

// A video across the intro's end is cut where the parts cost the same, an intro frame counting
// introFrameCost: where the names start is found by the pass that runs before the parts.
TEST(CaptureParts, PartsAcrossTheIntrosEndAreCutByTheIntrosWeight)
{
    const long scrollerStart = scrollerStartFrame();
    ASSERT_GT(scrollerStart, 10 * 60);
    ASSERT_LT(scrollerStart, 25 * 60);
    const std::int64_t first = 10 * 60, end = 25 * 60;
    std::vector<long> expected, unweighted;
    for (const PartRange& part : splitParts(first, end, 2, shortestPart, scrollerStart, introFrameCost, "."))
        expected.push_back(static_cast<long>(part.firstFrame));
    for (const PartRange& part : splitParts(first, end, 2, shortestPart, 0, introFrameCost, "."))
        unweighted.push_back(static_cast<long>(part.firstFrame));
    ASSERT_NE(expected, unweighted) << "the intro's weight should move the cut";

    TempFolder out;
    const RunResult result =
        runTool({"--video", out.file("across.mp4"), "--from", "10", "--to", "25", "--jobs", "2"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(partStarts(result.err), expected) << result.err;
}

TEST(CaptureParts, TheFirstLineSaysHowManyPartsRunAndWhy)
{
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    // The cores this test may give the tool: the first one or two of its own.
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &mine))
            cores.push_back(cpu);
    }
    struct Case {
        std::string cpus;
        std::string says;
    };
    std::vector<Case> cases = {{std::to_string(cores[0]), "the video in one process: 1 core to run on"}};
    if (cores.size() == 2)
        cases.push_back({std::to_string(cores[0]) + "," + std::to_string(cores[1]), "2 cores to run on"});
    for (const Case& c : cases) {
        SCOPED_TRACE("taskset -c " + c.cpus);
        TempFolder out;
        std::vector<std::string> argv = {"/usr/bin/taskset",
                                         "-c",
                                         c.cpus,
                                         toolPath,
                                         "--video",
                                         out.file("v.mp4"),
                                         "--from",
                                         moment(firstFrame),
                                         "--to",
                                         moment(firstFrame + frameCount)};
        const RunResult result = run(argv, showFolder);
        ASSERT_EQ(result.status, 0) << describe(result);
        const std::vector<std::string> lines = splitLines(result.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("morbeku-capture: the video in ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        // The count it names is the count that runs.
        std::smatch found;
        if (std::regex_search(lines[0], found, std::regex("the video in ([0-9]+) parts at once"))) {
            EXPECT_EQ(partStarts(result.err).size(), std::stoul(found[1])) << result.err;
        } else {
            EXPECT_NE(lines[0].find("in one process"), std::string::npos) << lines[0];
            EXPECT_EQ(result.err.find(" parts, starting at frames"), std::string::npos) << result.err;
        }
    }
}

// Stand-ins for ffmpeg that break the encoder of the second part only: it fails at once, or it
// kills the part that runs it. Every other run is the real ffmpeg.
const char* const secondPartFails = "#!/bin/sh\n"
                                    "for a; do last=\"$a\"; done\n"
                                    "case \"$last\" in *part-001.mp4) exit 1;; esac\n"
                                    "exec /usr/bin/ffmpeg \"$@\"\n";
const char* const secondPartKilled = "#!/bin/sh\n"
                                     "for a; do last=\"$a\"; done\n"
                                     "case \"$last\" in *part-001.mp4) kill -KILL $PPID; exit 1;; esac\n"
                                     "exec /usr/bin/ffmpeg \"$@\"\n";

TEST(CaptureParts, AFailingPartStopsTheRestAndLeavesNothing)
{
    struct Case {
        const char* script;
        std::string says;
    };
    for (const Case& c : {Case{secondPartFails, "failed: exit status 1"},
                          Case{secondPartKilled, "failed: killed by signal 9"}}) {
        SCOPED_TRACE(c.says);
        TempFolder tools;
        makeExecutable(writeFile(tools.file("ffmpeg"), c.script));
        TempFolder out;
        const RunResult result = runTool({"--video", out.file("show.mp4"), "--from", moment(firstFrame),
                                          "--to", moment(firstFrame + frameCount), "--jobs", "3"},
                                         {{"PATH", tools.path() + ":/usr/bin:/bin"}});
        EXPECT_TRUE(result.exited) << describe(result);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_NE(result.err.find("part 2 of 3 (frames "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("nothing written"), std::string::npos) << result.err;
        EXPECT_EQ(out.listing(), std::vector<std::string>{});
        EXPECT_EQ(processesNaming(out.path()), std::vector<std::string>{});
    }
}

} // namespace
