// The capture tool as a user runs it: its refusals, its silence, its stills and a short video.

#include "capture_support.hpp"

#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/work_folder.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace capture;
using namespace support;

namespace {

const sf::IntRect wholeFrame(0, 0, 1920, 1080);

struct BadArguments {
    std::vector<std::string> args; // "OUT/" stands for the output folder
    std::string message;
};

TEST(CaptureArguments, NonsenseIsRefusedWithAReason)
{
    const std::vector<BadArguments> cases = {
        {{}, "nothing to do"},
        {{"--still"}, "--still wants two values"},
        {{"--still", "1"}, "--still wants two values"},
        {{"--still", "soon", "OUT/a.png"}, "--still wants a time in seconds"},
        {{"--still", "-1", "OUT/a.png"}, "--still wants a time in seconds"},
        {{"--still", "nan", "OUT/a.png"}, "--still wants a time in seconds"},
        {{"--still", "2x", "OUT/a.png"}, "--still wants a time in seconds"},
        {{"--still", "1", "OUT/a.jpg"}, "must end in .png"},
        {{"--video"}, "--video wants a value"},
        {{"--video", "OUT/a.mp4", "--video", "OUT/b.mp4"}, "--video is given twice"},
        {{"--from", "1", "--to", "2"}, "--from and --to only limit a --video"},
        {{"--video", "OUT/a.mp4", "--from", "5", "--to", "5"}, "--to must come at least one frame"},
        {{"--video", "OUT/a.mp4", "--from", "5", "--to", "4"}, "--to must come at least one frame"},
        {{"--video", "OUT/a.mp4", "--to"}, "--to wants a value"},
        {{"--video", "OUT/a.mp4", "--from", "1", "--from", "2"}, "--from is given twice"},
        {{"--frames", "10"}, "unknown argument '--frames'"},
        {{"--video", "OUT/a.mp4", "--jobs"}, "--jobs wants a value"},
        {{"--video", "OUT/a.mp4", "--jobs", "0"},
         "--jobs wants a number of processes from 1 to 256, not '0'"},
        {{"--video", "OUT/a.mp4", "--jobs", "257"},
         "--jobs wants a number of processes from 1 to 256, not '257'"},
        {{"--video", "OUT/a.mp4", "--jobs", "-2"},
         "--jobs wants a number of processes from 1 to 256, not '-2'"},
        {{"--video", "OUT/a.mp4", "--jobs", "+2"},
         "--jobs wants a number of processes from 1 to 256, not '+2'"},
        {{"--video", "OUT/a.mp4", "--jobs", "2.5"},
         "--jobs wants a number of processes from 1 to 256, not '2.5'"},
        {{"--video", "OUT/a.mp4", "--jobs", "two"},
         "--jobs wants a number of processes from 1 to 256, not 'two'"},
        {{"--video", "OUT/a.mp4", "--jobs", ""}, "--jobs wants a number of processes from 1 to 256, not ''"},
        {{"--video", "OUT/a.mp4", "--jobs", "99999999999999999999"}, "--jobs wants a number of processes"},
        {{"--video", "OUT/a.mp4", "--jobs", "2", "--jobs", "3"}, "--jobs is given twice"},
        {{"--still", "1", "OUT/a.png", "--jobs", "2"}, "--jobs only splits a --video"},
    };
    for (const BadArguments& bad : cases) {
        TempFolder out;
        std::vector<std::string> args;
        for (const std::string& arg : bad.args)
            args.push_back(arg.rfind("OUT/", 0) == 0 ? out.file(arg.substr(4)) : arg);
        const RunResult result = runTool(args);
        SCOPED_TRACE(bad.message);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 2) << describe(result);
        EXPECT_NE(result.err.find(bad.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
        EXPECT_TRUE(out.listing().empty());
    }
}

TEST(CaptureArguments, HelpNamesEveryOption)
{
    const RunResult result = runTool({"--help"});
    EXPECT_EQ(result.status, 0) << describe(result);
    for (const char* option :
         {"--still SECONDS FILE.png", "--video FILE.mp4", "--from SECONDS", "--to SECONDS", "--jobs N"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option << " in:\n" << result.out;
    // The build's tool speaks of the build's folders.
    EXPECT_NE(result.out.find("the show's working folder (the one holding assets/, e.g. build/show/)"),
              std::string::npos)
        << result.out;
}

// The path with every link resolved, as the kernel names a program's file.
std::string resolved(const std::string& path)
{
    char* full = ::realpath(path.c_str(), nullptr);
    const std::string result = full ? full : "";
    std::free(full);
    return result;
}

// The very binary of the build, copied into the package's layout under a root of its own: its
// help and its hint name that layout's folders, found from its own place; without the show's
// folder beside it, it is a build's program again.
TEST(CaptureArguments, HelpAndHintFollowTheProgramsPlace)
{
    TempFolder root;
    ASSERT_TRUE(root.ready());
    const std::string rootPath = resolved(root.path());
    const std::string programs = rootPath + "/usr/lib/games/morbeku";
    const std::string show = rootPath + "/usr/share/games/morbeku";
    for (const std::string& folder : {rootPath + "/usr", rootPath + "/usr/lib", rootPath + "/usr/lib/games",
                                      programs, rootPath + "/usr/share", rootPath + "/usr/share/games", show})
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
    const std::string tool = programs + "/morbeku-capture";
    ASSERT_FALSE(writeFile(tool, readFile(toolPath)).empty());
    ASSERT_TRUE(makeExecutable(tool));
    TempFolder caller;
    const std::vector<std::string> still = {tool, "--still", "1", caller.file("still.png")};

    // No assets/ in the show's folder yet: the build's words.
    RunResult result = run({tool, "--help"}, caller.path());
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_NE(result.out.find("e.g. build/show/"), std::string::npos) << result.out;
    result = run(still, caller.path());
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_NE(result.err.find("run me in the show's working folder (build/show/ after a build)"),
              std::string::npos)
        << result.err;

    ASSERT_EQ(::mkdir((show + "/assets").c_str(), 0755), 0);
    result = run({tool, "--help"}, caller.path());
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_NE(result.out.find("Plays the show of " + show + "/ off-screen"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("--video FILE.mp4"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("build"), std::string::npos) << result.out;
    result = run(still, caller.path());
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_NE(result.err.find("no assets/ folder in " + resolved(caller.path()) + ": start me as " +
                              rootPath + "/usr/games/morbeku-capture, which runs me in the show's folder " +
                              show + "/"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(caller.listing().empty());
}

TEST(CaptureRefusals, MissingFolderFfmpegOrDisplayStopsBeforeAnyWork)
{
    TempFolder empty;
    TempFolder noTools;
    struct Case {
        std::string what;
        std::string cwd;
        EnvChanges env;
        bool video;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no assets folder", empty.path(), {}, false, "no assets/ folder in " + empty.path()},
        {"no ffmpeg on PATH", showFolder, {{"PATH", noTools.path()}}, true, "there is none on PATH"},
        {"no X display", showFolder, {{"DISPLAY", std::nullopt}}, false, "DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder out;
        const std::vector<std::string> args =
            c.video ? std::vector<std::string>{"--video", out.file("show.mp4")}
                    : std::vector<std::string>{"--still", "1", out.file("still.png")};
        const RunResult result = runTool(args, c.env, c.cwd);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(out.listing().empty());
    }
}

TEST(CaptureRefusals, AVideoTargetThatCannotTakeItIsRefusedBeforeAnyWork)
{
    TempFolder out;
    ASSERT_EQ(::mkdir(out.file("folder.mp4").c_str(), 0755), 0);
    // The work folder beside a video is named ".NAME.capture-PID-XXXXXX", 24 bytes more than
    // the video's name, and names here hold at most 255 bytes.
    const std::string tooLong(232, 'v');
    struct Case {
        std::string target;
        std::string message;
    };
    const std::vector<Case> cases = {
        {out.file("folder.mp4"), "cannot write the video to " + out.file("folder.mp4") + ": it is a folder"},
        {out.file(tooLong), "its name is 232 bytes long, and the work folder beside it needs 24 more"},
        {out.path() + "/", "--video wants a file name, not the folder " + out.path() + "/"},
        {out.file("missing/show.mp4"), "cannot write the video: no folder " + out.file("missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RunResult result = runTool({"--video", c.target});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Refused before the plan of the work is even made, and nothing written.
        EXPECT_EQ(result.err.find("the video in"), std::string::npos) << result.err;
        EXPECT_EQ(out.listing(), std::vector<std::string>{"folder.mp4"});
    }
}

TEST(CaptureSound, NeverOpensARealSoundDevice)
{
    // OpenAL Soft set up to record its output to a file: the file appears as soon as a device
    // opens. The probe opens one the way the show does; the tool must not.
    TempFolder work;
    writeFile(work.file("wave.conf"),
              "[general]\ndrivers = wave\n[wave]\nfile = " + work.file("probe.wav") + "\n");
    const RunResult probe =
        run({MORBEKU_SOUND_PROBE}, work.path(), {{"ALSOFT_CONF", work.file("wave.conf")}});
    ASSERT_EQ(probe.status, 0) << describe(probe);
    ASSERT_TRUE(exists(work.file("probe.wav")))
        << "the probe's device did not record: the test proves nothing";

    writeFile(work.file("wave.conf"),
              "[general]\ndrivers = wave\n[wave]\nfile = " + work.file("tool.wav") + "\n");
    const RunResult result =
        runTool({"--still", "0.5", work.file("still.png")}, {{"ALSOFT_CONF", work.file("wave.conf")}});
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(exists(work.file("still.png")));
    EXPECT_FALSE(exists(work.file("tool.wav")));
}

TEST(CaptureStills, FramesDrawnSmallAdvanceTheShowLikeFullOnes)
{
    // 3.5 s is in the first logo's fade-in, where every frame has its own opacity. One run
    // draws every frame up to it at full size (the video asks for them), the other only the
    // still's own frame.
    TempFolder out;
    const RunResult alone = runTool({"--still", "3.5", out.file("alone.png")});
    ASSERT_EQ(alone.status, 0) << describe(alone);
    const RunResult drawn = runTool({"--video", out.file("drawn.mp4"), "--from", "0", "--to", "3.6",
                                     "--still", "3.5", out.file("drawn.png")});
    ASSERT_EQ(drawn.status, 0) << describe(drawn);

    sf::Image a, b;
    ASSERT_TRUE(a.loadFromFile(out.file("alone.png")));
    ASSERT_TRUE(b.loadFromFile(out.file("drawn.png")));
    ASSERT_EQ(a.getSize(), sf::Vector2u(1920, 1080));
    EXPECT_EQ(meanDifference(a, b, wholeFrame), 0.0);
    // The moment is not a blank frame, so the comparison means something.
    EXPECT_GT(meanLevel(a, sf::IntRect(660, 340, 600, 400)), 5.0);
}

TEST(CaptureStills, AMomentAfterTheEndIsReportedAndTheRestWritten)
{
    TempFolder out;
    const RunResult result =
        runTool({"--still", "1", out.file("early.png"), "--still", "3000", out.file("late.png")});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_NE(result.err.find("the show ends at "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("no still at 3000.000 s for " + out.file("late.png")), std::string::npos)
        << result.err;
    EXPECT_TRUE(exists(out.file("early.png")));
    EXPECT_FALSE(exists(out.file("late.png")));
}

TEST(CaptureVideo, PartOfTheShowHasItsFramesAndItsPartOfTheSong)
{
    // 38 s to 41 s: the names are rising, and the song reaches its end at 40 s and goes on
    // from its loop point.
    TempFolder out;
    const RunResult result = runTool({"--video", out.file("part.mp4"), "--from", "38", "--to", "41",
                                      "--still", "39.5", out.file("still.png")});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(out.listing(), (std::vector<std::string>{"part.mp4", "still.png"}));

    auto video = probeStream(out.file("part.mp4"), "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "1920");
    EXPECT_EQ(video["height"], "1080");
    EXPECT_EQ(video["r_frame_rate"], "60/1");
    EXPECT_EQ(video["nb_read_packets"], "180");
    EXPECT_NEAR(std::atof(video["duration"].c_str()), 3.0, 0.001);

    Song song;
    ASSERT_TRUE(readSong(song));
    auto audio = probeStream(out.file("part.mp4"), "a:0");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], std::to_string(song.sound.rate));
    EXPECT_NEAR(std::atof(audio["duration"].c_str()), 3.0, 0.03);
    EXPECT_NEAR(probeDuration(out.file("part.mp4")), 3.0, 0.03);

    // The picture: video frame 90 is the show at 39.5 s, upright; six frames away the names
    // stand 20 pixels off.
    sf::Image still;
    ASSERT_TRUE(still.loadFromFile(out.file("still.png")));
    ASSERT_EQ(still.getSize(), sf::Vector2u(1920, 1080));
    const sf::Image same = videoFrame(out.file("part.mp4"), 90, out);
    const sf::Image off = videoFrame(out.file("part.mp4"), 84, out);
    ASSERT_EQ(same.getSize(), still.getSize()) << "video frame 90 was not decoded";
    ASSERT_EQ(off.getSize(), still.getSize()) << "video frame 84 was not decoded";
    const double sameDifference = meanDifference(still, same, wholeFrame);
    const double offDifference = meanDifference(still, off, wholeFrame);
    std::cout << "mean difference from the still: " << sameDifference << " at its frame, " << offDifference
              << " six frames away" << std::endl;
    EXPECT_LT(sameDifference, 1.0);
    // The frame six away differs plainly more than the encoding's loss: the names are there to
    // tell the frames apart, and the matching one is the right one.
    EXPECT_GT(offDifference, 3.0 * sameDifference);
    EXPECT_GT(offDifference, sameDifference + 1.0);

    // The sound: the song from 38 s on, through its loop, in step with the picture.
    RecordedSound decoded;
    ASSERT_TRUE(decodeAudio(out.file("part.mp4"), out, decoded));
    const std::size_t frames = static_cast<std::size_t>(3 * song.sound.rate);
    const Alignment match = align(decoded, playedSong(song, 38LL * song.sound.rate, frames), 441);
    EXPECT_LE(std::abs(match.lag), static_cast<long>(song.sound.rate / 1000)) << "lag in samples";
    EXPECT_LT(match.relativeError, 0.15);
}

TEST(CaptureVideo, APlayerShowsTheColoursOfTheStill)
{
    // A test card of saturated colours (the logos' pinks and cyans among them) in place of the
    // first logo, which stands at full opacity over black at 5.5 s: that frame is the card.
    const std::vector<sf::Color> colours = {
        {255, 0, 0},     {0, 255, 0},   {0, 0, 255},     {0, 255, 255},   {255, 0, 255},   {255, 255, 0},
        {255, 255, 255}, {0, 0, 0},     {255, 60, 190},  {90, 230, 255},  {30, 170, 255},  {191, 0, 191},
        {191, 191, 0},   {0, 191, 191}, {128, 0, 255},   {255, 128, 0},   {64, 0, 0},      {0, 64, 0},
        {0, 0, 64},      {64, 64, 64},  {128, 128, 128}, {192, 192, 192}, {224, 172, 105}, {16, 200, 40},
    };
    const unsigned columns = 8, patchWidth = 1920 / columns, patchHeight = 1080 / 3;
    WorkFolder work;
    ASSERT_TRUE(work.ready());
    sf::Image card;
    card.create(1920, 1080, sf::Color::Black);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const unsigned left = static_cast<unsigned>(i % columns) * patchWidth;
        const unsigned top = static_cast<unsigned>(i / columns) * patchHeight;
        for (unsigned y = top; y < top + patchHeight; ++y)
            for (unsigned x = left; x < left + patchWidth; ++x)
                card.setPixel(x, y, colours[i]);
    }
    ASSERT_TRUE(card.saveToFile(work.file("assets/card.png")));
    work.write("assets/textures.json",
               "{ \"textures\": {\n"
               "  \"black\": { \"file\": \"assets/black.png\", \"repeated\": true },\n"
               "  \"tulvo\": { \"file\": \"assets/card.png\" },\n"
               "  \"morbeku\": { \"file\": \"assets/morbeku.png\" } } }\n");

    TempFolder out;
    const RunResult result = runTool(
        {"--video", out.file("card.mp4"), "--from", "5", "--to", "6", "--still", "5.5", out.file("card.png")},
        {}, work.showPath());
    ASSERT_EQ(result.status, 0) << describe(result);

    // The stream says how its colours are to be shown.
    auto video = probeStream(out.file("card.mp4"), "v:0");
    EXPECT_EQ(video["color_primaries"], "bt709");
    EXPECT_EQ(video["color_transfer"], "bt709");
    EXPECT_EQ(video["color_space"], "bt709");
    EXPECT_EQ(video["color_range"], "tv");

    sf::Image still;
    ASSERT_TRUE(still.loadFromFile(out.file("card.png")));
    const sf::Image played = videoFrameAsPlayed(out.file("card.mp4"), 30, out);
    ASSERT_EQ(played.getSize(), sf::Vector2u(1920, 1080));
    // Each patch's middle, away from its edges, where the chroma of neighbours mixes.
    double worst = 0.0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const int left = static_cast<int>(i % columns * patchWidth);
        const int top = static_cast<int>(i / columns * patchHeight);
        SCOPED_TRACE(::testing::Message() << "colour " << int(colours[i].r) << "," << int(colours[i].g) << ","
                                          << int(colours[i].b));
        // The still shows the card as drawn, so the comparison is with the colours themselves.
        ASSERT_EQ(still.getPixel(unsigned(left + 120), unsigned(top + 180)), colours[i]);
        const sf::IntRect middle(left + 40, top + 60, static_cast<int>(patchWidth) - 80,
                                 static_cast<int>(patchHeight) - 120);
        const sf::Color drawn = colours[i];
        const std::vector<double> stillMean = meanColour(still, middle);
        const std::vector<double> playedMean = meanColour(played, middle);
        for (int c = 0; c < 3; ++c) {
            const double difference = std::abs(stillMean[c] - playedMean[c]);
            worst = std::max(worst, difference);
            EXPECT_LE(difference, 2.0) << "channel " << c << " ("
                                       << int(c == 0   ? drawn.r
                                              : c == 1 ? drawn.g
                                                       : drawn.b)
                                       << "): still " << stillMean[c] << ", played " << playedMean[c];
        }
    }
    std::cout << "largest difference of a colour between the still and the video as played: " << worst
              << " levels" << std::endl;
}

// A stand-in for ffmpeg: fails at once, or takes the frames and then fails while adding the
// soundtrack, after writing part of its output file.
const char* const ffmpegFailingAtOnce = "#!/bin/sh\nexit 1\n";
const char* const ffmpegFailingLate =
    "#!/bin/sh\n"
    "for a; do last=\"$a\"; done\n"
    "out=\"${last#file:}\"\n"
    "case \" $* \" in *\" -nostdin \"*) printf partial > \"$out\"; exit 1;; esac\n"
    "cat > /dev/null\n"
    "printf partial > \"$out\"\n";

TEST(CaptureVideo, FailingFfmpegLeavesNoFile)
{
    for (const char* script : {ffmpegFailingAtOnce, ffmpegFailingLate}) {
        SCOPED_TRACE(script);
        TempFolder tools;
        makeExecutable(writeFile(tools.file("ffmpeg"), script));
        TempFolder out;
        const RunResult result = runTool({"--video", out.file("show.mp4"), "--from", "0", "--to", "0.5"},
                                         {{"PATH", tools.path() + ":/usr/bin:/bin"}});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_NE(result.err.find("ffmpeg"), std::string::npos) << result.err;
        EXPECT_TRUE(out.listing().empty());
    }
}

TEST(CaptureVideo, InterruptedVideoLeavesNoFileAndNoProcess)
{
    struct Case {
        int signalNumber;
        const char* jobs;
    };
    // In one process, and cut into parts drawn by processes of their own.
    for (const Case& c : {Case{SIGINT, "1"}, Case{SIGTERM, "1"}, Case{SIGINT, "3"}, Case{SIGTERM, "3"}}) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(c.signalNumber) + ", --jobs " + c.jobs);
        TempFolder out;
        ChildProcess tool;
        ASSERT_TRUE(
            tool.start(childSetup({toolPath, "--video", out.file("show.mp4"), "--jobs", c.jobs}, showFolder)))
            << tool.ending();
        // Wait until frames reach an encoder's file, so the stop lands in the middle of the
        // work. The limit is only a safety net: the tool's own progress ends the wait.
        bool working = false;
        for (int i = 0; i < 5600 && !working; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const std::string& file : out.listing()) {
                struct stat info {};
                if (file.size() > 4 && file.compare(file.size() - 4, 4, ".mp4") == 0 &&
                    file.find('/') != std::string::npos && stat(out.file(file).c_str(), &info) == 0 &&
                    info.st_size > 100000)
                    working = true;
            }
        }
        ASSERT_TRUE(working) << "the video never got under way";
        ::kill(tool.pid(), c.signalNumber);
        const RunResult result = finish(tool, 120.0);
        EXPECT_TRUE(result.exited) << describe(result);
        EXPECT_EQ(result.status, 128 + c.signalNumber) << describe(result);
        EXPECT_NE(result.err.find("stopped by signal"), std::string::npos) << result.err;
        EXPECT_TRUE(out.listing().empty()) << out.listing().size() << " entries left";
        // The parts and their encoders name the work folder in their arguments.
        EXPECT_EQ(processesNaming(out.path()), std::vector<std::string>{});
    }
}

// Starts a capture of `name` into `out` whose encoder stalls, and waits until it does, so
// that its work folder stands. The limit is only a net for a tool that never gets there.
bool startStalled(ChildProcess& tool, const TempFolder& tools, const TempFolder& stalls,
                  const TempFolder& out, const std::string& name)
{
    const std::size_t before = stalls.listing().size();
    if (!tool.start(
            childSetup({toolPath, "--video", out.file(name), "--jobs", "1"}, showFolder,
                       {{"PATH", tools.path() + ":/usr/bin:/bin"}, {"MORBEKU_STALL_FOLDER", stalls.path()}})))
        return false;
    const double until = now() + 600.0;
    while (stalls.listing().size() == before && tool.running() && now() < until)
        sleepFor(0.05);
    return stalls.listing().size() > before;
}

// The work folders in the listing of `out` whose names start with `prefix`.
std::vector<std::string> workFolders(const TempFolder& out, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& entry : out.listing()) {
        if (entry.rfind(prefix, 0) == 0 && entry.find('/') == std::string::npos)
            found.push_back(entry);
    }
    return found;
}

TEST(CaptureVideo, AKilledCapturesWorkFolderIsRemovedByTheNextAndALiveOnesKept)
{
    TempFolder tools;
    ASSERT_EQ(::symlink(MORBEKU_STALLED_ENCODER, tools.file("ffmpeg").c_str()), 0);
    TempFolder stalls;
    TempFolder out;
    // One capture stays at work, the other is killed as SIGKILL kills: no chance to clean up.
    ChildProcess alive, killed;
    ASSERT_TRUE(startStalled(alive, tools, stalls, out, "alive.mp4")) << alive.errors();
    ASSERT_TRUE(startStalled(killed, tools, stalls, out, "killed.mp4")) << killed.errors();
    ::kill(killed.pid(), SIGKILL);
    killed.waitForExit(60.0);
    // Each folder's name says whose it is.
    const std::vector<std::string> aliveWork =
        workFolders(out, ".alive.mp4.capture-" + std::to_string(alive.pid()) + "-");
    const std::vector<std::string> killedWork =
        workFolders(out, ".killed.mp4.capture-" + std::to_string(killed.pid()) + "-");
    ASSERT_EQ(aliveWork.size(), 1u) << out.listing().size() << " entries";
    ASSERT_EQ(killedWork.size(), 1u) << "the killed capture left no folder: the test proves nothing";

    const RunResult next = runTool({"--video", out.file("next.mp4"), "--from", "0", "--to", "0.5"});
    ASSERT_EQ(next.status, 0) << describe(next);
    EXPECT_NE(next.err.find("removed " + killedWork[0] +
                            ", the work folder of a capture that ended without "
                            "removing it"),
              std::string::npos)
        << next.err;
    EXPECT_EQ(next.err.find(aliveWork[0]), std::string::npos) << next.err;
    EXPECT_EQ(workFolders(out, "."), aliveWork);
    EXPECT_TRUE(exists(out.file("next.mp4")));

    ::kill(alive.pid(), SIGTERM);
    const RunResult stopped = finish(alive, 120.0);
    EXPECT_EQ(stopped.status, 128 + SIGTERM) << describe(stopped);
    EXPECT_EQ(out.listing(), std::vector<std::string>{"next.mp4"});
    EXPECT_EQ(processesNaming(out.path()), std::vector<std::string>{});
}

TEST(CaptureVideo, StopWithAStalledEncoderEndsPromptlyAndLeavesNothing)
{
    struct Case {
        int signalNumber;
        const char* jobs;
        std::vector<std::string> range;
        std::size_t encoders; // how many encoders run
    };
    // In one process (the whole show), and cut into three parts drawn by processes of their
    // own, each with its encoder.
    const std::vector<Case> cases = {
        {SIGINT, "1", {}, 1},
        {SIGTERM, "1", {}, 1},
        {SIGINT, "3", {"--from", "30", "--to", "40"}, 3},
        {SIGTERM, "3", {"--from", "30", "--to", "40"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("signal ") + std::to_string(c.signalNumber) + ", --jobs " + c.jobs);
        TempFolder tools;
        ASSERT_EQ(::symlink(MORBEKU_STALLED_ENCODER, tools.file("ffmpeg").c_str()), 0);
        TempFolder stalls;
        TempFolder out;
        std::vector<std::string> argv = {toolPath, "--video", out.file("show.mp4"), "--jobs", c.jobs};
        argv.insert(argv.end(), c.range.begin(), c.range.end());
        ChildProcess tool;
        ASSERT_TRUE(tool.start(
            childSetup(argv, showFolder,
                       {{"PATH", tools.path() + ":/usr/bin:/bin"}, {"MORBEKU_STALL_FOLDER", stalls.path()}})))
            << tool.ending();
        // Each stand-in says when its input pipe is full: from then on every frame waits. The
        // limit is only a net for a tool that never gets there.
        const double until = now() + 600.0;
        while (stalls.listing().size() < c.encoders && tool.running() && now() < until)
            sleepFor(0.05);
        ASSERT_EQ(stalls.listing().size(), c.encoders) << "the encoders never filled up: " << tool.errors();

        const double sent = now();
        ::kill(tool.pid(), c.signalNumber);
        // A net for a tool that does not stop at all.
        const RunResult result = finish(tool, 120.0);
        std::cout << "signal " << c.signalNumber << ", --jobs " << c.jobs << ": ended " << (now() - sent)
                  << " s after the signal" << std::endl;
        EXPECT_FALSE(result.timedOut) << describe(result);
        EXPECT_TRUE(result.exited) << describe(result);
        EXPECT_EQ(result.status, 128 + c.signalNumber) << describe(result);
        EXPECT_NE(
            result.err.find("stopped by signal " + std::to_string(c.signalNumber) + "; no video written"),
            std::string::npos)
            << result.err;
        // Each part stopped by itself when asked, not at the tool's limit for a stuck one.
        EXPECT_EQ(result.err.find("did not stop"), std::string::npos) << result.err;
        EXPECT_EQ(out.listing(), std::vector<std::string>{});
        // The parts and the stand-ins name the work folder in their arguments.
        EXPECT_EQ(processesNaming(out.path()), std::vector<std::string>{});
    }
}

} // namespace
