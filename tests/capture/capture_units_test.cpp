// The capture tool's pure pieces, each against a table of cases: the options and their errors,
// the frames a run needs, the plan and split of a video into parts and the list that joins
// them, ffmpeg's command lines, the colour conversion, the default number of parts from what
// the machine allows, the work folder's name and the checks of a video's target, the removal
// of abandoned work folders, the soundtrack's loop arithmetic, the progress line and the help
// for the place the tool runs from. None of them needs a display or a sound device.

#include "capture/colour.hpp"
#include "capture/encoder_arguments.hpp"
#include "capture/jobs.hpp"
#include "capture/machine_share.hpp"
#include "capture/options.hpp"
#include "capture/part_split.hpp"
#include "capture/progress.hpp"
#include "capture/song_loop.hpp"
#include "capture/tool_place.hpp"
#include "capture/work_folder.hpp"

#include "support/files.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <set>
#include <sstream>

using support::TempFolder;

namespace {

// The options as parseOptions reads them from these arguments (the program's name first).
bool parse(const std::vector<std::string>& args, CaptureOptions& options, std::string& error)
{
    std::vector<std::string> words = {"morbeku-capture"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return parseOptions(static_cast<int>(words.size()), argv.data(), options, error);
}

TEST(CaptureOptions, EachRefusalSaysWhatIsWrongInWords)
{
    struct Case {
        std::vector<std::string> args;
        std::string error; // the whole message
    };
    const std::vector<Case> cases = {
        {{}, "nothing to do: ask for --still or --video"},
        {{"--frames", "10"}, "unknown argument '--frames'"},
        {{"--help", "--frames"}, "unknown argument '--frames'"},
        {{"--still", "1"}, "--still wants two values"},
        {{"--still", "1e9", "a.png"}, "--still wants a time in seconds from 0 on, not '1e9'"},
        {{"--still", "86400.5", "a.png"}, "--still wants a time in seconds from 0 on, not '86400.5'"},
        {{"--still", "inf", "a.png"}, "--still wants a time in seconds from 0 on, not 'inf'"},
        {{"--still", "", "a.png"}, "--still wants a time in seconds from 0 on, not ''"},
        // Seconds and counts are read alike: decimal digits and nothing else.
        {{"--still", " 1", "a.png"}, "--still wants a time in seconds from 0 on, not ' 1'"},
        {{"--still", "1 ", "a.png"}, "--still wants a time in seconds from 0 on, not '1 '"},
        {{"--still", "0x1p1", "a.png"}, "--still wants a time in seconds from 0 on, not '0x1p1'"},
        {{"--still", "+2", "a.png"}, "--still wants a time in seconds from 0 on, not '+2'"},
        {{"--still", "-0", "a.png"}, "--still wants a time in seconds from 0 on, not '-0'"},
        {{"--still", "2e0", "a.png"}, "--still wants a time in seconds from 0 on, not '2e0'"},
        {{"--still", "nan", "a.png"}, "--still wants a time in seconds from 0 on, not 'nan'"},
        {{"--still", "1.2.3", "a.png"}, "--still wants a time in seconds from 0 on, not '1.2.3'"},
        {{"--still", ".", "a.png"}, "--still wants a time in seconds from 0 on, not '.'"},
        {{"--video", "a.mp4", "--from", "\t3"}, "--from wants a time in seconds from 0 on, not '\t3'"},
        {{"--video", "a.mp4", "--jobs", "2 "}, "--jobs wants a number of processes from 1 to 256, not '2 '"},
        {{"--video", "a.mp4", "--jobs", "+2"}, "--jobs wants a number of processes from 1 to 256, not '+2'"},
        {{"--video", "a.mp4", "--jobs", "0x2"},
         "--jobs wants a number of processes from 1 to 256, not '0x2'"},
        {{"--video", "a.mp4", "--jobs", "2.0"},
         "--jobs wants a number of processes from 1 to 256, not '2.0'"},
        {{"--video", "a.mp4", "--jobs", "99999999999999999999"},
         "--jobs wants a number of processes from 1 to 256, not '99999999999999999999'"},
        {{"--still", "1", "a.png.jpg"}, "a still is written as PNG: 'a.png.jpg' must end in .png"},
        {{"--still", "1", "png"}, "a still is written as PNG: 'png' must end in .png"},
        {{"--video", ""}, "--video wants a file name"},
        {{"--video", "a.mp4", "--to", "x"}, "--to wants a time in seconds from 0 on, not 'x'"},
        {{"--video", "a.mp4", "--to", "1", "--to", "2"}, "--to is given twice"},
        // Within half a frame of --from, --to is the same frame.
        {{"--video", "a.mp4", "--from", "5", "--to", "5.008"},
         "--to must come at least one frame (1/60 s) after --from"},
        {{"--video", "a.mp4", "--to", "0.008"}, "--to must come at least one frame (1/60 s) after --from"},
        {{"--from", "1"}, "--from and --to only limit a --video"},
        {{"--still", "1", "a.png", "--to", "2"}, "--from and --to only limit a --video"},
        {{"--jobs", "2"}, "--jobs only splits a --video"},
        {{"--video", "a.mp4", "--jobs", " 2"}, "--jobs wants a number of processes from 1 to 256, not ' 2'"},
        // The hidden worker form.
        {{"--part", "0", "10", "1"}, "--part wants 4 values"},
        {{"--part", "10", "10", "1", "p.mp4"}, "--part wants FIRST END CORES FILE with END after FIRST"},
        {{"--part", "0", "10", "1", ""}, "--part wants FIRST END CORES FILE with END after FIRST"},
        {{"--part", "-1", "10", "1", "p.mp4"}, "--part wants frame numbers, not '-1'"},
        {{"--part", "0", "5184001", "1", "p.mp4"}, "--part wants frame numbers, not '5184001'"},
        {{"--part", "0", "10", "0", "p.mp4"}, "--part wants a number of cores, not '0'"},
        {{"--part", "0", "10", "1025", "p.mp4"}, "--part wants a number of cores, not '1025'"},
        {{"--part", "0", "10", "1", "p.mp4", "--still", "1", "a.png"}, "--part goes alone"},
        {{"--video", "a.mp4", "--part", "0", "10", "1", "p.mp4"}, "--part goes alone"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += " '" + arg + "'";
        SCOPED_TRACE(shown);
        CaptureOptions options;
        std::string error;
        EXPECT_FALSE(parse(c.args, options, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(CaptureOptions, MomentsBecomeTheFramesThatShowThem)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::int64_t> stillFrames;
        std::int64_t videoFirst, videoEnd; // videoEnd only with --to
        std::int64_t lastNeeded;
    };
    const std::vector<Case> cases = {
        // Rounded to the nearest frame: 0.008 s is 0.48 of a frame, 0.0084 s 0.504.
        {{"--still", "0", "a.png", "--still", "0.008", "b.png", "--still", "0.0084", "c.PNG"},
         {0, 0, 1},
         0,
         0,
         1},
        {{"--still", "5.5", "a.png", "--still", "1", "b.png"}, {330, 60}, 0, 0, 330},
        {{"--still", "86400", "a.png"}, {5184000}, 0, 0, 5184000},
        {{"--still", ".5", "a.png", "--still", "007", "b.png", "--still", "2.", "c.png"},
         {30, 420, 120},
         0,
         0,
         420},
        // A video to the show's end runs the pass to the end, whatever the stills.
        {{"--video", "v.mp4", "--still", "3", "a.png"}, {180}, 0, 0, -1},
        {{"--video", "v.mp4", "--from", "5"}, {}, 300, 0, -1},
        // With --to the pass ends at the video's last frame or the last still.
        {{"--video", "v.mp4", "--from", "5", "--to", "12"}, {}, 300, 720, 719},
        {{"--video", "v.mp4", "--to", "2", "--still", "3", "a.png"}, {180}, 0, 120, 180},
        {{"--video", "v.mp4", "--from", "5", "--to", "5.009"}, {}, 300, 301, 300},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += " " + arg;
        SCOPED_TRACE(shown);
        CaptureOptions options;
        std::string error;
        ASSERT_TRUE(parse(c.args, options, error)) << error;
        std::vector<std::int64_t> frames;
        for (const StillRequest& still : options.stills)
            frames.push_back(still.frame);
        EXPECT_EQ(frames, c.stillFrames);
        EXPECT_EQ(options.videoFirstFrame, c.videoFirst);
        if (options.hasTo) {
            EXPECT_EQ(options.videoEndFrame, c.videoEnd);
        }
        EXPECT_EQ(lastFrameNeeded(options), c.lastNeeded);
    }

    // --help is answered whatever else is missing; the worker form takes its four values.
    CaptureOptions help;
    std::string error;
    ASSERT_TRUE(parse({"--jobs", "2", "--help"}, help, error)) << error;
    EXPECT_TRUE(help.help);
    CaptureOptions part;
    ASSERT_TRUE(parse({"--part", "300", "420", "4", "p.mp4"}, part, error)) << error;
    EXPECT_TRUE(part.part);
    EXPECT_EQ(part.partFirstFrame, 300);
    EXPECT_EQ(part.partEndFrame, 420);
    EXPECT_EQ(part.partCores, 4);
    EXPECT_EQ(part.partPath, "p.mp4");
}

TEST(CaptureOptions, TheVideoEndsAtItsAskedEndOrTheShowsWhicheverComesFirst)
{
    struct Case {
        std::vector<std::string> args;
        bool inParts;
        std::int64_t framesRun, written, end;
    };
    const std::vector<Case> cases = {
        // In one process the video holds what the pass handed over.
        {{"--video", "v.mp4"}, false, 9000, 9000, 9000},
        {{"--video", "v.mp4", "--from", "5"}, false, 9000, 8700, 9000},
        {{"--video", "v.mp4", "--from", "5", "--to", "12"}, false, 720, 420, 720},
        // The show ended first: the frames there were.
        {{"--video", "v.mp4", "--from", "5", "--to", "200"}, false, 9000, 8700, 9000},
        // In parts the first pass wrote nothing: the end is --to's or the show's.
        {{"--video", "v.mp4"}, true, 9000, 0, 9000},
        {{"--video", "v.mp4", "--from", "5", "--to", "12"}, true, 720, 0, 720},
        {{"--video", "v.mp4", "--from", "5", "--to", "200"}, true, 9000, 0, 9000},
        // A show shorter than the video's start: nothing to write.
        {{"--video", "v.mp4", "--from", "200"}, true, 9000, 0, 9000},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += " " + arg;
        SCOPED_TRACE(shown + (c.inParts ? " in parts" : " in one process"));
        CaptureOptions options;
        std::string error;
        ASSERT_TRUE(parse(c.args, options, error)) << error;
        EXPECT_EQ(videoEndFrame(options, c.inParts, c.framesRun, c.written), c.end);
    }
}

// A video's plan: the options with --jobs (0: none) and the video's length from --to (-1:
// none), on a machine whose own choice is `machine`.
struct PlanCase {
    unsigned jobs;
    double toSeconds;
    JobsChoice machine;
    unsigned plannedJobs;
    bool inParts;
    std::string line;
};

TEST(CapturePartSplit, ThePlanSaysHowManyPartsRunAndWhy)
{
    const JobsChoice fifteen{15, 15.0, "15 cores to run on"};
    const JobsChoice one{1, 1.0, "1 core to run on"};
    const std::vector<PlanCase> cases = {
        {0, -1, fifteen, 15, true, "the video in up to 15 parts at once: 15 cores to run on"},
        {3, -1, fifteen, 3, true, "the video in up to 3 parts at once: as --jobs 3 asks"},
        {1, -1, fifteen, 1, false, "the video in one process: as --jobs 1 asks"},
        {0, -1, one, 1, false, "the video in one process: 1 core to run on"},
        // 600 frames hold five parts of 120.
        {0, 10, fifteen, 15, true,
         "the video in 5 parts at once: 15 cores to run on; 600 frames make at most 5 parts of 120"},
        {2, 4, fifteen, 2, true, "the video in 2 parts at once: as --jobs 2 asks"},
        {2, 3.99, fifteen, 2, false,
         "the video in one process: it is too short to share out (239 frames; a part takes at least 120)"},
        {4, 1, fifteen, 4, false,
         "the video in one process: it is too short to share out (60 frames; a part takes at least 120)"},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.line);
        CaptureOptions options;
        options.videoPath = "v.mp4";
        options.hasJobs = c.jobs > 0;
        options.jobs = c.jobs;
        options.hasTo = c.toSeconds >= 0;
        options.videoEndFrame = options.hasTo ? frameAt(c.toSeconds) : 0;
        const VideoPlan plan = planVideo(options, c.machine);
        EXPECT_EQ(plan.jobs, c.plannedJobs);
        EXPECT_EQ(plan.inParts, c.inParts);
        EXPECT_DOUBLE_EQ(plan.cpus, c.machine.cpus);
        EXPECT_EQ(plan.line, c.line);
    }
}

struct SplitCase {
    std::string what;
    std::int64_t first, end;
    unsigned jobs;
    std::int64_t heavyEnd;
    double heavyCost;
    std::vector<std::int64_t> starts; // and then `end`
};

TEST(CapturePartSplit, SplitsShareTheCostAndKeepEachPartLongEnough)
{
    const std::vector<SplitCase> cases = {
        {"even", 0, 600, 3, 0, 1.6, {0, 200, 400}},
        {"from a later start", 300, 900, 3, 0, 1.6, {300, 500, 700}},
        {"uneven thirds", 0, 400, 3, 0, 1.6, {0, 134, 267}},
        // The intro's frames cost twice: the first part gets fewer of them.
        {"a heavy start", 0, 600, 2, 300, 2.0, {0, 225}},
        {"all heavy is even", 0, 400, 3, 400, 1.6, {0, 134, 267}},
        // 300 frames hold two parts of 120, whatever the jobs.
        {"fewer parts than jobs", 0, 300, 8, 0, 1.6, {0, 150}},
        {"shorter than a part", 100, 200, 4, 0, 1.6, {100}},
        {"one job", 0, 9000, 1, 1000, 1.6, {0}},
        // Very heavy first frames: the next part still takes at least 120 frames.
        {"each part at least 120", 0, 480, 3, 120, 10.0, {0, 120, 240}},
        // Very light first frames: a part still leaves 120 frames for each one after it.
        {"room for the rest", 0, 360, 3, 240, 0.1, {0, 120, 240}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PartRange> parts = splitParts(c.first, c.end, c.jobs, shortestPart, c.heavyEnd,
                                                        c.heavyCost, "/work/.v.capture-1-abcdef");
        std::vector<std::int64_t> starts;
        for (const PartRange& part : parts)
            starts.push_back(part.firstFrame);
        EXPECT_EQ(starts, c.starts);
        ASSERT_FALSE(parts.empty());
        // One after the other, the whole video, each part's file its own.
        EXPECT_EQ(parts.back().endFrame, c.end);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/work/.v.capture-1-abcdef/part-%03zu.mp4", i);
            EXPECT_EQ(parts[i].path, name);
            if (i + 1 < parts.size()) {
                EXPECT_EQ(parts[i].endFrame, parts[i + 1].firstFrame);
            }
            if (parts.size() > 1) {
                EXPECT_GE(parts[i].endFrame - parts[i].firstFrame, shortestPart) << "part " << i;
            }
        }
    }
}

TEST(CapturePartSplit, TheListJoinsThePartsByNameBesideItWithExactDurations)
{
    const std::vector<PartRange> parts = {{300, 500, "/w/.v.mp4.capture-9-aaaaaa/part-000.mp4"},
                                          {500, 701, "/w/.v.mp4.capture-9-aaaaaa/part-001.mp4"},
                                          {701, 9001, "/w/.v.mp4.capture-9-aaaaaa/part-002.mp4"}};
    // To the microsecond, not to the millisecond a file gives: 201 frames are 3.35 s.
    EXPECT_EQ(partListText(parts), "file 'part-000.mp4'\nduration 3.333333\n"
                                   "file 'part-001.mp4'\nduration 3.350000\n"
                                   "file 'part-002.mp4'\nduration 138.333333\n");
}

// Where `value` stands in `args`, or args.size().
std::size_t indexOf(const std::vector<std::string>& args, const std::string& value)
{
    return static_cast<std::size_t>(std::find(args.begin(), args.end(), value) - args.begin());
}

TEST(CaptureEncoder, FramesGoInAsTheyAreConvertedAndTheFileLast)
{
    // A name with a colon in it, which ffmpeg would take for a protocol without "file:".
    const std::string picture = "/w/a:b.mp4";
    for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(threads);
        const std::vector<std::string> args = encoderArguments("/usr/bin/ffmpeg", picture, threads);
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.front(), "/usr/bin/ffmpeg");
        EXPECT_EQ(args.back(), "file:" + picture);
        EXPECT_EQ(indexOf(args, picture), args.size());
        // The raw frames as the writer hands them over, on standard input.
        const std::size_t input = indexOf(args, "pipe:0");
        ASSERT_LT(input, args.size());
        EXPECT_EQ(args[input - 1], "-i");
        for (const auto& [option, value] :
             std::vector<std::pair<std::string, std::string>>{{"-f", "rawvideo"},
                                                              {"-pixel_format", "yuv420p"},
                                                              {"-video_size", "1920x1080"},
                                                              {"-framerate", "60"}}) {
            const std::size_t at = indexOf(args, option);
            ASSERT_LT(at + 1, input) << option << " is an input option";
            EXPECT_EQ(args[at + 1], value) << option;
        }
        // The colour tags come twice: before the input, for the frames (without them ffmpeg
        // 7.1 converts the colours), and after it, for the stream; the threads are an output
        // option: after the input, before the file.
        const std::vector<std::string> tags = colourTagArguments();
        for (std::size_t i = 0; i + 1 < tags.size(); i += 2) {
            const std::size_t first = indexOf(args, tags[i]);
            ASSERT_LT(first + 1, input) << tags[i] << " tags the frames";
            EXPECT_EQ(args[first + 1], tags[i + 1]);
            const auto second =
                std::find(args.begin() + static_cast<std::ptrdiff_t>(input), args.end(), tags[i]);
            ASSERT_LT(second + 1, args.end() - 1) << tags[i] << " tags the stream";
            EXPECT_EQ(*(second + 1), tags[i + 1]);
        }
        const std::size_t threadsAt = indexOf(args, "-threads");
        ASSERT_LT(threadsAt + 1, args.size() - 1);
        EXPECT_GT(threadsAt, input);
        EXPECT_EQ(args[threadsAt + 1], std::to_string(threads));
        EXPECT_LT(indexOf(args, "-an"), args.size() - 1) << "no sound in the picture";
    }
}

// Without -xerror ffmpeg ends with status 0 when the last write of its file fails (a full disk
// at the MP4 trailer), and the tool would take a file without an index for a video.
TEST(CaptureEncoder, EveryFfmpegEndsWithAFailureOnItsFirstError)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"the picture's encoder", encoderArguments("ffmpeg", "/w/picture.mp4", 2)},
        {"the soundtrack's encoder",
         soundEncoderArguments("ffmpeg", "/w/soundtrack.wav", "/w/soundtrack.m4a")},
        {"the muxer", muxerArguments("ffmpeg", "/w/picture.mp4", false, "/w/soundtrack.m4a", "/w/video.mp4")},
        {"the muxer of parts",
         muxerArguments("ffmpeg", "/w/parts.txt", true, "/w/soundtrack.m4a", "/w/video.mp4")},
    };
    for (const auto& [name, args] : commands) {
        // A global option, before the first input.
        EXPECT_LT(indexOf(args, "-xerror"), indexOf(args, "-i")) << name;
    }
}

TEST(CaptureEncoder, TheMuxerCopiesThePictureAndTheEncodedSoundtrack)
{
    for (bool parts : {false, true}) {
        SCOPED_TRACE(parts ? "parts" : "one picture");
        const std::string picture = parts ? "/w/x:y/parts.txt" : "/w/x:y/picture.mp4";
        const std::vector<std::string> args =
            muxerArguments("ffmpeg", picture, parts, "/w/x:y/soundtrack.m4a", "/w/x:y/video.mp4");
        EXPECT_EQ(args.back(), "file:/w/x:y/video.mp4");
        // It never reads the terminal it may share with the user.
        EXPECT_LT(indexOf(args, "-nostdin"), args.size());
        // The picture is the first input, the soundtrack the second; each goes in whole, as it is.
        std::vector<std::size_t> inputs;
        for (std::size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i] == "-i")
                inputs.push_back(i);
        }
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(args[inputs[0] + 1], "file:" + picture);
        EXPECT_EQ(args[inputs[1] + 1], "file:/w/x:y/soundtrack.m4a");
        if (parts) {
            EXPECT_EQ(args[inputs[0] - 2], "-f");
            EXPECT_EQ(args[inputs[0] - 1], "concat");
        } else {
            EXPECT_EQ(indexOf(args, "concat"), args.size());
        }
        const std::size_t video = indexOf(args, "-c:v");
        ASSERT_LT(video + 1, args.size());
        EXPECT_EQ(args[video + 1], "copy") << "the frames are not encoded again";
        const std::size_t sound = indexOf(args, "-c:a");
        ASSERT_LT(sound + 1, args.size());
        EXPECT_EQ(args[sound + 1], "copy") << "the soundtrack is not encoded again";
        const std::size_t firstMap = indexOf(args, "-map");
        ASSERT_LT(firstMap + 3, args.size());
        EXPECT_EQ(args[firstMap + 1], "0:v:0");
        EXPECT_EQ(args[firstMap + 2], "-map");
        EXPECT_EQ(args[firstMap + 3], "1:a:0");
    }
}

TEST(CaptureEncoder, TheSoundEncoderTurnsTheWaveIntoAacWithoutReadingTheTerminal)
{
    const std::vector<std::string> args =
        soundEncoderArguments("/usr/bin/ffmpeg", "/w/x:y/soundtrack.wav", "/w/x:y/soundtrack.m4a");
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.front(), "/usr/bin/ffmpeg");
    EXPECT_EQ(args.back(), "file:/w/x:y/soundtrack.m4a");
    EXPECT_LT(indexOf(args, "-nostdin"), args.size());
    const std::size_t input = indexOf(args, "-i");
    ASSERT_LT(input + 1, args.size());
    EXPECT_EQ(args[input + 1], "file:/w/x:y/soundtrack.wav");
    const std::size_t codec = indexOf(args, "-c:a");
    ASSERT_LT(codec + 3, args.size());
    EXPECT_EQ(args[codec + 1], "aac");
    EXPECT_EQ(args[codec + 2], "-b:a");
    EXPECT_EQ(args[codec + 3], "192k");
}

struct Rgb {
    int r, g, b;
};
struct Yuv {
    int y, u, v;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << c.r << "," << c.g << "," << c.b; }

// A picture of width x height pixels of one colour, RGBA, converted.
std::vector<std::uint8_t> convert(const std::vector<Rgb>& bottomUp, unsigned width, unsigned height)
{
    std::vector<std::uint8_t> rgba;
    for (const Rgb& c : bottomUp) {
        rgba.push_back(static_cast<std::uint8_t>(c.r));
        rgba.push_back(static_cast<std::uint8_t>(c.g));
        rgba.push_back(static_cast<std::uint8_t>(c.b));
        rgba.push_back(200); // alpha plays no part
    }
    std::vector<std::uint8_t> yuv(width * height * 3 / 2);
    rgbaToYuv420(rgba.data(), width, height, yuv.data());
    return yuv;
}

Yuv convertOne(const Rgb& c)
{
    const std::vector<std::uint8_t> yuv = convert({c, c, c, c}, 2, 2);
    return {yuv[0], yuv[4], yuv[5]};
}

// What a player makes of a limited-range BT.709 sample: the inverse matrix, in floating point.
Rgb decodeBt709(const Yuv& s)
{
    const double y = (s.y - 16) / 219.0;
    const double cb = (s.u - 128) / 224.0;
    const double cr = (s.v - 128) / 224.0;
    const double r = y + 1.5748 * cr;
    const double g = y - 0.1873 * cb - 0.4681 * cr;
    const double b = y + 1.8556 * cb;
    auto level = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {level(r), level(g), level(b)};
}

TEST(CaptureColour, PrimariesAndGreysHaveTheirBt709LimitedRangeValues)
{
    // The reference values of BT.709 in limited range (8 bits).
    const std::vector<std::pair<Rgb, Yuv>> cases = {
        {{0, 0, 0}, {16, 128, 128}},        {{255, 255, 255}, {235, 128, 128}},
        {{128, 128, 128}, {126, 128, 128}}, {{255, 0, 0}, {63, 102, 240}},
        {{0, 255, 0}, {173, 42, 26}},       {{0, 0, 255}, {32, 240, 118}},
        {{0, 255, 255}, {188, 154, 16}},    {{255, 0, 255}, {78, 214, 230}},
        {{255, 255, 0}, {219, 16, 138}},
    };
    for (const auto& [rgb, expected] : cases) {
        SCOPED_TRACE(::testing::Message() << rgb);
        const Yuv got = convertOne(rgb);
        EXPECT_EQ(got.y, expected.y);
        EXPECT_EQ(got.u, expected.u);
        EXPECT_EQ(got.v, expected.v);
    }
}

TEST(CaptureColour, APlayerDecodingBt709GetsTheColoursBack)
{
    // The saturated colours of the logos and of a test card: decoded as BT.709, as the stream's
    // tags say, each channel comes back within a level; decoded as BT.601, the matrix the tool
    // once used, the pinks and cyans shift by many.
    const std::vector<Rgb> colours = {{255, 60, 190}, {90, 230, 255}, {30, 170, 255}, {255, 0, 0},
                                      {0, 255, 0},    {0, 0, 255},    {255, 255, 0},  {0, 255, 255},
                                      {255, 0, 255},  {191, 0, 191},  {16, 200, 40},  {240, 240, 16},
                                      {60, 60, 60}};
    for (const Rgb& c : colours) {
        SCOPED_TRACE(::testing::Message() << c);
        const Rgb back = decodeBt709(convertOne(c));
        EXPECT_LE(std::abs(back.r - c.r), 1);
        EXPECT_LE(std::abs(back.g - c.g), 1);
        EXPECT_LE(std::abs(back.b - c.b), 1);
    }
}

// Every level of each primary, of grey and of the two brightest mixes, against BT.709 worked
// out exactly: each sample is the exact value rounded, so within half a level. A coefficient a
// few units off in the fixed-point table shows on the bright end of its ramp.
TEST(CaptureColour, EveryLevelOfTheRampsIsBt709WithinHalfALevel)
{
    const struct Ramp {
        const char* name;
        int r, g, b; // 1 where the ramp runs, 0 where it stays dark
    } ramps[] = {{"red", 1, 0, 0},  {"green", 0, 1, 0}, {"blue", 0, 0, 1},
                 {"grey", 1, 1, 1}, {"cyan", 0, 1, 1},  {"yellow", 1, 1, 0}};
    for (const Ramp& ramp : ramps) {
        double worstY = 0.0, worstC = 0.0;
        int worstYLevel = -1, worstCLevel = -1;
        for (int level = 0; level <= 255; ++level) {
            const Rgb c{ramp.r * level, ramp.g * level, ramp.b * level};
            const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
            const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            const double y = 16.0 + 219.0 * luma;
            const double cb = 128.0 + 224.0 * (b - luma) / 1.8556;
            const double cr = 128.0 + 224.0 * (r - luma) / 1.5748;
            const Yuv got = convertOne(c);
            if (std::abs(got.y - y) > worstY) {
                worstY = std::abs(got.y - y);
                worstYLevel = level;
            }
            for (double off : {std::abs(got.u - cb), std::abs(got.v - cr)}) {
                if (off > worstC) {
                    worstC = off;
                    worstCLevel = level;
                }
            }
        }
        EXPECT_LE(worstY, 0.5) << ramp.name << ": Y at level " << worstYLevel;
        // The chroma rows are held to sum to 0 (every grey at 128), which costs a hundredth.
        EXPECT_LE(worstC, 0.51) << ramp.name << ": Cb or Cr at level " << worstCLevel;
    }
}

TEST(CaptureColour, RowsTurnUprightAndChromaIsTheMeanOfEachBlock)
{
    // 4 x 2, bottom row first as OpenGL gives it: red and blue over white and black.
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
    const std::vector<std::uint8_t> yuv = convert({white, black, white, black, red, red, blue, blue}, 4, 2);
    // The Y plane's top row is the input's last row.
    EXPECT_EQ(std::vector<int>(yuv.begin(), yuv.begin() + 4), (std::vector<int>{63, 63, 32, 32}));
    EXPECT_EQ(std::vector<int>(yuv.begin() + 4, yuv.begin() + 8), (std::vector<int>{235, 16, 235, 16}));
    // Left block: red, red, white, black; right block: blue, blue, white, black.
    const Yuv left = convertOne({(255 + 255 + 255 + 0) / 4, (0 + 0 + 255 + 0) / 4, (0 + 0 + 255 + 0) / 4});
    EXPECT_NEAR(yuv[8], left.u, 1);
    EXPECT_NEAR(yuv[10], left.v, 1);
    const Yuv right = convertOne({(0 + 0 + 255 + 0) / 4, (0 + 0 + 255 + 0) / 4, (255 + 255 + 255 + 0) / 4});
    EXPECT_NEAR(yuv[9], right.u, 1);
    EXPECT_NEAR(yuv[11], right.v, 1);
}

// Rows are converted several pixels at a time where they are long enough, and pixel by pixel
// at their ends; each 2 x 2 block must still come out as that block converted on its own (a
// 2 x 2 picture), whatever its place in the row and whatever its bytes. The picture's rows
// are 46 pixels, so that each row has whole runs and an end, and areas start and stop at
// every even column.
TEST(CaptureColour, EveryBlockOfAWideRowIsConvertedAsThatBlockAlone)
{
    const unsigned width = 46, height = 64;
    const std::size_t stride = width * 4;
    std::vector<std::uint8_t> rgba(stride * height);
    std::uint32_t seed = 777;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Any bytes in the lower half; in the upper, mostly 0 and 255, where a product or a sum
        // would overflow its lane first.
        const std::uint8_t noise = static_cast<std::uint8_t>(seed >> 16);
        rgba[i] = i < rgba.size() / 2 || i % 3 == 0 ? noise : (noise & 1 ? 255 : 0);
    }
    auto blockAlone = [&](unsigned x, unsigned row) {
        // Output rows row and row + 1 are input rows height - 1 - row and the one below it.
        std::vector<std::uint8_t> block;
        for (unsigned inputRow : {height - 2 - row, height - 1 - row})
            for (unsigned k = 0; k < 8; ++k)
                block.push_back(rgba[inputRow * stride + x * 4 + k]);
        std::vector<std::uint8_t> yuv(6);
        rgbaToYuv420(block.data(), 2, 2, yuv.data());
        return yuv;
    };
    struct Case {
        unsigned left, right;
    };
    for (const Case& c : {Case{0, width}, Case{2, width}, Case{6, 40}, Case{10, 28}, Case{44, width}}) {
        std::vector<std::uint8_t> yuv(width * height * 3 / 2, 0);
        rgbaToYuv420Area(rgba.data(), width, height, c.left, 0, c.right, height, yuv.data());
        const std::uint8_t* u = yuv.data() + width * height;
        const std::uint8_t* v = u + width * height / 4;
        for (unsigned row = 0; row < height; row += 2) {
            for (unsigned x = c.left; x < c.right; x += 2) {
                const std::vector<std::uint8_t> alone = blockAlone(x, row);
                const std::vector<std::uint8_t> wide = {
                    yuv[row * width + x],       yuv[row * width + x + 1], yuv[(row + 1) * width + x],
                    yuv[(row + 1) * width + x + 1], u[row / 2 * (width / 2) + x / 2], v[row / 2 * (width / 2) + x / 2]};
                ASSERT_EQ(wide, alone) << "columns " << c.left << " to " << c.right << ", block at x " << x
                                       << ", row " << row;
            }
        }
    }
}

// A frame whose changed area alone is converted over the conversion of the frame before is
// byte for byte the frame converted alone, wherever the area lies: a corner of the picture, a
// block inside it, whole rows, everything, nothing. Pixels outside the area are neither written
// nor read; copying the area's samples from one conversion to another does the same.
TEST(CaptureColour, ConvertingTheChangedAreaOverThePreviousFrameGivesTheFrameConvertedAlone)
{
    const unsigned width = 16, height = 8;
    const std::size_t stride = width * 4;
    std::vector<std::uint8_t> previous(stride * height);
    std::uint32_t seed = 12345;
    auto nextByte = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    for (std::uint8_t& byte : previous)
        byte = nextByte();
    std::vector<std::uint8_t> before(width * height * 3 / 2);
    rgbaToYuv420(previous.data(), width, height, before.data());

    struct Case {
        const char* what;
        unsigned left, top, right, bottom; // output pixels from the top left that change
    };
    const std::vector<Case> cases = {
        {"the top left corner", 0, 0, 2, 2},
        {"the bottom right corner", width - 4, height - 2, width, height},
        {"a block inside", 4, 2, 10, 6},
        {"whole rows", 0, 2, width, 4},
        {"everything", 0, 0, width, height},
        {"nothing", 6, 4, 6, 4},
    };
    // Input rows count from the bottom: output row r is input row height - 1 - r.
    auto at = [&](unsigned x, unsigned row) { return (height - 1 - row) * stride + x * 4; };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> frame = previous;
        // What lies outside the area in the buffer converted from does not matter.
        std::vector<std::uint8_t> readBack(frame.size(), 0x5A);
        for (unsigned row = c.top; row < c.bottom; ++row)
            for (unsigned x = c.left; x < c.right; ++x)
                for (unsigned k = 0; k < 4; ++k)
                    readBack[at(x, row) + k] = frame[at(x, row) + k] = nextByte();
        std::vector<std::uint8_t> alone(before.size());
        rgbaToYuv420(frame.data(), width, height, alone.data());

        std::vector<std::uint8_t> incremental = before;
        rgbaToYuv420Area(readBack.data(), width, height, c.left, c.top, c.right, c.bottom,
                         incremental.data());
        EXPECT_EQ(incremental, alone) << c.what;
    }
}

TEST(CaptureJobs, QuotaFilesReadAsCores)
{
    const std::vector<std::pair<std::string, double>> cpuMax = {
        {"max 100000\n", 0.0},  {"400000 100000\n", 4.0},
        {"150000 100000", 1.5}, {"50000 100000\n", 0.5},
        {"max", 0.0},           {"", 0.0},
        {"abc 100000", 0.0},    {"100000 0", 0.0},
        {"-1 100000", 0.0},     {"100000", 0.0},
    };
    for (const auto& [text, cores] : cpuMax)
        EXPECT_DOUBLE_EQ(cpuMaxCores(text), cores) << "cpu.max '" << text << "'";

    struct Cfs {
        std::string quota, period;
        double cores;
    };
    for (const Cfs& c : {Cfs{"-1\n", "100000\n", 0.0}, Cfs{"200000\n", "100000\n", 2.0},
                         Cfs{"25000", "100000", 0.25}, Cfs{"", "", 0.0}, Cfs{"100000", "0", 0.0}})
        EXPECT_DOUBLE_EQ(cfsQuotaCores(c.quota, c.period), c.cores) << c.quota << " / " << c.period;
}

TEST(CaptureJobs, MemoryLeftFromMeminfoAndTheControlGroup)
{
    EXPECT_EQ(memAvailable("MemTotal:       32000000 kB\nMemFree:  100 kB\nMemAvailable:   24021156 kB\n"),
              std::uint64_t{24021156} * 1024);
    EXPECT_EQ(memAvailable("MemTotal: 100 kB\n"), 0u);
    EXPECT_EQ(memAvailable(""), 0u);

    const std::uint64_t mb = 1 << 20;
    struct Group {
        std::string limit, usage, stat;
        std::uint64_t left;
    };
    const std::vector<Group> cases = {
        {"max\n", "1000000\n", "", 0},                   // v2, no limit
        {"9223372036854771712\n", "812625920\n", "", 0}, // v1, no limit
        {std::to_string(2048 * mb), std::to_string(1024 * mb), "", 1024 * mb},
        // The inactive page cache counts as free.
        {std::to_string(2048 * mb), std::to_string(1800 * mb),
         "anon 1\ninactive_file " + std::to_string(600 * mb), 848 * mb},
        {std::to_string(2048 * mb), std::to_string(1800 * mb),
         "total_inactive_file " + std::to_string(600 * mb), 848 * mb},
        // At the limit: nearly nothing left, but something.
        {std::to_string(512 * mb), std::to_string(600 * mb), "", 1},
        {"", "", "", 0},
    };
    for (const Group& g : cases)
        EXPECT_EQ(cgroupMemoryLeft(g.limit, g.usage, g.stat), g.left) << g.limit << " / " << g.usage;
}

TEST(CaptureJobs, ControlGroupFolderFromMountsAndMembership)
{
    // A hybrid host (v1 controllers, v2 mounted at unified/), as on the development machine.
    const std::string hybridMounts =
        "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
        "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
        "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
        "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
        "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
    const std::string hybridGroups = "9:name=systemd:/\n4:memory:/process_api/5777\n3:cpuset:/\n"
                                     "2:cpu,cpuacct:/build/job 7\n0::/\n";
    // A container with a cgroup namespace: v2 only, its own group at the mount's top.
    const std::string containerMounts = "600 500 0:55 / /sys/fs/cgroup ro,nosuid - cgroup2 cgroup rw\n";
    // A v2 host whose mount shows the hierarchy from a group down, with a space in the path.
    const std::string rootedMounts =
        "600 500 0:55 /user.slice /sys/fs/my\\040cgroup rw - cgroup2 cgroup2 rw\n";

    struct Case {
        std::string what, mounts, groups, controller, folder, top;
    };
    const std::vector<Case> cases = {
        {"hybrid v2", hybridMounts, hybridGroups, "", "/sys/fs/cgroup/unified", "/sys/fs/cgroup/unified"},
        {"hybrid cpu", hybridMounts, hybridGroups, "cpu", "/sys/fs/cgroup/cpu,cpuacct/build/job 7",
         "/sys/fs/cgroup/cpu,cpuacct"},
        {"hybrid memory", hybridMounts, hybridGroups, "memory", "/sys/fs/cgroup/memory/process_api/5777",
         "/sys/fs/cgroup/memory"},
        {"cpuset is not cpu", hybridMounts, "3:cpuset:/a\n", "cpu", "", ""},
        {"container", containerMounts, "0::/\n", "", "/sys/fs/cgroup", "/sys/fs/cgroup"},
        {"container, no v1 cpu", containerMounts, "0::/\n", "cpu", "", ""},
        {"rooted", rootedMounts, "0::/user.slice/user-1000.slice/session-2.scope\n", "",
         "/sys/fs/my cgroup/user-1000.slice/session-2.scope", "/sys/fs/my cgroup"},
        {"outside the mount's root", rootedMounts, "0::/system.slice/x\n", "", "/sys/fs/my cgroup",
         "/sys/fs/my cgroup"},
        {"no membership", hybridMounts, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string top;
        EXPECT_EQ(cgroupFolder(c.mounts, c.groups, c.controller, top), c.folder);
        if (!c.folder.empty()) {
            EXPECT_EQ(top, c.top);
        }
    }
}

TEST(CaptureJobs, TheSmallestLimitCountsAndTheReasonSaysWhich)
{
    const std::uint64_t gb = std::uint64_t{1} << 30;
    struct Case {
        MachineShare share;
        unsigned jobs;
        double cpus;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        {{15, 0.0, "", 24 * gb, "MemAvailable"}, 15, 15.0, {"15 cores to run on", "memory for 61"}},
        // A 64-core host, a container allowed four cores' worth of time.
        {{64, 4.0, "cpu.max", 64 * gb, "MemAvailable"},
         4,
         4.0,
         {"64 cores to run on", "CPU time for 4 (cpu.max)"}},
        {{64, 2.5, "cpu.cfs_quota_us", 0, ""}, 2, 2.5, {"CPU time for 2.50 (cpu.cfs_quota_us)"}},
        {{64, 0.5, "cpu.max", 0, ""}, 1, 1.0, {"CPU time for 0.50"}},
        // Each part takes about 400 MB, the runner 150 MB: 2 GB hold four parts.
        {{64, 0.0, "", 2 * gb, "memory.max"}, 4, 64.0, {"memory for 4", "memory.max", "about 400 MB a part"}},
        {{16, 0.0, "", 300 << 20, "MemAvailable"}, 1, 16.0, {"memory for 1"}},
        // The affinity mask is smaller than the quota.
        {{2, 8.0, "cpu.max", 0, ""}, 2, 2.0, {"2 cores to run on", "CPU time for 8"}},
        {{1, 0.0, "", 0, ""}, 1, 1.0, {"1 core to run on"}},
        {{1000, 0.0, "", 0, ""}, 256, 1000.0, {"1000 cores to run on", "at most 256"}},
    };
    for (const Case& c : cases) {
        const JobsChoice choice = chooseJobs(c.share, 256);
        SCOPED_TRACE(choice.reason);
        EXPECT_EQ(choice.jobs, c.jobs);
        EXPECT_DOUBLE_EQ(choice.cpus, c.cpus);
        for (const std::string& words : c.says)
            EXPECT_NE(choice.reason.find(words), std::string::npos) << words;
    }
}

TEST(CaptureJobs, ThisMachinesShareIsReadAsTheToolReadsIt)
{
    // Whatever the machine, the share is one the rules above can use: at least a core, and
    // some memory known from /proc/meminfo.
    const MachineShare share = readMachineShare();
    EXPECT_GE(share.cores, 1u);
    EXPECT_GT(share.memory, 0u);
    EXPECT_FALSE(share.memorySource.empty());
    EXPECT_GE(share.cpuQuota, 0.0);
}

TEST(CaptureWorkFolder, NamesSayWhoseTheyAreAndAreKnownAgain)
{
    EXPECT_EQ(workFolderTemplate("show.mp4", 4242), ".show.mp4.capture-4242-XXXXXX");
    const std::vector<std::pair<std::string, bool>> names = {
        {".show.mp4.capture-4242-a1B2c3", true},
        {".a.capture-1-ZZZZZZ", true},
        {".my.capture-video.mp4.capture-4194304-abcdef", true},
        {".show.mp4.capture-4242-a1B2c", false},   // one letter short
        {".show.mp4.capture-4242-a1B2c3d", false}, // one too many
        {".show.mp4.capture-a1B2c3", false},       // the earlier form, without an owner
        {".show.mp4.capture--a1B2c3", false},
        {".show.mp4.capture-12345678-a1B2c3", false},
        {"show.mp4.capture-4242-a1B2c3", false},
        {"..capture-4242-a1B2c3", false},
        {".show.mp4.capture-42x2-a1B2c3", false},
        {".show.mp4.capture-4242-a1B2-3", false},
        {"show.mp4", false},
    };
    for (const auto& [name, matches] : names)
        EXPECT_EQ(isWorkFolderName(name), matches) << name;

    // The longest video name leaves room for any process id.
    EXPECT_EQ(longestVideoName(255), 231u);
    const std::string longest(231, 'v');
    EXPECT_LE(workFolderTemplate(longest, 4194304).size(), 255u);
    EXPECT_EQ(longestVideoName(10), 0u);
}

TEST(CaptureWorkFolder, TargetsThatCannotTakeAVideoAreNamedBeforeAnyWork)
{
    TempFolder out;
    ASSERT_EQ(::mkdir(out.file("folder.mp4").c_str(), 0755), 0);
    support::writeFile(out.file("old.mp4"), "an earlier video");
    const std::string longest(longestVideoName(255), 'v');
    struct Case {
        std::string target, problem; // "" when it can
    };
    const std::vector<Case> cases = {
        {out.file("new.mp4"), ""},
        {out.file("old.mp4"), ""}, // replaced, as ffmpeg's -y would
        {out.file(longest), ""},
        {out.file(longest + "v"), "its name is 232 bytes long, and the work folder beside it needs 24 more"},
        {out.file("folder.mp4"), "cannot write the video to " + out.file("folder.mp4") + ": it is a folder"},
        {out.path() + "/", "--video wants a file name, not the folder " + out.path() + "/"},
        {out.file("."), "--video wants a file name"},
        {out.file("missing/new.mp4"), "cannot write the video: no folder " + out.file("missing")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string problem = videoTargetProblem(c.target);
        if (c.problem.empty())
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}

// Makes a work folder for `target` in a child process that ends without removing it, as one
// killed does; returns the folder's name.
std::string abandonedWork(const TempFolder& out, const std::string& target)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        VideoWork* work = new VideoWork; // never destroyed: the process ends as if killed
        std::string error;
        if (!work->create(out.file(target), error))
            _exit(1);
        const std::string name = baseOf(work->folder());
        if (write(fds[1], name.data(), name.size()) < 0)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    char buffer[512];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

TEST(CaptureWorkFolder, FoldersOfCapturesThatAreGoneAreRemovedAndNoOthers)
{
    TempFolder out;
    const std::string gone = abandonedWork(out, "show.mp4");
    const std::string goneToo = abandonedWork(out, "other.mp4");
    ASSERT_TRUE(isWorkFolderName(gone)) << gone;
    support::writeFile(out.file(gone + "/picture.mp4"), "frames");
    support::writeFile(out.file(gone + "/part-000.mp4"), "frames");

    // One whose owner lives (this process), one without an owner file, one in the earlier
    // form, one whose owner has not written yet, a file of such a name, and the user's own.
    VideoWork alive;
    std::string error;
    ASSERT_TRUE(alive.create(out.file("show.mp4"), error)) << error;
    const std::string aliveName = baseOf(alive.folder());
    EXPECT_NE(aliveName.find(".show.mp4.capture-" + std::to_string(getpid()) + "-"), std::string::npos);
    const std::vector<std::string> kept = {".show.mp4.capture-1-noowne", ".show.mp4.capture-AbCdEf",
                                           ".show.mp4.capture-2-notyet", ".show.mp4.capture-3-afile",
                                           "holiday.mp4"};
    ASSERT_EQ(::mkdir(out.file(kept[0]).c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(out.file(kept[1]).c_str(), 0700), 0);
    support::writeFile(out.file(kept[1] + "/picture.mp4"), "frames");
    ASSERT_EQ(::mkdir(out.file(kept[2]).c_str(), 0700), 0);
    support::writeFile(out.file(kept[2] + "/owner"), "");
    support::writeFile(out.file(kept[3]), "a file");
    support::writeFile(out.file(kept[4]), "a video");

    std::vector<std::string> removed = removeAbandonedWork(out.path());
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected = {gone, goneToo};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    std::vector<std::string> left;
    for (const std::string& entry : out.listing()) {
        if (entry.find('/') == std::string::npos)
            left.push_back(entry);
    }
    std::vector<std::string> expectedLeft = kept;
    expectedLeft.push_back(aliveName);
    std::sort(expectedLeft.begin(), expectedLeft.end());
    EXPECT_EQ(left, expectedLeft);

    // Removed with its owner, the live one leaves nothing either.
    alive.remove();
    EXPECT_FALSE(support::exists(out.file(aliveName)));
}

TEST(CaptureSoundtrack, LoopPointsAreClampedAsThePlayerClampsThem)
{
    const double big = 1e300;
    const std::vector<std::pair<double, std::int32_t>> milliseconds = {
        {8000.0, 8000},
        {8000.9, 8000},
        {-0.5, 0},
        {-1.5, -1},
        {2147483647.0, 2147483647},
        {2147483648.0, 2147483647},
        {big, 2147483647},
        {-big, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<double>::infinity(), 2147483647},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [ms, whole] : milliseconds)
        EXPECT_EQ(playerMilliseconds(ms), whole) << ms;

    // A stereo piece of 40 s at 44.1 kHz. The library rounds to the nearest sample: 39 999 ms
    // is 1 763 955.9 frames. A point before the start or at the end is refused, and the piece
    // loops from its start.
    const std::uint64_t frames = 40ull * 44100;
    const std::vector<std::pair<double, std::uint64_t>> starts = {
        {8000.0, 8ull * 44100}, {8000.7, 8ull * 44100}, {0.0, 0}, {-1.0, 0}, {-big, 0},
        {39999.0, 1763956},     {40000.0, 0},           {big, 0},
    };
    for (const auto& [ms, frame] : starts)
        EXPECT_EQ(loopStartFrame(ms, 44100, 2, frames), frame) << ms;
}

TEST(CaptureSoundtrack, ThePieceLoopsBackToItsLoopPointAgainAndAgain)
{
    // A piece of 1000 frames that loops back to frame 250: after its end, 750 frames a round.
    struct Case {
        std::uint64_t position, loopStart, frameCount, fileFrame;
    };
    const std::vector<Case> cases = {
        {0, 250, 1000, 0},      {999, 250, 1000, 999},  {1000, 250, 1000, 250},
        {1749, 250, 1000, 999}, {1750, 250, 1000, 250}, {1000 + 750 * 7 + 3, 250, 1000, 253},
        {1000, 0, 1000, 0},     {2500, 0, 1000, 500},   {5, 999, 1000, 5},
        {1000, 999, 1000, 999}, {1001, 999, 1000, 999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loopedFrame(c.position, c.loopStart, c.frameCount), c.fileFrame)
            << "position " << c.position << ", loop from " << c.loopStart << " of " << c.frameCount;
}

TEST(CaptureSoundtrack, VideoFramesMeetTheSongWhereItStarted)
{
    struct Case {
        std::int64_t videoFrame, songStart;
        unsigned rate;
        std::int64_t position;
    };
    const std::vector<Case> cases = {
        {0, 0, 44100, 0},
        {60, 0, 44100, 44100},
        {1, 0, 44100, 735},
        {1, 0, 48000, 800},
        {300, 0, 44100, 220500},
        {360, 60, 44100, 220500},
        {0, 60, 44100, -44100},
        // 1/60 s of 22050 Hz is 367.5 samples: rounded to the nearest.
        {1, 0, 22050, 368},
        {3, 0, 22050, 1103},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamPosition(c.videoFrame, c.songStart, c.rate), c.position)
            << "frame " << c.videoFrame << ", song from " << c.songStart << " at " << c.rate;

    // The player's gain: volume / 100, at most 1, and a refused negative volume leaves 1.
    const std::vector<std::pair<std::int32_t, float>> gains = {
        {100, 1.0f}, {80, 0.8f}, {0, 0.0f},
        {150, 1.0f}, {-1, 1.0f}, {std::numeric_limits<std::int32_t>::min(), 1.0f}};
    for (const auto& [volume, gain] : gains)
        EXPECT_FLOAT_EQ(playerGain(volume), gain) << volume;
}

// A clock the test moves by hand.
struct HandClock {
    double seconds = 100.0;
};

TEST(CaptureProgress, TheFirstLineComesWithMeasuredFramesAndItsClockStartsWithThem)
{
    HandClock clock;
    std::ostringstream out;
    // Made when the parts start, 100 s into the run: its clock starts there.
    Progress progress(1200, false, out, [&] { return clock.seconds; });
    progress.update(0);
    clock.seconds += 30.0;
    progress.update(0);
    EXPECT_EQ(out.str(), "") << "no line before a frame is done";
    progress.update(600);
    // 600 frames in the 30 s since the start: 20 frames a second, a third of real time.
    EXPECT_EQ(out.str(), "morbeku-capture: frame 600 of 1200, 0.33x real time, 0:30 left\n");
    clock.seconds += 1.0;
    progress.update(660);
    EXPECT_EQ(out.str().find("660"), std::string::npos) << "a log gets a line every 10 s";
    progress.finish(1200);
    EXPECT_NE(out.str().find("frame 1200 of 1200, 0.65x real time\n"), std::string::npos) << out.str();
}

TEST(CaptureProgress, OtherLinesStartOnALineOfTheirOwn)
{
    HandClock clock;
    std::ostringstream out;
    std::ostream shared(out.rdbuf()); // std::cerr, as the show and the tool write to it
    Progress progress(0, true, shared, [&] { return clock.seconds; });
    {
        const OtherLinesApart apart(shared, progress);
        shared << "SpriteManager: Sprite with key black does not exist." << std::endl;
        clock.seconds += 1.0;
        progress.update(60);
        clock.seconds += 1.0;
        progress.update(120);
        shared << "SpriteManager: Sprite with key black does not exist." << std::endl;
        clock.seconds += 1.0;
        progress.update(180);
    }
    // Gone with the guard, the stream writes straight on again.
    shared << "after";
    EXPECT_EQ(out.str(), "SpriteManager: Sprite with key black does not exist.\n"
                         "\rmorbeku-capture: frame 60, 1.00x real time   "
                         "\rmorbeku-capture: frame 120, 1.00x real time   \n"
                         "SpriteManager: Sprite with key black does not exist.\n"
                         "\rmorbeku-capture: frame 180, 1.00x real time   after");
}

TEST(CaptureProgress, ATerminalGetsOneLineRewrittenAndAnEstimateUntilTheEndIsKnown)
{
    HandClock clock;
    std::ostringstream out;
    Progress progress(0, true, out, [&] { return clock.seconds; });
    clock.seconds += 0.1;
    progress.update(6);
    EXPECT_EQ(out.str(), "") << "the first line waits a quarter second";
    progress.setEstimate(120);
    clock.seconds += 0.9;
    progress.update(60);
    EXPECT_EQ(out.str(), "\rmorbeku-capture: frame 60 of ~120, 1.00x real time, 0:01 left   ");
    // Another line (a stop, a failure) starts on a line of its own, and only once.
    progress.endLine();
    progress.endLine();
    EXPECT_EQ(out.str(), "\rmorbeku-capture: frame 60 of ~120, 1.00x real time, 0:01 left   \n");
    progress.finish(120);
    const std::string text = out.str();
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST(CaptureToolPlace, OnlyAProgramBesideItsInstalledShowIsTakenAsInstalled)
{
    // The folders that "exist" in each case; the program's folder is asked about nothing else.
    struct Case {
        std::string programFolder;
        std::set<std::string> folders;
        bool installed;
        std::string showFolder;
        std::string launcher;
    };
    const std::vector<Case> cases = {
        {"/usr/lib/games/morbeku",
         {"/usr/share/games/morbeku/assets"},
         true,
         "/usr/share/games/morbeku",
         "/usr/games/morbeku-capture"},
        // A copy unpacked with dpkg-deb -x under another root, whose name holds a space.
        {"/tmp/a root/usr/lib/games/morbeku",
         {"/tmp/a root/usr/share/games/morbeku/assets"},
         true,
         "/tmp/a root/usr/share/games/morbeku",
         "/tmp/a root/usr/games/morbeku-capture"},
        // The package's prefix at the root itself.
        {"/lib/games/morbeku",
         {"/share/games/morbeku/assets"},
         true,
         "/share/games/morbeku",
         "/games/morbeku-capture"},
        // A build folder, with its show/ beside the program.
        {"/home/me/morbeku/build", {"/home/me/morbeku/build/show/assets"}, false, "", ""},
        // The programs' folder without the show's folder beside it.
        {"/usr/lib/games/morbeku", {}, false, "", ""},
        {"/usr/lib/games/morbeku", {"/usr/share/games/morbeku"}, false, "", ""},
        // Names that only end like the programs' folder.
        {"/usr/lib/games/notmorbeku",
         {"/usr/share/games/notmorbeku/assets", "/usr/share/games/morbeku/assets"},
         false,
         "",
         ""},
        {"/usr/lib/games/morbeku/build", {"/usr/share/games/morbeku/assets"}, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programFolder);
        const ToolPlace place = placeOfProgram(
            c.programFolder, [&](const std::string& path) { return c.folders.count(path) > 0; });
        EXPECT_EQ(place.installed, c.installed);
        EXPECT_EQ(place.showFolder, c.showFolder);
        EXPECT_EQ(place.launcher, c.launcher);
    }
}

TEST(CaptureToolPlace, HelpAndHintNameTheFoldersOfThePlace)
{
    const ToolPlace build;
    const ToolPlace installed{true, "/opt/x/share/games/morbeku", "/opt/x/games/morbeku-capture"};
    const std::string buildHelp = captureUsage(build);
    const std::string installedHelp = captureUsage(installed);
    EXPECT_NE(buildHelp.find("(the one holding assets/, e.g. build/show/)"), std::string::npos) << buildHelp;
    EXPECT_NE(installedHelp.find("Plays the show of /opt/x/share/games/morbeku/ off-screen"),
              std::string::npos)
        << installedHelp;
    EXPECT_NE(
        installedHelp.find(
            "without a window or sound. Relative file names are taken from the folder it is started in.\n"),
        std::string::npos)
        << installedHelp;
    EXPECT_EQ(installedHelp.find("build"), std::string::npos) << installedHelp;
    // The options are the same in both.
    for (const std::string* help : {&buildHelp, &installedHelp}) {
        for (const char* option : {"Usage: morbeku-capture [--still SECONDS FILE.png]...", "--video FILE.mp4",
                                   "--from SECONDS", "--to SECONDS", "--jobs N", "--help"})
            EXPECT_NE(help->find(option), std::string::npos) << option << " in:\n" << *help;
    }

    EXPECT_EQ(whereToRun(build), "run me in the show's working folder (build/show/ after a build)");
    EXPECT_EQ(whereToRun(installed), "start me as /opt/x/games/morbeku-capture, which runs me in the show's "
                                     "folder /opt/x/share/games/morbeku/");
}

} // namespace
