/*
 * Checks how sprite lists become sprites: each test hands a list to SpriteManager, as a JSON value
 * or as a file, then compares the sprites in spriteTable, the results of get and the text on
 * std::cerr with what is expected. The entries name two textures that the fixture puts into
 * TextureManager before the first test, so texture loading must work for these tests to pass. Both
 * tables outlive each test, which is why a key used twice across tests would meet the sprite of
 * the earlier one.
 */
#include "registry/sprite_manager.hpp"
#include "registry/texture_manager.hpp"
#include "registry_test_support.hpp"
#include "state/show_state.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The textures that the sprite lists below name. Keys are process-wide and never removed,
// so every test uses sprite keys of its own.
class SpriteManagerTest : public ::testing::Test {
protected:
    // Runs once for the suite, not before each test: a second loadTexture under a held key returns
    // false, so loading these in SetUp would fail from the second test on.
    static void SetUpTestSuite()
    {
        scratch = new support::TempFolder("registry");
        ASSERT_TRUE(scratch->ready()) << "mkdtemp failed";
        const std::string tex = writePng(scratch->file("a.png"), 40, 30, sf::Color::Green);
        // Both sides are odd so that halving them shows the rounding of a centred origin: 101 / 2
        // gives 50 and 51 / 2 gives 25.
        const std::string odd = writePng(scratch->file("b.png"), 101, 51, sf::Color::Red);
        ASSERT_TRUE(TextureManager::loadTexture("sp_tex", tex, false));
        ASSERT_TRUE(TextureManager::loadTexture("sp_odd", odd, false));
    }
    // The textures stay registered after this; what ends here is the folder object that the tests
    // take their file paths from.
    static void TearDownTestSuite() { delete scratch; }
    static support::TempFolder* scratch;
};
support::TempFolder* SpriteManagerTest::scratch = nullptr;

// One list entry and the sprite it must give; rect is left, top, width, height in texels.
struct SpriteCase {
    const char* key;
    const char* properties; // the entry's members besides the texture
    const char* texture;
    sf::IntRect rect;
    sf::Vector2f origin;
};

const SpriteCase spriteCases[] = {
    {"sp_only_texture", "", "sp_tex", {0, 0, 40, 30}, {0, 0}},
    {"sp_centred",
     R"("autocenter": true, "rectX": 5, "rectW": 7, "originX": 3.5, "originY": 9)",
     "sp_odd",
     {0, 0, 101, 51},
     {50, 25}},
    {"sp_not_centred", R"("autocenter": false, "rectY": 3)", "sp_tex", {0, 3, 40, 30}, {0, 0}},
    {"sp_fractions",
     R"("rectX": 12.7, "rectY": -2.9, "originX": 12.7, "originY": 0.1)",
     "sp_tex",
     {12, -2, 40, 30},
     {12.7f, 0.1f}},
    {"sp_booleans",
     R"("rectX": true, "rectY": false, "originX": true, "originY": false)",
     "sp_tex",
     {1, 0, 40, 30},
     {1, 0}},
    {"sp_explicit_minus_one", R"("rectW": -1, "rectH": -1.5)", "sp_odd", {0, 0, 101, 51}, {0, 0}},
    {"sp_other_negative", R"("rectW": -5, "rectH": -2)", "sp_tex", {0, 0, -5, -2}, {0, 0}},
    {"sp_offset_without_width", R"("rectX": 10, "rectY": 4, "rectH": 8)", "sp_tex", {10, 4, 40, 8}, {0, 0}},
    // The ends of the 32-bit range are taken as they are (beyond them: robustness_regression_test).
    {"sp_ends_of_32_bits",
     R"("rectX": 2147483647, "rectW": -2147483648)",
     "sp_tex",
     {2147483647, 0, INT32_MIN, 30},
     {0, 0}},
    {"sp_large_origin", R"("originX": 16777217, "originY": -7)", "sp_tex", {0, 0, 40, 30}, {16777216.0f, -7}},
    {"sp_ignored_properties", R"("scale": 3, "colour": "red", "rectw": 1)", "sp_tex", {0, 0, 40, 30}, {0, 0}},
};

TEST_F(SpriteManagerTest, BuildsEachEntry)
{
    nlohmann::json entries = nlohmann::json::object();
    for (const SpriteCase& c : spriteCases) {
        // The comma is added only when there are members before the texture; a leading comma would
        // not parse as JSON.
        const std::string members = *c.properties ? std::string(c.properties) + ", " : std::string();
        entries[c.key] = nlohmann::json::parse("{" + members + "\"texture\": \"" + c.texture + "\"}");
    }
    support::CerrCapture capture;
    EXPECT_TRUE(SpriteManager::loadList({{"sprites", entries}}));
    // Silence matters here too: unknown members such as "scale" are passed over without a line.
    EXPECT_EQ(capture.text(), "");

    for (const SpriteCase& c : spriteCases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(SpriteManager::exists(c.key));
        const sf::Sprite& sprite = *spriteTable.at(c.key);
        // Compares addresses: the sprite must refer to the registry's own texture, not to a copy.
        EXPECT_EQ(sprite.getTexture(), textureTable.at(c.texture).get());
        EXPECT_EQ(sprite.getTextureRect(), c.rect);
        EXPECT_EQ(sprite.getOrigin(), c.origin);
        EXPECT_EQ(sprite.getColor(), sf::Color::White);
        EXPECT_EQ(sprite.getPosition(), sf::Vector2f(0, 0));
        EXPECT_EQ(sprite.getScale(), sf::Vector2f(1, 1));
        EXPECT_EQ(sprite.getRotation(), 0.0f);
    }
}

// Bad entries do not make the load fail: loadFile still returns true, and the only signs are the
// lines printed and the missing keys.
TEST_F(SpriteManagerTest, BadEntriesAreSkippedAndTheRestLoads)
{
    const std::string list = support::writeFile(scratch->file("sprites.json"), R"({"sprites": {
        "sp_b_first": {"texture": "sp_tex"},
        "sp_b_unknown_texture": {"texture": "sp_nowhere", "rectX": 3},
        "sp_b_texture_number": {"texture": 5},
        "sp_b_rect_string": {"texture": "sp_nowhere", "rectX": "3"},
        "sp_b_origin_null": {"texture": "sp_tex", "originY": null},
        "sp_b_autocenter_number": {"texture": "sp_tex", "autocenter": 1},
        "sp_b_no_texture": {"rectX": 1},
        "sp_b_width_array": {"texture": "sp_tex", "rectW": [40]},
        "sp_b_last": {"texture": "sp_odd", "autocenter": true}
    }})");

    // The lines come in sorted key order, not file order, because nlohmann::json keeps object
    // members sorted. So the entry with the bad autocenter is met before sp_b_first and sp_b_last,
    // which must load all the same.
    support::CerrCapture capture;
    EXPECT_TRUE(SpriteManager::loadFile(list));
    // A wrong type is met before the texture is looked up, so sp_b_rect_string draws no
    // TextureManager line.
    EXPECT_EQ(capture.text(), "SpriteManager: Wrong property type for [sp_b_autocenter_number]\n"
                              "[json.exception.type_error.302] type must be boolean, but is number\n"
                              "SpriteManager: Missing TEXTURE property for [sp_b_no_texture]\n"
                              "SpriteManager: Wrong property type for [sp_b_origin_null]\n"
                              "[json.exception.type_error.302] type must be number, but is null\n"
                              "SpriteManager: Wrong property type for [sp_b_rect_string]\n"
                              "[json.exception.type_error.302] type must be number, but is string\n"
                              "SpriteManager: Wrong property type for [sp_b_texture_number]\n"
                              "[json.exception.type_error.302] type must be string, but is number\n"
                              "TextureManager: Texture with key sp_nowhere does not exist.\n"
                              "SpriteManager: Wrong property type for [sp_b_width_array]\n"
                              "[json.exception.type_error.302] type must be number, but is array\n");

    EXPECT_TRUE(SpriteManager::exists("sp_b_first"));
    // Asserted, not just expected, because at() on a missing key would throw.
    ASSERT_TRUE(SpriteManager::exists("sp_b_last"));
    EXPECT_EQ(spriteTable.at("sp_b_last")->getOrigin(), sf::Vector2f(50, 25));
    for (const char* key :
         {"sp_b_unknown_texture", "sp_b_texture_number", "sp_b_rect_string", "sp_b_origin_null",
          "sp_b_autocenter_number", "sp_b_no_texture", "sp_b_width_array"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(SpriteManager::exists(key));
        // A fresh capture for each key, so its text holds the line of this one lookup.
        support::CerrCapture lookup;
        EXPECT_EQ(SpriteManager::get(key), nullptr);
        EXPECT_EQ(lookup.text(), std::string("SpriteManager: Sprite with key ") + key + " does not exist.\n");
    }
}

TEST_F(SpriteManagerTest, KeyHeldAlreadyLeavesTheSpriteAlone)
{
    ASSERT_TRUE(SpriteManager::loadList({{"sprites", {{"sp_held", {{"texture", "sp_tex"}, {"rectX", 2}}}}}}));
    const sf::Sprite* held = spriteTable.at("sp_held").get();

    support::CerrCapture capture;
    // Returns true although its only entry is refused, unlike TextureManager::loadTexture, which
    // returns false for a held key.
    EXPECT_TRUE(
        SpriteManager::loadList({{"sprites", {{"sp_held", {{"texture", "sp_odd"}, {"autocenter", true}}}}}}));
    EXPECT_EQ(capture.text(), "SpriteManager: Sprite with key sp_held already exists.\n");
    EXPECT_EQ(spriteTable.at("sp_held").get(), held);
    EXPECT_EQ(held->getTexture(), textureTable.at("sp_tex").get());
    // Had the second entry been applied, even in part, this would show 101 x 51 or a left edge of
    // 0.
    EXPECT_EQ(held->getTextureRect(), sf::IntRect(2, 0, 40, 30));
}

TEST_F(SpriteManagerTest, LookupsShareOneSprite)
{
    ASSERT_TRUE(SpriteManager::loadList({{"sprites", {{"sp_shared", {{"texture", "sp_tex"}}}}}}));
    support::CerrCapture capture;
    sf::Sprite* first = SpriteManager::get("sp_shared");
    sf::Sprite* second = SpriteManager::get("sp_shared");
    EXPECT_EQ(capture.text(), "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, spriteTable.at("sp_shared").get());
    // Changed through one pointer and read through the other: a caller that recolours a sprite
    // does so for everyone who looks up that key.
    first->setColor(sf::Color(255, 255, 255, 77));
    EXPECT_EQ(second->getColor(), sf::Color(255, 255, 255, 77));
}

// Lookups match the key exactly, case included, and an empty key is reported like any other,
// leaving two spaces in a row in the message.
TEST_F(SpriteManagerTest, MissingKeyLookups)
{
    for (const char* key : {"", "black", "sp_SHARED"}) {
        support::CerrCapture capture;
        EXPECT_EQ(SpriteManager::get(key), nullptr) << key;
        EXPECT_EQ(capture.text(),
                  std::string("SpriteManager: Sprite with key ") + key + " does not exist.\n");
    }
}

// Within one list the later entry replaces the earlier one whole: rectX 1 leaves no trace, so the
// rectangle starts at 0. Across two lists it is the other way round, the first sprite stays and a
// line is printed.
TEST_F(SpriteManagerTest, RepeatedKeyInOneListTakesTheLaterSilently)
{
    const std::string list = support::writeFile(
        scratch->file("twice.json"),
        R"({"sprites": {"sp_dup": {"texture": "sp_tex", "rectX": 1}, "sp_dup": {"texture": "sp_odd"}}})");
    support::CerrCapture capture;
    EXPECT_TRUE(SpriteManager::loadFile(list));
    EXPECT_EQ(capture.text(), "");
    ASSERT_TRUE(SpriteManager::exists("sp_dup"));
    EXPECT_EQ(spriteTable.at("sp_dup")->getTexture(), textureTable.at("sp_odd").get());
    EXPECT_EQ(spriteTable.at("sp_dup")->getTextureRect(), sf::IntRect(0, 0, 101, 51));
}

} // namespace
