// Inputs that once crashed the loaders or ran into undefined behaviour (found by fuzzing the
// settings reader and the asset lists, and by trying bad files by hand), kept so that they
// stay harmless. Built with -DMORBEKU_SANITIZE=ON these also fail on any sanitizer report.

#include "app/config.hpp"
#include "registry/music_manager.hpp"
#include "registry/sprite_manager.hpp"
#include "registry/texture_manager.hpp"
#include "registry_test_support.hpp"
#include "state/show_state.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Numbers beyond the 32-bit range, as the fuzzer wrote them, fractions and integers alike: each
// is held at the nearest end of the range, with a line that names the entry, the property and
// the value; fractions within the range are cut.
TEST(NumbersBeyondTheIntegerRange, MusicVolumeIsHeldAtTheEndOfTheRange)
{
    const std::string found =
        "{ \"music\": { \"rr_a\": { \"file\": \"b.ogg\", \"volume\": -1e300 }, "
        "\"rr_d\": { \"file\": \"d.ogg\", \"volume\": 4294967396, \"loopTo\": 1e300 } } }";
    support::TempFolder scratch("registry");
    ASSERT_TRUE(scratch.ready()) << "mkdtemp failed";
    support::CerrCapture capture;
    ASSERT_TRUE(MusicManager::loadFile(support::writeFile(scratch.file("music.json"), found)));
    ASSERT_TRUE(MusicManager::loadList(
        nlohmann::json::parse("{\"music\": {\"rr_up\": {\"file\": \"u.ogg\", \"volume\": 1e300},"
                              " \"rr_edge\": {\"file\": \"e.ogg\", \"volume\": 2147483647.9},"
                              " \"rr_low\": {\"file\": \"l.ogg\", \"volume\": -2147483648.9},"
                              " \"rr_cut\": {\"file\": \"c.ogg\", \"volume\": -80.9}}}")));
    EXPECT_EQ(capture.text(),
              "MusicManager: Number out of range for [rr_a]: \"volume\": -1e+300 is held at -2147483648.\n"
              "MusicManager: Number out of range for [rr_d]: \"volume\": 4294967396 is held at 2147483647.\n"
              "MusicManager: Number out of range for [rr_up]: \"volume\": 1e+300 is held at 2147483647.\n");

    const struct {
        const char* key;
        std::int32_t volume;
    } expected[] = {
        {"rr_a", INT32_MIN},    {"rr_d", INT32_MAX},   {"rr_up", INT32_MAX},
        {"rr_edge", INT32_MAX}, {"rr_low", INT32_MIN}, {"rr_cut", -80},
    };
    for (const auto& e : expected) {
        const MusicEntry* entry = MusicManager::find(e.key);
        ASSERT_NE(entry, nullptr) << e.key;
        EXPECT_EQ(entry->volume, e.volume) << e.key;
    }
    EXPECT_EQ(MusicManager::find("rr_d")->loopTo, 1e300);
}

TEST(NumbersBeyondTheIntegerRange, SpriteRectangleIsHeldAtTheEndOfTheRange)
{
    support::TempFolder scratch("registry");
    ASSERT_TRUE(scratch.ready()) << "mkdtemp failed";
    const std::string odd = writePng(scratch.file("odd.png"), 101, 51, sf::Color::Blue);
    ASSERT_TRUE(TextureManager::loadTexture("rr_odd", odd, false));

    const std::string found =
        "{ \"sprites\": { \"rr_c\": { \"texture\": \"rr_odd\", \"autocenter\": true, \"texture\": "
        "\"rr_odd\", "
        "\"rectW\": -0, \"rectH\": -1, \"rectX\": 4294967306 }, \"rr_h\": { \"texture\": \"rr_odd\", "
        "\"rectW\": 2147483647, \"rectH\": -21472147483648483648, \"originX\": 1e38 } } }";
    support::CerrCapture capture;
    ASSERT_TRUE(SpriteManager::loadFile(support::writeFile(scratch.file("sprites.json"), found)));
    ASSERT_TRUE(SpriteManager::loadList(nlohmann::json::parse(
        "{\"sprites\": {\"rr_far\": {\"texture\": \"rr_odd\", \"rectX\": 1e300, \"rectY\": -3e9,"
        " \"rectW\": 2147483648.5, \"rectH\": 12.7}}}")));
    EXPECT_EQ(
        capture.text(),
        "SpriteManager: Number out of range for [rr_c]: \"rectX\": 4294967306 is held at 2147483647.\n"
        "SpriteManager: Number out of range for [rr_h]: \"rectH\": -2.1472147483648483e+19 is held at "
        "-2147483648.\n"
        "SpriteManager: Number out of range for [rr_far]: \"rectX\": 1e+300 is held at 2147483647.\n"
        "SpriteManager: Number out of range for [rr_far]: \"rectY\": -3000000000.0 is held at -2147483648.\n"
        "SpriteManager: Number out of range for [rr_far]: \"rectW\": 2147483648.5 is held at 2147483647.\n");

    const struct {
        const char* key;
        sf::IntRect rect;
    } expected[] = {
        {"rr_c", {0, 0, 101, 51}},
        {"rr_h", {0, 0, INT32_MAX, INT32_MIN}},
        {"rr_far", {INT32_MAX, INT32_MIN, INT32_MAX, 12}},
    };
    for (const auto& e : expected) {
        const sf::Sprite* sprite = SpriteManager::get(e.key);
        ASSERT_NE(sprite, nullptr) << e.key;
        EXPECT_EQ(sprite->getTextureRect(), e.rect) << e.key;
    }
    EXPECT_EQ(SpriteManager::get("rr_h")->getOrigin().x, 1e38f);
}

// A float property beyond the float's range was once converted unchecked (undefined; GCC gave
// infinity, and the fader's overlay with such an origin was not drawn at all): it is held at
// the largest float of its sign, with the line; one just within the range is kept.
TEST(NumbersBeyondTheFloatRange, SpriteOriginIsHeldAtTheLargestFloat)
{
    support::TempFolder scratch("registry");
    ASSERT_TRUE(scratch.ready()) << "mkdtemp failed";
    const std::string odd = writePng(scratch.file("odd.png"), 101, 51, sf::Color::Blue);
    ASSERT_TRUE(TextureManager::loadTexture("rr_float", odd, false));
    support::CerrCapture capture;
    ASSERT_TRUE(SpriteManager::loadList(nlohmann::json::parse(
        "{\"sprites\": {\"rr_fa\": {\"texture\": \"rr_float\", \"originX\": 1e39, \"originY\": -1e39},"
        " \"rr_fb\": {\"texture\": \"rr_float\", \"originX\": 3.4028235e38, \"originY\": 3.4028234e38},"
        " \"rr_fc\": {\"texture\": \"rr_float\", \"originX\": 18446744073709551616, \"originY\": true}}}")));
    EXPECT_EQ(capture.text(),
              "SpriteManager: Number out of range for [rr_fa]: \"originX\": 1e+39 is held at "
              "3.4028234663852886e+38.\n"
              "SpriteManager: Number out of range for [rr_fa]: \"originY\": -1e+39 is held at "
              "-3.4028234663852886e+38.\n"
              "SpriteManager: Number out of range for [rr_fb]: \"originX\": 3.4028235e+38 is held at "
              "3.4028234663852886e+38.\n");
    const float most = std::numeric_limits<float>::max();
    const struct {
        const char* key;
        float x, y;
    } expected[] = {
        {"rr_fa", most, -most}, {"rr_fb", most, 3.4028234e38f}, {"rr_fc", 18446744073709551616.0f, 1.0f}};
    for (const auto& e : expected) {
        const sf::Sprite* sprite = SpriteManager::get(e.key);
        ASSERT_NE(sprite, nullptr) << e.key;
        EXPECT_EQ(sprite->getOrigin().x, e.x) << e.key;
        EXPECT_EQ(sprite->getOrigin().y, e.y) << e.key;
    }
}

// A list nested millions of levels deep (a few megabytes of brackets) once overflowed the
// stack while the document was copied for the root-key test.
struct DeepList {
    // Also the last part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string text;
    std::function<bool(const std::string&)> load;
    std::string lines; // after the parse-fault pair
    const char* parseFaultLine;
};

// Without this overload GoogleTest would print a failing parameter as raw bytes; the text itself,
// with its two million brackets, is left out on purpose.
void PrintTo(const DeepList& list, std::ostream* out) { *out << list.name; }

class DeeplyNestedList : public ::testing::TestWithParam<DeepList> {};

// Parses the same text again and returns the library's own message, so the expected output does
// not depend on its wording or on the position it reports.
std::string parseMessage(const std::string& text)
{
    try {
        const nlohmann::json value = nlohmann::json::parse(text);
        (void)value;
    } catch (const nlohmann::json::exception& error) {
        return error.what();
    }
    return "(no parse error)";
}

TEST_P(DeeplyNestedList, IsReportedWithoutCrashing)
{
    const DeepList& list = GetParam();
    support::TempFolder scratch("registry");
    ASSERT_TRUE(scratch.ready()) << "mkdtemp failed";
    const std::string path = support::writeFile(scratch.file("list.json"), list.text);
    support::CerrCapture capture;
    // The result is not checked; the test is about surviving the load and about what is printed.
    list.load(path);
    EXPECT_EQ(capture.text(),
              std::string(list.parseFaultLine) + "\n" + parseMessage(list.text) + "\n" + list.lines);
}

// No bracket is closed again, so the parser goes down through all the levels and fails at the end
// of the text.
const std::size_t depth = 2000000;

// The extra lines show each load going on after the parse error: the texture list still yields an
// element 0 and the sprite list its rr_deep, both without the needed property, while a bare array
// has no music root at all.
INSTANTIATE_TEST_SUITE_P(
    Lists, DeeplyNestedList,
    ::testing::Values(
        DeepList{"UnderTheTextureRoot", "{\"textures\": " + std::string(depth, '['), TextureManager::loadFile,
                 "TextureManager: Missing FILE property for [0]\n",
                 "TextureManager: Error while parsing JSON."},
        DeepList{"UnderTheSpriteRoot", "{\"sprites\": {\"rr_deep\": " + std::string(depth, '['),
                 SpriteManager::loadFile, "SpriteManager: Missing TEXTURE property for [rr_deep]\n",
                 "SpriteManager: Error while parsing JSON."},
        DeepList{"AsTheMusicRoot", std::string(depth, '['), MusicManager::loadFile,
                 "validateJson: Missing prop: music.\nMusicManager: Missing properties in musicfile.\n",
                 "MusicManager: Error while parsing JSON."}),
    [](const ::testing::TestParamInfo<DeepList>& info) { return std::string(info.param.name); });

// A folder where a file should be opens like a file, and its first read threw an exception
// of the standard library that nobody caught.
TEST(FolderInPlaceOfAFile, IsAFileThatCannotBeOpened)
{
    support::TempFolder scratch("registry");
    ASSERT_TRUE(scratch.ready()) << "mkdtemp failed";
    const std::string folder = scratch.file("folder.json");
    std::filesystem::create_directory(folder);

    // The line that names the folder it was looked in.
    const auto in = [&](const std::string& speaker) {
        return speaker + "Looked for in the folder \"" + scratch.path() + "\".\n";
    };
    const struct {
        std::function<bool(const std::string&)> load;
        std::string line;
    } loads[] = {
        {TextureManager::loadFile,
         "TextureManager: Unable to open file " + folder + ".\n" + in("TextureManager: ")},
        {SpriteManager::loadFile,
         "SpriteManager: Unable to open file " + folder + ".\n" + in("SpriteManager: ")},
        {MusicManager::loadFile,
         "MusicManager: Unable to open file " + folder + ".\n" + in("MusicManager: ")},
    };
    for (const auto& load : loads) {
        support::CerrCapture capture;
        EXPECT_FALSE(load.load(folder));
        EXPECT_EQ(capture.text(), load.line);
    }

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::create_directory(scratch.file("config.json"));
    std::filesystem::current_path(scratch.file(""));
    fullscreenFlag = false;
    vsyncFlag = true;
    {
        support::CerrCapture capture;
        loadConfig();
        EXPECT_EQ(capture.text(), "Config.json missing.\n" + in("config.json: "));
    }
    std::filesystem::current_path(before);
    EXPECT_FALSE(fullscreenFlag);
    EXPECT_TRUE(vsyncFlag);
}

} // namespace
