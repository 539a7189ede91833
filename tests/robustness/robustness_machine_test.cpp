// Faults of the machine the show runs on: no sound device, a song file that changes under the
// streaming thread, a working folder that cannot be read. Each costs a line or nothing, and the
// show goes on to exit 0 when Escape is held.

#include "fault_run.hpp"

#include "support/display_fixture.hpp"
#include "support/files.hpp"
#include "support/show_run.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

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
