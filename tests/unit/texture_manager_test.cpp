#include "registry/texture_manager.hpp"
#include "registry_test_support.hpp"
#include "state/show_state.hpp"
#include "state/sprite_draw.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Sprite.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Keys are process-wide and never removed, so every test below uses keys of its own.
class TextureManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ready()) << "mkdtemp failed"; }
    support::TempFolder scratch{"registry"};
    const std::string red = writePng(scratch.file("red.png"), 4, 2, sf::Color::Red);
    const std::string blue = writePng(scratch.file("blue.png"), 6, 3, sf::Color::Blue);
};

sf::Color topLeft(const sf::Texture& texture) { return texture.copyToImage().getPixel(0, 0); }

TEST_F(TextureManagerTest, LoadsEntriesAndReportsEachBadOne)
{
    const std::string absent = scratch.file("absent.png");
    const std::string notImage = support::writeFile(scratch.file("words.png"), "not an image");
    // clang-format off
    const std::string list = support::writeFile(scratch.file("textures.json"),
        "{\"textures\": {"
        "\"tx_z_after\": {\"file\": \"" + blue + "\"},"
        "\"tx_plain\": {\"file\": \"" + red + "\"},"
        "\"tx_repeated\": {\"file\": \"" + red + "\", \"repeated\": true},"
        "\"tx_not_repeated\": {\"file\": \"" + red + "\", \"repeated\": false},"
        "\"tx_twin\": {\"file\": \"" + red + "\"},"
        "\"tx_extra\": {\"file\": \"" + blue + "\", \"smooth\": true, \"size\": [1, 2]},"
        "\"tx_absent\": {\"file\": \"" + absent + "\"},"
        "\"tx_not_image\": {\"file\": \"" + notImage + "\"},"
        "\"tx_bad_file\": {\"file\": 5},"
        "\"tx_bad_repeat\": {\"file\": \"" + red + "\", \"repeated\": 1}"
        "}}");
    // clang-format on

    support::CerrCapture capture;
    EXPECT_TRUE(TextureManager::loadFile(list));
    EXPECT_EQ(capture.text(), "TextureManager: Unable to load file " + absent +
                                  ".\n"
                                  "TextureManager: Wrong property type for [tx_bad_file]\n"
                                  "[json.exception.type_error.302] type must be string, but is number\n"
                                  "TextureManager: Wrong property type for [tx_bad_repeat]\n"
                                  "[json.exception.type_error.302] type must be boolean, but is number\n"
                                  "TextureManager: Unable to load file " +
                                  notImage + ".\n");

    struct Expected {
        const char* key;
        unsigned width, height;
        bool repeated;
        sf::Color colour;
    };
    const Expected loaded[] = {
        {"tx_plain", 4, 2, false, sf::Color::Red},        {"tx_repeated", 4, 2, true, sf::Color::Red},
        {"tx_not_repeated", 4, 2, false, sf::Color::Red}, {"tx_twin", 4, 2, false, sf::Color::Red},
        {"tx_extra", 6, 3, false, sf::Color::Blue},       {"tx_z_after", 6, 3, false, sf::Color::Blue},
    };
    for (const Expected& e : loaded) {
        SCOPED_TRACE(e.key);
        ASSERT_TRUE(TextureManager::exists(e.key));
        const sf::Texture& texture = *textureTable.at(e.key);
        EXPECT_EQ(texture.getSize(), sf::Vector2u(e.width, e.height));
        EXPECT_EQ(texture.isRepeated(), e.repeated);
        EXPECT_FALSE(texture.isSmooth());
        EXPECT_EQ(topLeft(texture), e.colour);
    }
    for (const char* key : {"tx_absent", "tx_not_image", "tx_bad_file", "tx_bad_repeat"})
        EXPECT_FALSE(TextureManager::exists(key)) << key;

    // One file named twice gives two textures.
    EXPECT_NE(textureTable.at("tx_plain").get(), textureTable.at("tx_twin").get());
}

TEST_F(TextureManagerTest, KeyHeldAlreadyKeepsTheFirstTextureAndReadsNoFile)
{
    ASSERT_TRUE(TextureManager::loadTexture("tx_keep", red, false));
    const sf::Texture* first = textureTable.at("tx_keep").get();

    for (const std::string& file : {blue, scratch.file("absent.png")}) {
        support::CerrCapture capture;
        EXPECT_FALSE(TextureManager::loadTexture("tx_keep", file, true));
        EXPECT_EQ(capture.text(), "TextureManager: Texture with key tx_keep already exists.\n");
    }
    EXPECT_EQ(textureTable.at("tx_keep").get(), first);
    EXPECT_EQ(first->getSize(), sf::Vector2u(4, 2));
    EXPECT_FALSE(first->isRepeated());
}

TEST_F(TextureManagerTest, GetReturnsTheRegistrysOwnTextureOrNone)
{
    ASSERT_TRUE(TextureManager::loadTexture("tx_get", blue, false));
    {
        support::CerrCapture capture;
        sf::Texture* once = TextureManager::get("tx_get");
        EXPECT_EQ(once, textureTable.at("tx_get").get());
        EXPECT_EQ(TextureManager::get("tx_get"), once);
        EXPECT_EQ(capture.text(), "");
    }
    for (const char* key : {"", "tx_never", "TX_GET", "tx_get "}) {
        support::CerrCapture capture;
        EXPECT_EQ(TextureManager::get(key), nullptr) << key;
        EXPECT_EQ(capture.text(),
                  std::string("TextureManager: Texture with key ") + key + " does not exist.\n");
    }
}

TEST_F(TextureManagerTest, SyntaxErrorKeepsTheEntriesReadBeforeIt)
{
    // The fault sits on a line of its own, so its column does not depend on the paths.
    // clang-format off
    const std::string list = support::writeFile(scratch.file("broken.json"),
        "{\"textures\": {\n"
        "\"tx_s1\": {\"file\": \"" + red + "\"},\n"
        "\"tx_s2\": {\"file\": \"" + blue + "\", \"repeated\": true},\n"
        "\"tx_s3\": {\"file\": oops},\n"
        "\"tx_s4\": {\"file\": \"" + red + "\"}}}\n");
    // clang-format on

    support::CerrCapture capture;
    EXPECT_TRUE(TextureManager::loadFile(list));
    EXPECT_EQ(capture.text(), "TextureManager: Error while parsing JSON.\n"
                              "[json.exception.parse_error.101] parse error at line 4, column 19: syntax "
                              "error while parsing value - "
                              "invalid literal; last read: '\"file\": o'\n"
                              "TextureManager: Wrong property type for [tx_s3]\n"
                              "[json.exception.type_error.302] type must be string, but is null\n");
    ASSERT_TRUE(TextureManager::exists("tx_s1"));
    ASSERT_TRUE(TextureManager::exists("tx_s2"));
    EXPECT_EQ(topLeft(*textureTable.at("tx_s1")), sf::Color::Red);
    EXPECT_TRUE(textureTable.at("tx_s2")->isRepeated());
    EXPECT_FALSE(TextureManager::exists("tx_s3"));
    EXPECT_FALSE(TextureManager::exists("tx_s4"));
}

TEST_F(TextureManagerTest, RepeatedKeyInOneListTakesTheLaterSilently)
{
    const std::string list =
        support::writeFile(scratch.file("twice.json"), "{\"textures\": {\"tx_dup\": {\"file\": \"" + red +
                                                           "\"}, \"tx_dup\": {\"file\": \"" + blue +
                                                           "\", \"repeated\": true}}}");
    support::CerrCapture capture;
    EXPECT_TRUE(TextureManager::loadFile(list));
    EXPECT_EQ(capture.text(), "");
    ASSERT_TRUE(TextureManager::exists("tx_dup"));
    EXPECT_EQ(topLeft(*textureTable.at("tx_dup")), sf::Color::Blue);
    EXPECT_TRUE(textureTable.at("tx_dup")->isRepeated());
}

TEST_F(TextureManagerTest, ArrayOfEntriesIsKeyedByIndex)
{
    nlohmann::json document = {{"textures", nlohmann::json::array({{{"file", blue}}, {{"file", red}}})}};
    support::CerrCapture capture;
    EXPECT_TRUE(TextureManager::loadList(document));
    EXPECT_EQ(capture.text(), "");
    ASSERT_TRUE(TextureManager::exists("0"));
    ASSERT_TRUE(TextureManager::exists("1"));
    EXPECT_EQ(topLeft(*textureTable.at("0")), sf::Color::Blue);
    EXPECT_EQ(topLeft(*textureTable.at("1")), sf::Color::Red);
}

// A backdrop is left out only when its texture, as loaded, is opaque black in every texel and
// the sprite's colour is opaque: on a target just cleared to opaque black, the frame must then
// be what SFML's own draw gives, pixel for pixel. Each texture is 4 x 4 with one odd texel.
TEST_F(TextureManagerTest, BackdropOfOpaqueBlackIsLeftOutOnlyWhereItPaintsNothing)
{
    struct Case {
        const char* key;
        sf::Color texel;  // the one texel at (3, 2); the rest are opaque black
        sf::Color colour; // the sprite's colour
        bool leftOut;
    };
    const Case cases[] = {
        {"tx_bd_black", sf::Color::Black, sf::Color::White, true},
        {"tx_bd_black_red_colour", sf::Color::Black, sf::Color(255, 0, 0, 255), true},
        {"tx_bd_colour_254", sf::Color::Black, sf::Color(255, 255, 255, 254), false},
        {"tx_bd_texel_alpha_254", sf::Color(0, 0, 0, 254), sf::Color::White, false},
        {"tx_bd_texel_red_1", sf::Color(1, 0, 0, 255), sf::Color::White, false},
        {"tx_bd_texel_blue_1", sf::Color(0, 0, 1, 255), sf::Color::White, false},
        {"tx_bd_texel_clear", sf::Color(0, 0, 0, 0), sf::Color::White, false},
    };
    sf::RenderTexture drawn;
    sf::RenderTexture reference;
    ASSERT_TRUE(drawn.create(8, 8));
    ASSERT_TRUE(reference.create(8, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        sf::Image image;
        image.create(4, 4, sf::Color::Black);
        image.setPixel(3, 2, c.texel);
        const std::string file = scratch.file(std::string(c.key) + ".png");
        ASSERT_TRUE(image.saveToFile(file));
        ASSERT_TRUE(TextureManager::loadTexture(c.key, file, true));
        const sf::Texture* texture = TextureManager::get(c.key);
        ASSERT_NE(texture, nullptr);

        sf::Sprite sprite(*texture, sf::IntRect(0, 0, 8, 8)); // repeated, as the show's backdrop
        sprite.setColor(c.colour);
        const bool black = TextureManager::isOpaqueBlack(texture);
        EXPECT_EQ(repaintsClearedBlack(sprite, black), c.leftOut);

        reference.clear(sf::Color::Black);
        reference.draw(sprite, sf::RenderStates::Default);
        reference.display();
        drawn.clear(sf::Color::Black);
        drawBackdrop(drawn, sprite, black);
        drawn.display();
        const sf::Image expected = reference.getTexture().copyToImage();
        const sf::Image got = drawn.getTexture().copyToImage();
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 8; ++x)
                ASSERT_EQ(got.getPixel(x, y), expected.getPixel(x, y)) << "at " << x << ", " << y;
    }

    // Textures the registry does not hold are never taken for black.
    EXPECT_FALSE(TextureManager::isOpaqueBlack(nullptr));
    sf::Texture outside;
    ASSERT_TRUE(outside.create(2, 2));
    EXPECT_FALSE(TextureManager::isOpaqueBlack(&outside));
}

// Black is a fact of a texture the table holds: once the table lets it go, its address stands
// for nothing, and a texture that comes to hold that address later (here the very object,
// handed back to the table under another key without a load) is not taken for black.
TEST_F(TextureManagerTest, OpaqueBlackDoesNotOutliveItsTexture)
{
    sf::Image image;
    image.create(4, 4, sf::Color::Black);
    const std::string file = scratch.file("tx_gone_black.png");
    ASSERT_TRUE(image.saveToFile(file));
    ASSERT_TRUE(TextureManager::loadTexture("tx_gone_black", file, true));
    sf::Texture* texture = TextureManager::get("tx_gone_black");
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(TextureManager::isOpaqueBlack(texture));

    std::unique_ptr<sf::Texture> taken = std::move(textureTable.at("tx_gone_black"));
    textureTable.erase("tx_gone_black");
    EXPECT_FALSE(TextureManager::isOpaqueBlack(texture)) << "a texture the table no longer holds";
    textureTable.emplace("tx_other_at_that_address", std::move(taken));
    EXPECT_FALSE(TextureManager::isOpaqueBlack(texture)) << "another texture at a black one's address";
    textureTable.erase("tx_other_at_that_address");
}

} // namespace
