/*
 * Checks how a music list becomes entries in musicTable and how the one shared player reacts when
 * keys are played. The fixture writes two sine tones once for the whole suite, and most tests load
 * a list and then inspect the table, the player and what went to std::cerr. The fixture does not
 * empty musicTable between tests, so a new test needs keys of its own. Where another audio device
 * is needed, the program starts itself again with --child; that run writes a report, and with the
 * wave driver a recording, which the parent reads after the child has ended.
 */
#include "registry/music_manager.hpp"
#include "registry_test_support.hpp"
#include "state/show_state.hpp"

#include "support/child_process.hpp"

#include <SFML/Audio/OutputSoundFile.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Used for the written tones and asked of the wave device too, so a frame of the tone is a frame
// of the mix and times in the mix can be written as fractions of this number.
constexpr unsigned sampleRate = 44100;
constexpr double toneAmplitude = 0.5; // of full scale
constexpr double pi = 3.14159265358979323846;

// A stereo 440 Hz sine, the same on both channels. Returns the RMS of one channel in
// full-scale units.
double writeSine(const std::string& path, double seconds)
{
    sf::OutputSoundFile out;
    // SFML picks the encoder from the file name's extension, so the same code writes one.wav and
    // two.ogg.
    if (!out.openFromFile(path, sampleRate, 2)) {
        ADD_FAILURE() << "cannot write " << path;
        return 0.0;
    }
    // The number of frames, not samples: 1.0 s gives 44100 frames and 88200 samples over two
    // channels. At least one frame is needed, as the RMS divides by this count.
    const std::size_t frames = static_cast<std::size_t>(seconds * sampleRate);
    std::vector<sf::Int16> samples(frames * 2);
    double sum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = toneAmplitude * std::sin(2.0 * pi * 440.0 * static_cast<double>(i) / sampleRate);
        const auto sample = static_cast<sf::Int16>(std::lround(value * 32767.0));
        samples[2 * i] = samples[2 * i + 1] = sample;
        // Summed from the rounded sample that is written, not from the ideal value, and over
        // 32768, so the reference is in the units of the float mix it is later compared with.
        sum += (sample / 32768.0) * (sample / 32768.0);
    }
    // The count covers both channels. The file is completed when out is destroyed on return.
    out.write(samples.data(), samples.size());
    return std::sqrt(sum / static_cast<double>(frames));
}

const char* statusName(sf::SoundSource::Status status)
{
    switch (status) {
    case sf::SoundSource::Stopped: return "stopped";
    case sf::SoundSource::Paused: return "paused";
    case sf::SoundSource::Playing: return "playing";
    }
    return "?";
}

// Child mode: load a music list, play the given keys one after the other (not looped, each to
// its end), and write what went to std::cerr and the player's state to a report file. The
// parent runs it with its own ALSOFT_CONF; OpenAL Soft finishes the wave file as it exits.
int playChild(int argc, char** argv)
{
    // Arguments come in the order runChild lays them out: argv[2] is the list, argv[3] the report
    // and the keys start at argv[4]. With no keys the list is just loaded.
    std::string lines;
    {
        support::CerrCapture capture;
        MusicManager::loadFile(argv[2]);
        for (int i = 4; i < argc; ++i) {
            MusicManager::play(argv[i], false, 0.0);
            // A safety net only: the pieces last a second or two.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            // When nothing is sounding after play, as with an unknown key or no device, this ends
            // at once and just the pause below is spent.
            while (MusicManager::player().getStatus() == sf::SoundSource::Playing &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // A pause between pieces, and time for the mixer to write the last one out.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // Copied out while the capture is still alive, since the report is written after it has
        // ended.
        lines = capture.text();
    }
    // Read after the last call, so it shows what the player holds at the end. A file that was
    // opened but not played still has its duration, which lets the parent tell opened (1000 ms)
    // from not opened (0 ms).
    const sf::Music& player = MusicManager::player();
    // The stream is a temporary, so the report is flushed and closed at the end of this statement,
    // before the child exits.
    std::ofstream(argv[3]) << lines << "player: " << statusName(player.getStatus()) << ", "
                           << player.getDuration().asMilliseconds() << " ms\n";
    return 0;
}

// What the parent learns of a child run. A child that never started also leaves -1 here, with an
// empty report.
struct ChildResult {
    int exitStatus = -1; // -1 when it did not end normally
    std::string report;
};

// OpenAL Soft settles on its configuration when a process first uses it, so another driver needs a
// new process rather than a changed variable in this one.
ChildResult runChild(const std::string& alsoftConf, const std::string& list, const std::string& report,
                     const std::vector<std::string>& keys)
{
    // This very program, in its child mode, with the test's output streams.
    support::ChildSetup setup;
    // On Linux this link leads to the running test binary whatever the working folder is. The
    // order must match the indexes playChild reads, with the keys last.
    setup.argv = {"/proc/self/exe", "--child", list, report};
    setup.argv.insert(setup.argv.end(), keys.begin(), keys.end());
    setup.environment.set("ALSOFT_CONF", alsoftConf);
    setup.output = support::Stream::inherited();
    setup.errors = support::Stream::inherited();

    ChildResult result;
    support::ChildProcess child;
    if (!child.start(setup)) {
        ADD_FAILURE() << "the child could not be started: " << child.ending();
        return result;
    }
    // The report, and the wave file where there is one, are complete only after the exit, so
    // nothing may be read before this.
    child.waitForExit();
    // The status is taken over only from a normal exit; a child ended by a signal keeps -1 and
    // cannot pass for a 0.
    if (child.exitedNormally())
        result.exitStatus = child.exitStatus();
    result.report = support::readFile(report);
    return result;
}

// OpenAL Soft's wave writer: 32-bit float samples, plain or in an extensible header.
struct Mix {
    unsigned channels = 0;
    unsigned rate = 0;
    // Frame f of channel c is at f * channels + c.
    std::vector<float> samples; // interleaved
};

// Walks the chunks after the 12-byte RIFF header and succeeds at the first data chunk that follows
// a 32-bit float format chunk. On false, mix may already hold the channels and rate of a format
// that was turned down, so its content counts only after true.
bool readFloatWav(const std::string& path, Mix& mix)
{
    const std::string data = support::readFile(path);
    // Goes through unsigned char so that a byte above 0x7F is not sign-extended: 0xFE must read as
    // 254, not as a huge unsigned number.
    auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(data[at])); };
    // WAVE numbers are little-endian: the bytes 44 AC give 0x44 | 0xAC << 8, which is 44100.
    auto u16 = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0)
        return false;
    bool isFloat = false;
    for (std::size_t at = 12; at + 8 <= data.size();) {
        const std::string id = data.substr(at, 4);
        const std::size_t size = u32(at + 4);
        const std::size_t body = at + 8;
        // A chunk that claims more bytes than the file has left means a cut-short file; going on
        // would copy past the end of data.
        if (body + size > data.size())
            return false;
        if (id == "fmt ") {
            const unsigned tag = u16(body);
            mix.channels = u16(body + 2);
            mix.rate = u32(body + 4);
            const unsigned bits = u16(body + 14);
            // In an extensible header the tag 0xFFFE only announces the extension; the real format
            // code is the first two bytes of the sub-format at offset 24, so the chunk must have
            // at least 26 bytes.
            const unsigned subTag = (tag == 0xFFFE && size >= 26) ? u16(body + 24) : tag;
            isFloat = subTag == 3 && bits == 32;
        } else if (id == "data" && isFloat) {
            mix.samples.resize(size / 4);
            // Copied rather than cast, because body need not be aligned for a float. The bytes are
            // taken in the machine's own order, which fits the file on a little-endian machine.
            std::memcpy(mix.samples.data(), data.data() + body, mix.samples.size() * 4);
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a 5-byte
        // body moves on by 8 + 6 bytes.
        at = body + size + (size & 1);
    }
    return false;
}

// The first frame from `from` on whose left channel is above the threshold, or the end.
std::size_t onset(const Mix& mix, std::size_t from)
{
    std::size_t frame = from;
    // The step of 2 fits a stereo mix, so the caller checks the channel count first. The tone
    // starts at 0, but its next frame is already about 0.031, or 0.0125 at a gain of 0.4, so both
    // pieces are found one frame into the tone.
    while (frame * 2 < mix.samples.size() && std::fabs(mix.samples[frame * 2]) < 0.01f)
        ++frame;
    return frame;
}

// Covers the frames from first up to but not including last. The caller must see to it that last
// is greater than first and that last lies within the samples.
double channelRms(const Mix& mix, std::size_t first, std::size_t last, unsigned channel)
{
    double sum = 0.0;
    for (std::size_t frame = first; frame < last; ++frame) {
        const double value = mix.samples[frame * mix.channels + channel];
        sum += value * value;
    }
    return std::sqrt(sum / static_cast<double>(last - first));
}

// Holds what the tests share: the folder and its tones are static because GoogleTest makes a new
// fixture object for each test, and encoding the tones once is enough.
class MusicManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Made here rather than at static initialisation, and owned by the suite until
        // TearDownTestSuite deletes it.
        scratch = new support::TempFolder("registry");
        ASSERT_TRUE(scratch->ready()) << "mkdtemp failed";
        // Only the RMS of one.wav is kept, as that is the tone measured in the recorded mix.
        toneRms = writeSine(scratch->file("one.wav"), 1.0);
        writeSine(scratch->file("two.ogg"), 2.0);
    }
    static void TearDownTestSuite() { delete scratch; }
    static support::TempFolder* scratch;
    static double toneRms;
};
support::TempFolder* MusicManagerTest::scratch = nullptr;
double MusicManagerTest::toneRms = 0.0;

// One list entry as JSON text, with the volume and loopTo it must have after conversion, not as
// written.
struct EntryCase {
    const char* key;
    const char* entry;
    std::int32_t volume;
    double loopTo;
};

// Volume becomes a whole number by cutting the fraction towards zero (80.9 gives 80, -3.7 gives
// -3) and takes booleans as 1 and 0, while loopTo keeps its fraction. Left out, they are 100 and
// 0.0.
const EntryCase entryCases[] = {
    {"mu_only_file", R"({"file": "a.ogg"})", 100, 0.0},
    {"mu_fractions", R"({"file": "a.ogg", "volume": 80.9, "loopTo": 90.9})", 80, 90.9},
    {"mu_true", R"({"file": "a.ogg", "volume": true, "loopTo": 1500})", 1, 1500.0},
    {"mu_false", R"({"file": "a.ogg", "volume": false})", 0, 0.0},
    {"mu_negative", R"({"file": "a.ogg", "volume": -3.7, "loopTo": -2.5})", -3, -2.5},
    // The end of the 32-bit range is taken as it is (beyond it: robustness_regression_test).
    {"mu_end_of_32_bits", R"({"file": "a.ogg", "volume": 2147483647})", 2147483647, 0.0},
    {"mu_no_length_property", R"({"file": "a.ogg", "loopLength": 500, "loop": true})", 100, 0.0},
};

TEST_F(MusicManagerTest, ListEntriesAreConvertedAndNoFileIsOpened)
{
    nlohmann::json entries = nlohmann::json::object();
    for (const EntryCase& c : entryCases)
        entries[c.key] = nlohmann::json::parse(c.entry);
    // This path is named but no file is made there; the entry must load without a message all the
    // same.
    entries["mu_absent_file"] = {{"file", scratch->file("absent.ogg")}};
    const std::string list =
        support::writeFile(scratch->file("music.json"), nlohmann::json({{"music", entries}}).dump());

    support::CerrCapture capture;
    EXPECT_TRUE(MusicManager::loadFile(list));
    EXPECT_EQ(capture.text(), "");

    for (const EntryCase& c : entryCases) {
        SCOPED_TRACE(c.key);
        const MusicEntry* entry = MusicManager::find(c.key);
        ASSERT_NE(entry, nullptr);
        // find must hand out the table's own entry, not a copy.
        EXPECT_EQ(entry, musicTable.entries.at(c.key).get());
        EXPECT_EQ(entry->file, "a.ogg");
        EXPECT_EQ(entry->volume, c.volume);
        EXPECT_EQ(entry->loopTo, c.loopTo);
        // Holds for mu_no_length_property too, whose text gives 500: a loopLength in the list has
        // no effect.
        EXPECT_EQ(entry->loopLength, -1.0);
    }
    ASSERT_TRUE(MusicManager::exists("mu_absent_file"));
    EXPECT_EQ(MusicManager::find("mu_absent_file")->file, scratch->file("absent.ogg"));
    EXPECT_EQ(MusicManager::find("mu_never"), nullptr);
}

TEST_F(MusicManagerTest, WrongTypesCostTheirEntryOnly)
{
    support::CerrCapture capture;
    // The a_before and z_after keys sort around the faulty ones, so the last one loading shows
    // that a fault does not stop the run through the list.
    EXPECT_TRUE(MusicManager::loadList(nlohmann::json::parse(R"({"music": {
        "mu_t_a_before": {"file": "before.ogg"},
        "mu_t_loop_true": {"file": "x.ogg", "loopTo": true},
        "mu_t_volume_first": {"volume": "loud", "file": 5},
        "mu_t_file_number": {"file": 5, "volume": 3},
        "mu_t_loop_string": {"file": "x.ogg", "loopTo": "90"},
        "mu_t_z_after": {"file": "after.ogg", "volume": true}
    }})")));
    // The reports follow the sorted keys, since nlohmann::json keeps objects in key order, not the
    // order of the text. An entry gets one report at most: mu_t_volume_first has two wrong types
    // and just its volume is named.
    EXPECT_EQ(capture.text(), "MusicManager: Wrong property type for [mu_t_file_number]\n"
                              "[json.exception.type_error.302] type must be string, but is number\n"
                              "MusicManager: Wrong property type for [mu_t_loop_string]\n"
                              "[json.exception.type_error.302] type must be number, but is string\n"
                              "MusicManager: Wrong property type for [mu_t_loop_true]\n"
                              "[json.exception.type_error.302] type must be number, but is boolean\n"
                              "MusicManager: Wrong property type for [mu_t_volume_first]\n"
                              "[json.exception.type_error.302] type must be number, but is string\n");
    EXPECT_TRUE(MusicManager::exists("mu_t_a_before"));
    ASSERT_TRUE(MusicManager::exists("mu_t_z_after"));
    EXPECT_EQ(MusicManager::find("mu_t_z_after")->volume, 1);
    for (const char* key : {"mu_t_loop_true", "mu_t_volume_first", "mu_t_file_number", "mu_t_loop_string"})
        EXPECT_FALSE(MusicManager::exists(key)) << key;
}

TEST_F(MusicManagerTest, SyntaxErrorKeepsTheEntriesReadBeforeIt)
{
    const std::string list = support::writeFile(
        scratch->file("broken.json"),
        "{\"music\": {\"mu_s_z\": {\"file\": \"z.ogg\", \"volume\": 7}, \"mu_s_y\": {\"file\": \"y.ogg\"},\n"
        "\"mu_s_x\": {\"file\": \"x.ogg\", \"volume\": 5,\n"
        "oops}, \"mu_s_w\": {\"file\": \"w.ogg\"}}}");
    support::CerrCapture capture;
    EXPECT_TRUE(MusicManager::loadFile(list));
    // The third entry was read as far as its volume, so it is processed with what it holds.
    EXPECT_EQ(capture.text(), "MusicManager: Error while parsing JSON.\n"
                              "[json.exception.parse_error.101] parse error at line 3, column 1: syntax "
                              "error while parsing object key - "
                              "invalid literal; last read: '5,<U+000A>o'; expected string literal\n");
    ASSERT_TRUE(MusicManager::exists("mu_s_z"));
    ASSERT_TRUE(MusicManager::exists("mu_s_y"));
    ASSERT_TRUE(MusicManager::exists("mu_s_x"));
    EXPECT_EQ(MusicManager::find("mu_s_z")->volume, 7);
    EXPECT_EQ(MusicManager::find("mu_s_x")->volume, 5);
    EXPECT_EQ(MusicManager::find("mu_s_x")->file, "x.ogg");
    EXPECT_FALSE(MusicManager::exists("mu_s_w"));
}

TEST_F(MusicManagerTest, RepeatedKeyInOneListTakesTheLaterSilently)
{
    const std::string list = support::writeFile(
        scratch->file("twice.json"),
        R"({"music": {"mu_dup": {"file": "first.ogg", "volume": 10}, "mu_dup": {"file": "second.ogg"}}})");
    support::CerrCapture capture;
    EXPECT_TRUE(MusicManager::loadFile(list));
    EXPECT_EQ(capture.text(), "");
    ASSERT_TRUE(MusicManager::exists("mu_dup"));
    EXPECT_EQ(MusicManager::find("mu_dup")->file, "second.ogg");
    // The default, not the 10 of the first entry: the later object replaces the earlier one whole,
    // and nothing is merged.
    EXPECT_EQ(MusicManager::find("mu_dup")->volume, 100);
}

// These run with a silent device (the test's ALSOFT_CONF), so the player really opens and
// streams its pieces.
TEST_F(MusicManagerTest, PlaySetsUpThePlayer)
{
    ASSERT_TRUE(MusicManager::loadList(
        {{"music",
          {{"mu_p_one", {{"file", scratch->file("one.wav")}, {"volume", 80.9}, {"loopTo", 90.9}}},
           {"mu_p_two", {{"file", scratch->file("two.ogg")}, {"volume", false}}}}}}));
    sf::Music& player = MusicManager::player();
    EXPECT_EQ(&player, &musicTable.player);

    // The player cannot be further into a piece than where it started plus the time since
    // play was called, on this run's clock, and what the silent device has mixed ahead of it:
    // at most its buffer, by OpenAL Soft's defaults three periods of 1024 frames (about 70 ms).
    const auto sincePlay = [](std::chrono::steady_clock::time_point calledAt) {
        return sf::microseconds(sf::Int64(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - calledAt)
                .count()));
    };
    const sf::Time mixAhead = sf::milliseconds(100);

    // The counter runs on for the whole process, so tests compare differences, not totals.
    const unsigned callsBefore = MusicManager::playCalls();
    const auto firstCalledAt = std::chrono::steady_clock::now();
    {
        support::CerrCapture capture;
        MusicManager::play("mu_p_one", true, 40.9);
        EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(player.getStatus(), sf::SoundSource::Playing);
    EXPECT_EQ(player.getDuration(), sf::milliseconds(1000));
    EXPECT_FLOAT_EQ(player.getVolume(), 80.0f);
    EXPECT_TRUE(player.getLoop());
    // The table keeps 90.9; the fraction is cut when the piece is played. The loop then runs from
    // 90 ms to the end of the piece, a length of 910 ms.
    EXPECT_EQ(player.getLoopPoints().offset, sf::milliseconds(90));
    EXPECT_EQ(player.getLoopPoints().offset + player.getLoopPoints().length, player.getDuration());
    // Started 40 ms in (the fraction cut), and played on from there since.
    {
        const sf::Time offset = player.getPlayingOffset();
        const sf::Time bound = sf::milliseconds(40) + sincePlay(firstCalledAt) + mixAhead;
        // Still true if a slow run has wrapped around, since the loop goes back to 90 ms and not
        // to 0.
        EXPECT_GE(offset, sf::milliseconds(40));
        EXPECT_LE(offset, bound) << "offset " << offset.asMicroseconds() << " us, at most "
                                 << bound.asMicroseconds() << " us";
    }

    // A second piece takes the first one's place, here not looped and from its beginning.
    const auto secondCalledAt = std::chrono::steady_clock::now();
    // A negative start counts as the beginning. The entry's volume of false gives 0, so the piece
    // plays without being heard.
    MusicManager::play("mu_p_two", false, -5.0);
    EXPECT_EQ(player.getStatus(), sf::SoundSource::Playing);
    EXPECT_EQ(player.getDuration(), sf::milliseconds(2000));
    EXPECT_FLOAT_EQ(player.getVolume(), 0.0f);
    EXPECT_FALSE(player.getLoop());
    EXPECT_EQ(player.getLoopPoints().offset, sf::Time::Zero);
    EXPECT_EQ(player.getLoopPoints().length, player.getDuration());
    {
        const sf::Time offset = player.getPlayingOffset();
        const sf::Time bound = sincePlay(secondCalledAt) + mixAhead;
        EXPECT_LE(offset, bound) << "offset " << offset.asMicroseconds() << " us, at most "
                                 << bound.asMicroseconds() << " us";
    }

    EXPECT_EQ(MusicManager::playCalls(), callsBefore + 2);
}

TEST_F(MusicManagerTest, UnknownKeyLeavesThePlayingPieceAlone)
{
    ASSERT_TRUE(MusicManager::loadList(
        {{"music", {{"mu_k_on", {{"file", scratch->file("two.ogg")}, {"volume", 33}}}}}}));
    sf::Music& player = MusicManager::player();
    MusicManager::play("mu_k_on", true, 0.0);
    ASSERT_EQ(player.getStatus(), sf::SoundSource::Playing);

    const unsigned callsBefore = MusicManager::playCalls();
    // A key that was never loaded, an empty one, and the loaded key in capitals, as keys are
    // case-sensitive. The empty key leaves two spaces in a row in the message.
    for (const char* key : {"mu_k_missing", "", "MU_K_ON"}) {
        support::CerrCapture capture;
        MusicManager::play(key, false, 100.0);
        EXPECT_EQ(capture.text(), std::string("MusicManager: Song with key ") + key + " does not exist.\n");
    }
    // Calls with unknown keys are counted as well, so the counter tells how often a song was asked
    // for, not how often one started.
    EXPECT_EQ(MusicManager::playCalls(), callsBefore + 3);
    // The piece is looped, so it cannot have run out by itself before this check. Volume 33 and
    // the loop differ from the default and from the failed calls' arguments, so a change would
    // show.
    EXPECT_EQ(player.getStatus(), sf::SoundSource::Playing);
    EXPECT_FLOAT_EQ(player.getVolume(), 33.0f);
    EXPECT_TRUE(player.getLoop());
    EXPECT_EQ(player.getDuration(), sf::milliseconds(2000));
}

TEST_F(MusicManagerTest, UnreadableFileSilencesThePlayer)
{
    const std::string absent = scratch->file("absent.ogg");
    // Exists but holds no audio, so opening fails on the content, where the absent file fails on
    // the path. Both must give the same message.
    const std::string notSound = support::writeFile(scratch->file("words.ogg"), "no sound in here");
    ASSERT_TRUE(MusicManager::loadList({{"music",
                                         {{"mu_u_good", {{"file", scratch->file("one.wav")}}},
                                          {"mu_u_absent", {{"file", absent}}},
                                          {"mu_u_words", {{"file", notSound}}}}}}));
    sf::Music& player = MusicManager::player();
    for (const char* key : {"mu_u_absent", "mu_u_words"}) {
        SCOPED_TRACE(key);
        // Started afresh for each bad key, so that Stopped below is a change made by the failed
        // call. An unknown key, by contrast, leaves the piece playing.
        MusicManager::play("mu_u_good", true, 0.0);
        ASSERT_EQ(player.getStatus(), sf::SoundSource::Playing);
        support::CerrCapture capture;
        MusicManager::play(key, true, 0.0);
        EXPECT_EQ(capture.text(),
                  "MusicManager: Unable to load music file " + MusicManager::find(key)->file + ".\n");
        EXPECT_EQ(player.getStatus(), sf::SoundSource::Stopped);
    }
}

// The mix goes to a wave file in a child process; its header is complete once the child's
// device closes at exit. The device's rate is asked for: OpenAL Soft's own default is 44100
// in 1.22 (Debian 12) and 48000 in 1.24 (Debian 13).
TEST_F(MusicManagerTest, PlayedPieceSoundsAtItsVolume)
{
    const std::string wav = scratch->file("mix.wav");
    const std::string conf = support::writeFile(
        scratch->file("wave.conf"), "[general]\ndrivers = wave\nfrequency = " + std::to_string(sampleRate) +
                                        "\n[wave]\nfile = " + wav + "\n");
    const std::string list = support::writeFile(
        scratch->file("tones.json"), "{\"music\": {\"tone_full\": {\"file\": \"" + scratch->file("one.wav") +
                                         "\"},"
                                         " \"tone_quiet\": {\"file\": \"" +
                                         scratch->file("one.wav") + "\", \"volume\": 40.9}}}");

    const ChildResult child =
        runChild(conf, list, scratch->file("wave-report.txt"), {"tone_full", "tone_quiet"});
    EXPECT_EQ(child.exitStatus, 0);
    EXPECT_EQ(child.report, "player: stopped, 1000 ms\n");

    Mix mix;
    ASSERT_TRUE(readFloatWav(wav, mix));
    // onset and the windows below count stereo frames at sampleRate, so the test stops here if the
    // recording has another layout.
    ASSERT_EQ(mix.channels, 2u);
    ASSERT_EQ(mix.rate, sampleRate);

    // Each piece lasts a second; its middle is measured, away from the edges.
    const struct {
        const char* key;
        // The expected ratio to the tone's own RMS, which is the volume over 100: 40.9 is stored
        // as 40 and gives 0.40.
        double gain;
    } pieces[] = {{"tone_full", 1.0}, {"tone_quiet", 0.40}};
    std::size_t from = 0;
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece.key);
        const std::size_t start = onset(mix, from);
        // The window runs from 0.2 s to 0.8 s after the onset, 26460 frames or 264 whole cycles of
        // 440 Hz, so its RMS can be compared with that of the whole tone.
        const std::size_t first = start + sampleRate / 5;
        const std::size_t last = start + sampleRate * 4 / 5;
        // If no piece was found, start is the end of the mix and this fails before channelRms
        // could read past the samples.
        ASSERT_LE(last * 2, mix.samples.size());
        for (unsigned channel = 0; channel < 2; ++channel)
            EXPECT_NEAR(channelRms(mix, first, last, channel) / toneRms, piece.gain, 0.02)
                << "channel " << channel;
        // 1.1 s after the onset lies in the 300 ms pause playChild leaves after a piece, so the
        // next search starts in silence. After the last piece it must still lie inside the mix for
        // the final check to hold.
        from = start + sampleRate * 11 / 10;
    }
    // Nothing sounds after the second piece.
    EXPECT_EQ(onset(mix, from) * 2, mix.samples.size());
}

// Without a device the file is still opened, so a song that cannot be is reported as with
// one; a song that opens is never played.
TEST_F(MusicManagerTest, NoDeviceOpensTheFileButNeverPlays)
{
    // No driver has this name, so OpenAL Soft finds no device to open.
    const std::string conf =
        support::writeFile(scratch->file("none.conf"), "[general]\ndrivers = nonexistent\n");
    const std::string absent = scratch->file("absent.ogg");
    const std::string list = support::writeFile(
        scratch->file("silent.json"), "{\"music\": {\"tone\": {\"file\": \"" + scratch->file("one.wav") +
                                          "\"},"
                                          " \"gone\": {\"file\": \"" +
                                          absent + "\"}}}");

    // The report's last line shows what the player holds after all the calls.
    const ChildResult missingLast =
        runChild(conf, list, scratch->file("none-report.txt"), {"tone", "no_such_song", "gone"});
    // The expected lines also fix the order of the checks: the unknown key is reported without the
    // device line, while the absent file gets the device line first and then its own. The failed
    // opening also drops the tone opened before it, hence 0 ms.
    EXPECT_EQ(missingLast.exitStatus, 0);
    // clang-format off
    EXPECT_EQ(missingLast.report,
        "MusicManager: No audio device; the show plays without sound.\n"
        "MusicManager: Song with key no_such_song does not exist.\n"
        "MusicManager: No audio device; the show plays without sound.\n"
        "MusicManager: Unable to load music file " + absent + ".\n"
        "player: stopped, 0 ms\n");
    // clang-format on

    const ChildResult opened = runChild(conf, list, scratch->file("tone-report.txt"), {"tone"});
    EXPECT_EQ(opened.exitStatus, 0);
    // The duration shows that the file was opened although nothing was played.
    EXPECT_EQ(opened.report, "MusicManager: No audio device; the show plays without sound.\n"
                             "player: stopped, 1000 ms\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Looked at before GoogleTest sees the arguments, so a child runs no tests. The count of 4
    // covers the program, the flag, the list and the report, which playChild reads without
    // checking again.
    if (argc >= 4 && std::string(argv[1]) == "--child")
        return playChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
