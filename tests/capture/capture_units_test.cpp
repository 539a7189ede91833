// The capture tool's pure pieces, each against a table of cases: the colour conversion, the
// default number of parts from what the machine allows, the work folder's name and the checks
// of a video's target, the removal of abandoned work folders, the soundtrack's loop point and
// the progress line.

#include "capture/colour.hpp"
#include "capture/jobs.hpp"
#include "capture/machine_share.hpp"
#include "capture/progress.hpp"
#include "capture/song_loop.hpp"
#include "capture/work_folder.hpp"

#include "support/files.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

using support::TempFolder;

namespace {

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

} // namespace
