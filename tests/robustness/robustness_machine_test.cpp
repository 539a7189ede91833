// Faults of the machine the show runs on: no sound device, a song file that changes under the
// streaming thread, a working folder that cannot be read. Each costs a line or nothing, and the
// show goes on to exit 0 when Escape is held.

#include "fault_run.hpp"

#include "support/display_fixture.hpp"
#include "support/files.hpp"
#include "support/show_run.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace {

using namespace robustness;
namespace fs = std::filesystem;

// A thread that spins is runnable all of the time, whatever else the machine runs, and it
// never sleeps: it runs until the kernel takes the CPU from it. Each of the program's own
// threads and the sound library's is runnable for a small part of the time (the picture is
// drawn by the driver's): on two cores shared with sixteen busy processes, 22 % for the main
// thread and under 9 % for each of the others. Loaded further, a thread waits for a CPU after
// every wake-up and may be runnable for most of the time, but it still sleeps after each piece
// of work: beside 24 busy processes on two cores the main thread was runnable 61 % of the time
// and slept 20 times a second. So a thread counts as busy when it was runnable for more than
// busyShare of the run and slept less than once per busyStretch seconds of that. CPU time
// alone would not tell: on a busy machine a spinning thread gets only its share of the cores.
constexpr double busyShare = 0.5;
constexpr double busyStretch = 0.25;

const std::string waveTo(const std::string& path)
{
    return soundSettings("drivers = wave\n[wave]\nfile = " + path + "\n");
}

struct Seen {
    bool ended = false;
    double seconds = 0;
    CpuUse cpu;
};

// Runs the show until `seconds` after its window appeared, doing `during` at `at` seconds.
Seen watch(FaultRun& run, const Launch& launch, double seconds, const std::function<void()>& during = {},
           double at = 0)
{
    Seen seen;
    if (!run.start(launch)) {
        ADD_FAILURE() << "the program did not start";
        return seen;
    }
    if (run.waitForWindow(support::windowLimit) == 0) {
        ADD_FAILURE() << "no window within " << support::windowLimit << " s: " << run.ending();
        run.stop(support::exitLimit);
        return seen;
    }
    const double shown = support::now();
    if (during) {
        support::sleepFor(shown + at - support::now());
        during();
    }
    support::sleepFor(shown + seconds - support::now());
    seen.cpu = run.cpu();
    seen.seconds = run.elapsed();
    seen.ended = run.stop(support::exitLimit);
    return seen;
}

// No thread of the program's or the sound library's was runnable for most of the run.
void expectNoBusyThread(const Seen& seen)
{
    std::cout << "runnable of " << seen.seconds << " s:";
    for (const ThreadUse& thread : seen.cpu.ownThreads)
        std::cout << " " << thread.name << " " << thread.runnable << " s (CPU " << thread.cpu << " s, "
                  << thread.sleeps << " sleeps);";
    std::cout << std::endl;
    for (const ThreadUse& thread : seen.cpu.ownThreads) {
        const bool mostlyRunnable = thread.runnable >= busyShare * seen.seconds;
        const bool longStretches = static_cast<double>(thread.sleeps) < thread.runnable / busyStretch;
        EXPECT_FALSE(mostlyRunnable && longStretches)
            << "thread \"" << thread.name << "\" was runnable " << thread.runnable << " s of " << seen.seconds
            << " s (" << thread.cpu << " s on a CPU) and slept " << thread.sleeps << " times"
            << (seen.cpu.runQueueKnown ? "" : "; the kernel keeps no run-queue times");
    }
}

void expectCleanEnd(const FaultRun& run, const Seen& seen)
{
    EXPECT_TRUE(seen.ended) << "the show did not end on Escape: " << run.ending();
    EXPECT_TRUE(run.exitedNormally()) << run.ending();
    EXPECT_EQ(run.exitStatus(), 0) << run.ending();
}

using NoSoundDevice = support::DisplayFixture<>;

TEST_F(NoSoundDevice, PlaysSilentlyWithOneLineAndNoBusyThread)
{
    // OpenAL Soft with no backend that it knows: no device at all.
    FaultRun silent(display);
    const Seen without = watch(silent, {folder.showPath(), soundSettings("drivers = nonexistent\n")}, 4.0);
    expectCleanEnd(silent, without);
    EXPECT_EQ(silent.ownLines(),
              std::vector<std::string>{"MusicManager: No audio device; the show plays without sound."});
    EXPECT_LT(silent.errorLines().size(), support::floodLines) << support::joinLines(silent.errorLines());

    FaultRun heard(display);
    const Seen with = watch(heard, {folder.showPath(), waveTo(folder.path() + "/out.wav")}, 4.0);
    expectCleanEnd(heard, with);
    EXPECT_TRUE(heard.ownLines().empty()) << support::joinLines(heard.ownLines());

    ::testing::Test::RecordProperty("cpu_without_device", std::to_string(without.cpu.own));
    ::testing::Test::RecordProperty("cpu_with_device", std::to_string(with.cpu.own));
    std::cout << "own threads' CPU: " << without.cpu.own << " s in " << without.seconds
              << " s without a device, " << with.cpu.own << " s in " << with.seconds << " s with one"
              << std::endl;
    expectNoBusyThread(without);
    expectNoBusyThread(with);
}

struct SongFault {
    const char* name;
    std::function<void(const std::string& song)> act;
};

void PrintTo(const SongFault& fault, std::ostream* out) { *out << fault.name; }

class SongChangedWhileStreaming : public support::DisplayFixture<::testing::TestWithParam<SongFault>> {};

TEST_P(SongChangedWhileStreaming, ShowGoesOnWithoutALineOrABusyThread)
{
    const std::string song = folder.file("assets/demo_song.ogg");
    ASSERT_TRUE(fs::exists(song));

    FaultRun run(display);
    const Seen seen = watch(
        run, {folder.showPath(), waveTo(folder.path() + "/out.wav")}, 5.0, [&] { GetParam().act(song); },
        1.5);
    expectCleanEnd(run, seen);
    EXPECT_TRUE(run.ownLines().empty()) << support::joinLines(run.ownLines());
    EXPECT_LT(run.errorLines().size(), support::floodLines) << support::joinLines(run.errorLines());
    expectNoBusyThread(seen);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SongChangedWhileStreaming,
    ::testing::Values(SongFault{"CutToAFewPages",
                                [](const std::string& song) { fs::resize_file(song, 30000); }},
                      SongFault{"Emptied", [](const std::string& song) { fs::resize_file(song, 0); }},
                      SongFault{"Removed", [](const std::string& song) { fs::remove(song); }},
                      SongFault{"OverwrittenWithNoise",
                                [](const std::string& song) {
                                    const auto size = fs::file_size(song);
                                    std::mt19937 random(7);
                                    std::fstream out(song, std::ios::in | std::ios::out | std::ios::binary);
                                    for (std::uintmax_t i = 0; i < size; ++i)
                                        out.put(static_cast<char>(random()));
                                }}),
    [](const ::testing::TestParamInfo<SongFault>& info) { return std::string(info.param.name); });

using UnreadableWorkingFolder = support::DisplayFixture<>;

TEST_F(UnreadableWorkingFolder, EveryFileIsReportedAndTheShowGoesOn)
{
    FaultRun run(display);
    Launch launch{folder.showPath(), soundSettings("drivers = null\n")};
    launch.lockFolder = true;
    const Seen seen = watch(run, launch, 1.0);
    expectCleanEnd(run, seen);
    std::cout << (run.ranUnprivileged() ? "ran as nobody" : "ran as this user") << std::endl;

    const std::vector<std::string> loading = {
        "Config.json missing.",
        "config.json: Looked for in the folder \"" + folder.showPath() + "\".",
        "TextureManager: Unable to open file assets/textures.json.",
        "TextureManager: Looked for in the folder \"" + folder.showPath() + "/assets\".",
        "SpriteManager: Unable to open file assets/sprites.json.",
        "SpriteManager: Looked for in the folder \"" + folder.showPath() + "/assets\".",
        "MusicManager: Unable to open file assets/music.json.",
        "MusicManager: Looked for in the folder \"" + folder.showPath() + "/assets\".",
    };
    std::vector<std::string> own = run.ownLines();
    ASSERT_GE(own.size(), loading.size()) << support::joinLines(run.errorLines());
    own.resize(loading.size());
    EXPECT_EQ(own, loading);
    // Nothing that needed the folder got through: the font is missing too (SFML's line).
    const std::string text = support::joinLines(run.errorLines());
    EXPECT_NE(text.find("Failed to load font \"assets/font.ttf\""), std::string::npos) << text;
}

} // namespace

namespace {

// The first frame's time counts from a clock started once the show has loaded: a slow load
// (here the texture list, a FIFO that the test fills only after holding it for `hold`) never
// reaches the show's timeline. Judged without any assumption about the machine's speed: the
// show's time at the frame the window shows can be no more than the time since the list was
// handed over (`handed`), and the first logo's opacity gives a lower bound of the show's time
// (its fade starts 2 s in and takes 2 s). A show whose clock ran while it loaded shows the logo
// half faded in at once, since the hold alone is 3 s.
class SlowLoading : public support::DisplayFixture<::testing::Test> {};

TEST_F(SlowLoading, TheFirstFrameTimeLeavesOutTheLoading)
{
    const double hold = 3.0;
    const std::string list = support::readFile(folder.file("assets/textures.json"));
    ASSERT_FALSE(list.empty());
    // The logo's brightest opaque texel, where the screen shows the logo's opacity best.
    sf::Image logo;
    ASSERT_TRUE(logo.loadFromFile(folder.file("assets/tulvo.png")));
    sf::Vector2u at;
    unsigned brightest = 0;
    for (unsigned y = 0; y < logo.getSize().y; y += 2)
        for (unsigned x = 0; x < logo.getSize().x; x += 2) {
            const sf::Color c = logo.getPixel(x, y);
            if (c.a == 255 && c.g > brightest) {
                brightest = c.g;
                at = {x, y};
            }
        }
    ASSERT_GT(brightest, 128u);
    folder.remove("assets/textures.json");
    ASSERT_EQ(mkfifo(folder.file("assets/textures.json").c_str(), 0600), 0);

    support::ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    // Blocks until the show opens the list to load it.
    const int fifo = ::open(folder.file("assets/textures.json").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(hold));
    const double handed = support::now();
    const bool written = ::write(fifo, list.data(), list.size()) == static_cast<ssize_t>(list.size());
    ::close(fifo);
    ASSERT_TRUE(written);
    const support::XWindow window = run.waitForWindow(support::windowLimit);
    ASSERT_NE(window, 0u) << run.ending();

    // Looks until the logo shows, or until the show's time may have passed 2 s, when the logo
    // may rightly show.
    int level = 0;
    double seen = handed;
    while (level == 0 && seen - handed <= 2.0 && run.running()) {
        const sf::Image shot = display.screenshot(window, sf::IntRect(at.x, at.y, 1, 1));
        seen = support::now();
        if (shot.getSize().x == 1)
            level = shot.getPixel(0, 0).g;
    }
    if (level > 0) {
        // The opacity byte of the logo, one less for the blend's rounding, and the show's time
        // it takes at least.
        const int alpha = std::max(0, level * 255 / static_cast<int>(brightest) - 1);
        const double showTime = 2.0 + 2.0 * alpha / 255.0;
        EXPECT_LE(showTime, seen - handed)
            << "the first logo at opacity " << alpha << "/255, " << seen - handed
            << " s after the list was handed over: the show's clock ran while it loaded";
    }
    EXPECT_TRUE(support::holdEscapeUntilExit(display, run)) << run.ending();
    support::expectCleanExit(run);
}

// A texture list that never comes (a FIFO nobody writes) keeps the show loading, its window
// open and black, as it always has; a stop signal then ends that wait as it did when the show
// read every list on its one thread: the list cannot be opened, the show says so, plays its
// one frame and ends by the signal. Signalled only once the main thread is seen waiting for
// the list to be written, so nothing depends on how fast the show gets there.
TEST_F(SlowLoading, AStopSignalEndsTheWaitForAListThatNeverComes)
{
    folder.remove("assets/textures.json");
    ASSERT_EQ(mkfifo(folder.file("assets/textures.json").c_str(), 0600), 0);

    support::ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    ASSERT_NE(run.waitForWindow(support::windowLimit), 0u) << run.ending();
    const std::string wchan = "/proc/" + std::to_string(run.pid()) + "/wchan";
    const double limit = support::now() + support::windowLimit;
    bool waiting = false;
    std::string seen;
    while (!waiting && run.running() && support::now() < limit) {
        seen = support::readFile(wchan);
        waiting = seen == "wait_for_partner";
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(waiting) << "the show's main thread never waited for the list to be written (last seen in \""
                         << seen << "\"): " << run.ending();
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    ASSERT_TRUE(run.waitForExit(support::exitLimit)) << "the stop signal did not end the wait";
    EXPECT_FALSE(run.exitedNormally());
    EXPECT_EQ(run.signalNumber(), SIGTERM) << run.ending();
    const std::vector<std::string> own = run.ownErrorLines();
    ASSERT_GE(own.size(), 2u) << run.errorText();
    EXPECT_EQ(own[0], "TextureManager: Unable to open file assets/textures.json.");
    EXPECT_EQ(own[1], "TextureManager: Looked for in the folder \"" + folder.file("assets") + "\".");
}

} // namespace
