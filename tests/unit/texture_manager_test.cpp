#include "registry/png_decode.hpp"
#include "registry/texture_manager.hpp"
#include "registry_test_support.hpp"
#include "state/show_state.hpp"
#include "state/sprite_draw.hpp"

#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Sprite.hpp>

#include <SFML/System/Err.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Keys are process-wide and never removed, so every test below uses keys of its own.
class TextureManagerTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, and the members below are initialised before
    // this runs. The check sits here because ASSERT_TRUE returns from its function, which a
    // constructor does not allow.
    void SetUp() override { ASSERT_TRUE(scratch.ready()) << "mkdtemp failed"; }
    // Must stay above red and blue: members are initialised in the order they are declared, and
    // both write their file into this folder.
    support::TempFolder scratch{"registry"};
    const std::string red = writePng(scratch.file("red.png"), 4, 2, sf::Color::Red);
    const std::string blue = writePng(scratch.file("blue.png"), 6, 3, sf::Color::Blue);
};

// One pixel is enough for the plain pictures used here. Each call copies the whole texture back
// from graphics memory, which is slow for anything large.
sf::Color topLeft(const sf::Texture& texture) { return texture.copyToImage().getPixel(0, 0); }

// Entries are visited in key order, so tx_z_after, first in the file, is loaded last, after all
// the bad ones. Its presence shows that no fault ends the loading.
TEST_F(TextureManagerTest, LoadsEntriesAndReportsEachBadOne)
{
    const std::string absent = scratch.file("absent.png");
    // The name ends in .png but the content is text, so this fails on decoding, where absent.png
    // fails on opening. Both give the same message.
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
    // Messages come in key order too: absent, bad_file, bad_repeat, not_image. The paths are
    // joined in because the folder differs from run to run.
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
        // Also covers tx_extra, whose "smooth": true is a member the loader passes over without a
        // message.
        EXPECT_FALSE(texture.isSmooth());
        EXPECT_EQ(topLeft(texture), e.colour);
    }
    // The file of tx_bad_repeat is a good picture, yet nothing is stored: a wrong type in any
    // property it reads rejects the entry whole.
    for (const char* key : {"tx_absent", "tx_not_image", "tx_bad_file", "tx_bad_repeat"})
        EXPECT_FALSE(TextureManager::exists(key)) << key;

    // One file named twice gives two textures.
    EXPECT_NE(textureTable.at("tx_plain").get(), textureTable.at("tx_twin").get());
}

// Unlike loading a list, loadTexture tells the caller by returning false that the key was taken.
TEST_F(TextureManagerTest, KeyHeldAlreadyKeepsTheFirstTextureAndReadsNoFile)
{
    ASSERT_TRUE(TextureManager::loadTexture("tx_keep", red, false));
    const sf::Texture* first = textureTable.at("tx_keep").get();

    // The second file does not exist. Getting the same message for it, with no "Unable to load
    // file" line, shows that the key is checked before the file is opened.
    for (const std::string& file : {blue, scratch.file("absent.png")}) {
        support::CerrCapture capture;
        EXPECT_FALSE(TextureManager::loadTexture("tx_keep", file, true));
        EXPECT_EQ(capture.text(), "TextureManager: Texture with key tx_keep already exists.\n");
    }
    EXPECT_EQ(textureTable.at("tx_keep").get(), first);
    EXPECT_EQ(first->getSize(), sf::Vector2u(4, 2));
    // Both refused calls asked for a repeated texture, so this catches a flag being set on the
    // texture already held.
    EXPECT_FALSE(first->isRepeated());
}

// The pointer stays the registry's property: callers borrow it and must not delete it.
TEST_F(TextureManagerTest, GetReturnsTheRegistrysOwnTextureOrNone)
{
    ASSERT_TRUE(TextureManager::loadTexture("tx_get", blue, false));
    {
        // The braces end this capture before the loop below starts its own.
        support::CerrCapture capture;
        sf::Texture* once = TextureManager::get("tx_get");
        EXPECT_EQ(once, textureTable.at("tx_get").get());
        EXPECT_EQ(TextureManager::get("tx_get"), once);
        EXPECT_EQ(capture.text(), "");
    }
    // Keys must match to the letter: another case or a trailing space is a different key, and the
    // message repeats the key as it was asked for.
    for (const char* key : {"", "tx_never", "TX_GET", "tx_get "}) {
        support::CerrCapture capture;
        EXPECT_EQ(TextureManager::get(key), nullptr) << key;
        EXPECT_EQ(capture.text(),
                  std::string("TextureManager: Texture with key ") + key + " does not exist.\n");
    }
}

// A fault in the text does not throw away the whole list. The part read before it is kept and goes
// through the usual loading, so a broken file can leave some of its keys loaded.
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
    // Returns true in spite of the syntax error, so the caller can learn of it from the message
    // alone.
    EXPECT_TRUE(TextureManager::loadFile(list));
    // The fault is the o of oops, the 19th character of the fourth line. The parser's message
    // comes first; then the kept entries are loaded, and tx_s3, whose file was left null at the
    // fault, is reported for its type. Nothing is said of tx_s4, which was not reached.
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

// The parsed object keeps the later value for the key, so loadTexture is not asked twice and no
// "already exists" line appears.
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
    // The later entry's flag has to arrive together with its file.
    EXPECT_TRUE(textureTable.at("tx_dup")->isRepeated());
}

// Items of a JSON array have no names, so nlohmann::json gives their positions as keys: the blue
// picture becomes "0" and the red one "1". A second list of this form in the same process would
// find these keys taken.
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
    // The rows that must be drawn each miss the rule by one thing, mostly by a single step: 254
    // for 255, or 1 for 0. A red sprite colour may still be left out, because SFML multiplies
    // texel by colour and 0 times anything stays black. A clear texel paints nothing either, yet
    // the rule asks for opaque texels and so has it drawn.
    const Case cases[] = {
        {"tx_bd_black", sf::Color::Black, sf::Color::White, true},
        {"tx_bd_black_red_colour", sf::Color::Black, sf::Color(255, 0, 0, 255), true},
        {"tx_bd_colour_254", sf::Color::Black, sf::Color(255, 255, 255, 254), false},
        {"tx_bd_texel_alpha_254", sf::Color(0, 0, 0, 254), sf::Color::White, false},
        {"tx_bd_texel_red_1", sf::Color(1, 0, 0, 255), sf::Color::White, false},
        {"tx_bd_texel_blue_1", sf::Color(0, 0, 1, 255), sf::Color::White, false},
        {"tx_bd_texel_clear", sf::Color(0, 0, 0, 0), sf::Color::White, false},
    };
    // Both targets are made once and cleared for each case, so no pixel of one case reaches the
    // next.
    sf::RenderTexture drawn;
    sf::RenderTexture reference;
    ASSERT_TRUE(drawn.create(8, 8));
    ASSERT_TRUE(reference.create(8, 8));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        sf::Image image;
        image.create(4, 4, sf::Color::Black);
        image.setPixel(3, 2, c.texel);
        // The ending matters: saveToFile picks the format from it, and PNG keeps the alpha that
        // several cases depend on.
        const std::string file = scratch.file(std::string(c.key) + ".png");
        ASSERT_TRUE(image.saveToFile(file));
        ASSERT_TRUE(TextureManager::loadTexture(c.key, file, true));
        const sf::Texture* texture = TextureManager::get(c.key);
        ASSERT_NE(texture, nullptr);

        // The rect is twice the texture's side, so the 4 x 4 picture is laid out four times and
        // its odd texel lands at (3, 2), (7, 2), (3, 6) and (7, 6). This works only on a texture
        // loaded as repeated.
        sf::Sprite sprite(*texture, sf::IntRect(0, 0, 8, 8)); // repeated, as the show's backdrop
        sprite.setColor(c.colour);
        // Asked once per texture and handed on to both functions below, which join it with the
        // sprite's colour to decide.
        const bool black = TextureManager::isOpaqueBlack(texture);
        EXPECT_EQ(repaintsClearedBlack(sprite, black), c.leftOut);

        reference.clear(sf::Color::Black);
        reference.draw(sprite, sf::RenderStates::Default);
        // SFML wants display() before a render texture's picture is read, here and for the other
        // target.
        reference.display();
        drawn.clear(sf::Color::Black);
        drawBackdrop(drawn, sprite, black);
        drawn.display();
        const sf::Image expected = reference.getTexture().copyToImage();
        const sf::Image got = drawn.getTexture().copyToImage();
        // If tx_bd_texel_red_1 were wrongly left out, the frame would be pure black and this would
        // stop at (3, 2), the first odd texel in row order.
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 0; x < 8; ++x)
                ASSERT_EQ(got.getPixel(x, y), expected.getPixel(x, y)) << "at " << x << ", " << y;
    }

    // Textures the registry does not hold are never taken for black.
    EXPECT_FALSE(TextureManager::isOpaqueBlack(nullptr));
    // Its size is set but its pixels are not, so the answer has to come from the registry not
    // holding it, whatever the pixels are.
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

namespace {

// Every stream the lines of a loading go to, SFML's own included, in one text.
class AllLines {
public:
    AllLines() : savedSfml(sf::err().rdbuf(std::cerr.rdbuf())) {}
    ~AllLines() { sf::err().rdbuf(savedSfml); }
    AllLines(const AllLines&) = delete;
    AllLines& operator=(const AllLines&) = delete;
    std::string text() const { return capture.text(); }

private:
    support::CerrCapture capture; // made first: sf::err() is pointed at its buffer
    std::streambuf* savedSfml;
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string pixelsOf(const sf::Texture& texture)
{
    const sf::Image image = texture.copyToImage();
    return std::string(reinterpret_cast<const char*>(image.getPixelsPtr()),
                       std::size_t{image.getSize().x} * image.getSize().y * 4);
}

// The threads of this process, as the kernel counts them.
int threadCount()
{
    std::istringstream status(support::readFile("/proc/self/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// A PNG as SFML writes it, with a text chunk whose checksum is wrong put before its end: SFML's
// loader does not look at checksums, libpng does.
std::string withBrokenTextChunk(const std::string& png)
{
    const std::string chunk = std::string("\0\0\0\x04tEXtab\0c\xDE\xAD\xBE\xEF", 16);
    const std::size_t end = png.size() - 12; // the IEND chunk
    return png.substr(0, end) + chunk + png.substr(end);
}

} // namespace

// A list loaded with its images decoded ahead, by the loading itself or from a reading ahead,
// says every line SFML and the registry say when each image is decoded at its turn by SFML's
// loader (loadList), in the same order, and holds the same textures: keys, sizes, repeat
// modes, texels, and which are opaque black.
TEST_F(TextureManagerTest, ImagesDecodedAheadLoadAsSfmlsLoaderLoadsThem)
{
    sf::Image varied;
    varied.create(37, 23);
    for (unsigned y = 0; y < 23; ++y)
        for (unsigned x = 0; x < 37; ++x)
            varied.setPixel(
                x, y,
                sf::Color(static_cast<sf::Uint8>(x * 7 + y), static_cast<sf::Uint8>(y * 11 + x * 3),
                          static_cast<sf::Uint8>((x * y) & 255), static_cast<sf::Uint8>((x + y * 37) & 255)));
    const std::string variedFile = scratch.file("varied.png");
    ASSERT_TRUE(varied.saveToFile(variedFile));
    const std::string whole = support::readFile(variedFile);
    const std::string black = writePng(scratch.file("black.png"), 5, 3, sf::Color::Black);
    const std::string checksum = support::writeFile(scratch.file("checksum.png"), withBrokenTextChunk(whole));
    const std::string wide = writePng(scratch.file("wide.png"), longestPngSide + 1, 1, sf::Color::Green);
    const std::string bmp = scratch.file("red.bmp");
    ASSERT_TRUE(varied.saveToFile(bmp));
    const std::string cut = support::writeFile(scratch.file("cut.png"), whole.substr(0, whole.size() / 2));
    const std::string empty = support::writeFile(scratch.file("empty.png"), "");
    const std::string words = support::writeFile(scratch.file("words.png"), "not an image");
    const std::string absent = scratch.file("absent.png");
    const std::string folder = scratch.file("folder.png");
    ASSERT_TRUE(std::filesystem::create_directory(folder));

    auto listFor = [&](const std::string& p) {
        // clang-format off
        return "{\"textures\": {"
            "\"" + p + "varied\": {\"file\": \"" + variedFile + "\"},"
            "\"" + p + "varied_twice\": {\"file\": \"" + variedFile + "\", \"repeated\": true},"
            "\"" + p + "black\": {\"file\": \"" + black + "\", \"repeated\": true},"
            "\"" + p + "checksum\": {\"file\": \"" + checksum + "\"},"
            "\"" + p + "wide\": {\"file\": \"" + wide + "\"},"
            "\"" + p + "bmp\": {\"file\": \"" + bmp + "\"},"
            "\"" + p + "cut\": {\"file\": \"" + cut + "\"},"
            "\"" + p + "empty\": {\"file\": \"" + empty + "\"},"
            "\"" + p + "words\": {\"file\": \"" + words + "\"},"
            "\"" + p + "absent\": {\"file\": \"" + absent + "\"},"
            "\"" + p + "folder\": {\"file\": \"" + folder + "\"},"
            "\"" + p + "bad_repeat\": {\"file\": \"" + red + "\", \"repeated\": 1},"
            "\"" + p + "bad_file\": {\"file\": [\"" + red + "\"]},"
            "\"" + p + "no_file\": {\"repeated\": true},"
            "\"" + p + "z_red\": {\"file\": \"" + red + "\"}"
            "}}";
        // clang-format on
    };
    const char* const names[] = {"varied", "varied_twice", "black",    "checksum", "wide",
                                 "bmp",    "cut",          "empty",    "words",    "absent",
                                 "folder", "bad_repeat",   "bad_file", "no_file",  "z_red"};

    std::string reference;
    {
        AllLines lines;
        EXPECT_TRUE(TextureManager::loadList(nlohmann::json::parse(listFor("tx_ref_"))));
        reference = replaceAll(lines.text(), "tx_ref_", "KEY_");
    }
    // Lines that SFML's loader and the registry say, SFML's first.
    for (const std::string& file : {cut, empty, words, absent, folder}) {
        const std::size_t sfml = reference.find("Failed to load image \"" + file + "\"");
        const std::size_t own = reference.find("TextureManager: Unable to load file " + file + ".\n");
        EXPECT_NE(own, std::string::npos) << file << "\nin:\n" << reference;
        EXPECT_LT(sfml, own) << file << "\nin:\n" << reference;
    }
    for (const char* line : {"TextureManager: Wrong property type for [KEY_bad_repeat]\n",
                             "TextureManager: Wrong property type for [KEY_bad_file]\n",
                             "TextureManager: Missing FILE property for [KEY_no_file]\n"})
        EXPECT_NE(reference.find(line), std::string::npos) << line << "\nin:\n" << reference;

    for (const std::string prefix : {"tx_load_", "tx_ahead_"}) {
        SCOPED_TRACE(prefix);
        const std::string list = support::writeFile(scratch.file(prefix + "list.json"), listFor(prefix));
        AllLines lines;
        if (prefix == "tx_ahead_")
            TextureManager::readAhead(list);
        EXPECT_TRUE(TextureManager::loadFile(list));
        EXPECT_EQ(replaceAll(lines.text(), prefix, "KEY_"), reference);
        for (const char* name : names) {
            SCOPED_TRACE(name);
            const std::string refKey = std::string("tx_ref_") + name;
            const std::string key = prefix + name;
            ASSERT_EQ(TextureManager::exists(key), TextureManager::exists(refKey));
            if (!TextureManager::exists(key))
                continue;
            const sf::Texture& expected = *textureTable.at(refKey);
            const sf::Texture& got = *textureTable.at(key);
            EXPECT_EQ(got.getSize(), expected.getSize());
            EXPECT_EQ(got.isRepeated(), expected.isRepeated());
            EXPECT_FALSE(got.isSmooth());
            EXPECT_EQ(pixelsOf(got), pixelsOf(expected));
            EXPECT_EQ(TextureManager::isOpaqueBlack(&got), TextureManager::isOpaqueBlack(&expected));
        }
    }
    EXPECT_TRUE(TextureManager::isOpaqueBlack(textureTable.at("tx_ahead_black").get()));
    EXPECT_TRUE(TextureManager::exists("tx_ahead_checksum"));
    EXPECT_TRUE(TextureManager::exists("tx_ahead_bmp"));
}

// Faults of the list itself read the same, read ahead or not: it is missing, a folder, broken
// mid-way, saved as UTF-16, or without its root.
TEST_F(TextureManagerTest, ListFaultsReadTheSameReadAheadOrNot)
{
    struct ListFault {
        const char* name;
        std::string text; // none: no file
        bool folder;
    };
    // clang-format off
    const ListFault faults[] = {
        {"missing", "", false},
        {"folder", "", true},
        {"broken", "{\"textures\": {\n\"KEY_a\": {\"file\": \"" + red + "\"},\n\"KEY_b\": {\"file\": oops}}}", false},
        {"utf16", std::string("\xFF\xFE{\0}\0", 6), false},
        {"no_root", "{\"texture\": {}}", false},
        {"empty", "", false},
    };
    // clang-format on
    for (const ListFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        std::string texts[2];
        for (int ahead = 0; ahead < 2; ++ahead) {
            const std::string prefix = std::string("tx_lf_") + fault.name + (ahead ? "_ahead_" : "_plain_");
            const std::string path = scratch.file(prefix + "list.json");
            if (fault.folder)
                ASSERT_TRUE(std::filesystem::create_directory(path));
            else if (std::string(fault.name) != "missing")
                support::writeFile(path, replaceAll(fault.text, "KEY_", prefix));
            AllLines lines;
            if (ahead)
                TextureManager::readAhead(path);
            TextureManager::loadFile(path);
            texts[ahead] = replaceAll(lines.text(), prefix, "LIST_");
            EXPECT_EQ(TextureManager::exists(prefix + "a"), std::string(fault.name) == "broken");
        }
        EXPECT_EQ(texts[1], texts[0]);
        EXPECT_NE(texts[0], "");
    }
}

// However long the list, a few threads decode it (at most four, here beside the one that
// counts), the list file is opened once, and no thread is left once the loading returns.
TEST_F(TextureManagerTest, AFewThreadsDecodeALongListAndNoneOutlivesIt)
{
    sf::Texture context; // the GL context and its driver's threads, before the count
    ASSERT_TRUE(context.create(1, 1));
    std::string list = "{\"textures\": {";
    for (int i = 0; i < 300; ++i)
        list += (i ? "," : "") + std::string("\"tx_many_") + std::to_string(i) + "\": {\"file\": \"" + red +
                "\"}";
    const std::string path = support::writeFile(scratch.file("many.json"), list + "}}");

    const int inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(inotify, 0);
    ASSERT_GE(inotify_add_watch(inotify, path.c_str(), IN_OPEN), 0);

    const int before = threadCount();
    ASSERT_GT(before, 0);
    std::atomic<bool> loading{true};
    std::atomic<int> most{0};
    std::thread counter([&] {
        while (loading) {
            most = std::max(most.load(), threadCount());
            std::this_thread::yield();
        }
    });
    TextureManager::readAhead(path);
    EXPECT_TRUE(TextureManager::loadFile(path));
    const int after = threadCount();
    loading = false;
    counter.join();

    EXPECT_TRUE(TextureManager::exists("tx_many_0"));
    EXPECT_TRUE(TextureManager::exists("tx_many_299"));
    EXPECT_LE(most, before + 1 + 4);
    // A joined thread is gone from the kernel's count once it has fully ended, a moment after
    // its join; the wait is a safety net only.
    EXPECT_GE(after, before);
    for (int tries = 0; tries < 1000 && threadCount() > before; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(threadCount(), before);

    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(inotify, events, sizeof events)) > 0;)
        for (char* at = events; at < events + got;
             at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
            opens += (reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN) != 0 ? 1 : 0;
    close(inotify);
    EXPECT_EQ(opens, 1);
}

// A list that is not a regular file (a FIFO) is not read ahead: it is opened by the loading
// alone, on its own thread, once.
TEST_F(TextureManagerTest, AFifoIsReadByTheLoadingAlone)
{
    const std::string path = scratch.file("fifo.json");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    TextureManager::readAhead(path);
    // Nobody has it open for reading: a writer that will not wait is refused.
    const int early = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_LT(early, 0);
    EXPECT_EQ(errno, ENXIO);
    if (early >= 0)
        close(early);
    const std::string text = "{\"textures\": {\"tx_fifo\": {\"file\": \"" + red + "\"}}}";
    std::thread writer([&] {
        const int fifo = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fifo >= 0) {
            const ssize_t written = write(fifo, text.data(), text.size());
            (void)written;
            close(fifo);
        }
    });
    support::CerrCapture capture;
    EXPECT_TRUE(TextureManager::loadFile(path));
    writer.join();
    EXPECT_EQ(capture.text(), "");
    EXPECT_TRUE(TextureManager::exists("tx_fifo"));
}
