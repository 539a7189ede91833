// The show's content: the names of the scroller, and the pictures, song and asset lists that
// the build puts in the show's working folder.

#include "scenes/names.hpp"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/System/String.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// The macro must expand to a string literal. Paths below are relative to this folder and are
// joined to it with a "/".
const std::string showFolder = MORBEKU_SHOW_FOLDER;

// strchr() also finds the terminating null of its string, so without the test for c != 0 a zero
// byte would pass as plain. Bytes from 0x80 up match nothing here, which is how the name tests
// find letters outside ASCII.
bool plainByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr(" ()+-.:_", c) != nullptr);
}

// False for a file that cannot be opened, which leaves into as it was, and for malformed JSON,
// which leaves a discarded value in it. Callers must check the result before they use into.
bool readJson(const std::string& file, nlohmann::json& into)
{
    std::ifstream in(showFolder + "/" + file);
    if (!in)
        return false;
    // The last argument turns exceptions off: a syntax error gives a discarded value, so the test
    // fails with an assertion instead of an exception.
    into = nlohmann::json::parse(in, nullptr, false);
    return !into.is_discarded();
}

bool fileExists(const std::string& relative) { return std::ifstream(showFolder + "/" + relative).good(); }

TEST(ContentNames, AreDistinctPrintableAndWithinLength)
{
    std::set<std::string> seen;
    for (size_t i = 0; i < scrollerNames.size(); ++i) {
        SCOPED_TRACE("name " + std::to_string(i + 1));
        // This has to end the test, because building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(scrollerNames[i], nullptr);
        const std::string name = scrollerNames[i];
        EXPECT_TRUE(seen.insert(name).second) << name << " appears twice";
        // Lengths are in bytes, so a letter outside ASCII counts twice towards both limits.
        EXPECT_GE(name.size(), 3u) << name;
        EXPECT_LE(name.size(), 28u) << name;
        EXPECT_NE(name.front(), ' ') << name;
        EXPECT_NE(name.back(), ' ') << name;
        // Indexes count from 0 and the trace from 1: these are "name 10" and "name 111". A name
        // moved within the list means changing the indexes here and in the next test.
        if (i == 9 || i == 110)
            continue; // the two with a letter outside ASCII, checked below
        for (unsigned char c : name)
            EXPECT_TRUE(plainByte(c)) << name << " holds byte " << static_cast<int>(c);
    }
    // The set holds distinct names, so both a repeated name and a removed one bring the count
    // below 121.
    EXPECT_EQ(seen.size(), 121u);
}

TEST(ContentNames, TwoHoldOneLetterOutsideAscii)
{
    struct Case {
        size_t index;
        // The length in UTF-8, one more than the number of characters: 12 bytes for 11 characters.
        size_t bytes;
    };
    for (const Case& c : {Case{9, 12}, Case{110, 14}}) {
        SCOPED_TRACE("name " + std::to_string(c.index + 1));
        const std::string name = scrollerNames[c.index];
        ASSERT_EQ(name.size(), c.bytes) << name;

        // Exactly one two-byte sequence, every other byte plain.
        int sequences = 0;
        for (size_t i = 0; i < name.size(); ++i) {
            const auto b = static_cast<unsigned char>(name[i]);
            if (plainByte(b))
                continue;
            // The lead bytes of two-byte UTF-8 sequences. 0xC0 and 0xC1 are left out, as they
            // could only encode ASCII in an overlong form.
            ASSERT_TRUE(b >= 0xC2 && b <= 0xDF) << "byte " << i << " is " << static_cast<int>(b);
            // Checked before the next byte is read, for a name cut off after its lead byte.
            ASSERT_LT(i + 1, name.size());
            const auto next = static_cast<unsigned char>(name[i + 1]);
            ASSERT_TRUE(next >= 0x80 && next <= 0xBF) << "byte " << i + 1 << " is " << static_cast<int>(next);
            ++sequences;
            // Steps over the second byte of the pair; otherwise the next round would take it for a
            // lead byte and fail.
            ++i;
        }
        EXPECT_EQ(sequences, 1);

        const sf::String decoded = sf::String::fromUtf8(name.begin(), name.end());
        // The pair decodes to one code point, so 12 bytes must give 11 and 14 must give 13.
        ASSERT_EQ(decoded.getSize(), c.bytes - 1);
        int letters = 0;
        for (sf::Uint32 cp : decoded) {
            if (cp < 0x80)
                continue;
            // Latin letters with marks; not the multiplication or division sign.
            EXPECT_TRUE(cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) << "code point " << cp;
            ++letters;
        }
        EXPECT_EQ(letters, 1);
    }
}

TEST(ContentPictures, LogosAreCentredArtOnTransparency)
{
    for (const char* file : {"assets/tulvo.png", "assets/morbeku.png"}) {
        SCOPED_TRACE(file);
        sf::Image image;
        ASSERT_TRUE(image.loadFromFile(showFolder + "/" + file));
        // The loops below use these sizes as fixed bounds and getPixel() does not check its
        // arguments, so another size must stop the test here.
        ASSERT_EQ(image.getSize(), sf::Vector2u(1920, 1080));

        // Nothing touches the edges: the art sits at the centre of the window.
        const unsigned frame = 40;
        // Counts pixels that are not fully transparent in a 40-pixel border: x below 40 or from
        // 1880, y below 40 or from 1040. One total gives a single failure instead of thousands.
        unsigned edgePixels = 0;
        for (unsigned y = 0; y < 1080; ++y)
            for (unsigned x = 0; x < 1920; ++x)
                if ((x < frame || x >= 1920 - frame || y < frame || y >= 1080 - frame) &&
                    image.getPixel(x, y).a != 0)
                    ++edgePixels;
        EXPECT_EQ(edgePixels, 0u);

        // The middle is mostly solid, and drawn with gradients rather than a flat fill.
        unsigned opaque = 0, total = 0;
        std::set<sf::Uint32> colours;
        for (unsigned y = 440; y < 640; ++y)
            for (unsigned x = 760; x < 1160; ++x, ++total) {
                const sf::Color c = image.getPixel(x, y);
                if (c.a == 255) {
                    ++opaque;
                    // The integer packs all four channels, but alpha is 255 for each colour
                    // stored, so different values mean different colours.
                    colours.insert(c.toInteger());
                }
            }
        EXPECT_GT(opaque, total * 4 / 10);
        EXPECT_GT(colours.size(), 500u);
    }
}

TEST(ContentPictures, BlackIsSmallAndOpaqueBlack)
{
    sf::Image image;
    ASSERT_TRUE(image.loadFromFile(showFolder + "/assets/black.png"));
    const sf::Vector2u size = image.getSize();
    // An empty picture would pass the size limit and skip the loops, so both sides are checked
    // first.
    ASSERT_GT(size.x, 0u);
    ASSERT_GT(size.y, 0u);
    // The limit is on the area: 8 by 8 just passes.
    EXPECT_LE(size.x * size.y, 64u);
    for (unsigned y = 0; y < size.y; ++y)
        for (unsigned x = 0; x < size.x; ++x)
            EXPECT_EQ(image.getPixel(x, y), sf::Color(0, 0, 0, 255)) << x << "," << y;
}

TEST(ContentSong, IsLongLoudEnoughUnclippedAndLoopsInside)
{
    nlohmann::json music;
    ASSERT_TRUE(readJson("assets/music.json", music));
    // On a non-const value, operator[] adds a missing key with null. A missing song therefore
    // reaches the next assertion as null, which contains nothing, and fails there.
    const nlohmann::json& entry = music["music"]["demo_song"];
    ASSERT_TRUE(entry.contains("loopTo"));
    const double loopTo = entry["loopTo"].get<double>();
    // An entry without a volume counts as 100 and fails: the list must state a lower one.
    EXPECT_LT(entry.value("volume", 100), 100);

    sf::InputSoundFile song;
    ASSERT_TRUE(song.openFromFile(showFolder + "/" + entry["file"].get<std::string>()));
    // The arithmetic below relies on both facts: two interleaved samples make a frame, and 44.1
    // frames make a millisecond.
    ASSERT_EQ(song.getChannelCount(), 2u);
    ASSERT_EQ(song.getSampleRate(), 44100u);
    const double durationMs = song.getDuration().asSeconds() * 1000.0;
    EXPECT_GE(durationMs, 30000.0);
    EXPECT_GT(loopTo, 0.0);
    EXPECT_LT(loopTo, durationMs);

    // The sample count covers both channels, so the buffer takes the whole song, left and right in
    // turn, and frames is half its size.
    std::vector<sf::Int16> samples(static_cast<size_t>(song.getSampleCount()));
    ASSERT_EQ(song.read(samples.data(), samples.size()), samples.size());
    const size_t frames = samples.size() / 2;

    // Widened to int, the lowest sample, -32768, has the absolute value 32768, which 16 bits could
    // not hold.
    int peak = 0;
    for (sf::Int16 s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32000) << "the song reaches full scale";

    // Every two-second stretch sounds: no gap, no silent end.
    const size_t window = 88200;
    for (size_t start = 0; start + window <= frames; start += window) {
        double sum = 0.0;
        for (size_t i = start * 2; i < (start + window) * 2; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        // The root mean square as a share of full scale: the limit of 0.02 is about 655 of 32768.
        const double rms = std::sqrt(sum / (window * 2)) / 32768.0;
        EXPECT_GT(rms, 0.02) << "quiet stretch from " << start / 44100.0 << " s";
    }

    // Jumping from the last sample back to the loop point is no bigger a step than the song
    // makes anywhere as it plays, so the loop does not click.
    const size_t loopFrame = static_cast<size_t>(loopTo * 44.1);
    // loopFrame is loopTo in milliseconds times 44.1, cut to a whole frame: 1000 ms is frame
    // 44100. It indexes samples below, so it must lie inside the song.
    ASSERT_LT(loopFrame, frames);
    for (size_t channel = 0; channel < 2; ++channel) {
        std::vector<int> steps;
        steps.reserve(frames);
        // The two samples belong to the same channel, so they lie two places apart in the
        // interleaved buffer.
        for (size_t i = 1; i < frames; ++i)
            steps.push_back(std::abs(samples[i * 2 + channel] - samples[(i - 1) * 2 + channel]));
        // Puts the step of rank 999 in 1000 at its place without sorting the rest: for 1000000
        // steps, index 999000. The seam is thus held to a step that all but about one in a
        // thousand stay within, not to the single largest jump.
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
        const int ordinary = steps[steps.size() * 999 / 1000];
        const int seam = std::abs(samples[loopFrame * 2 + channel] - samples[(frames - 1) * 2 + channel]);
        EXPECT_LE(seam, ordinary) << "channel " << channel;
    }
}

TEST(ContentLists, ParseAndNameWhatTheShowUses)
{
    struct List {
        const char* file;
        const char* root;
    };
    nlohmann::json textures, sprites, music;
    // Each pair is copied, but it carries a pointer, so the loop fills the three variables
    // declared above.
    for (auto [list, into] : {std::pair{List{"assets/textures.json", "textures"}, &textures},
                              std::pair{List{"assets/sprites.json", "sprites"}, &sprites},
                              std::pair{List{"assets/music.json", "music"}, &music}}) {
        SCOPED_TRACE(list.file);
        ASSERT_TRUE(readJson(list.file, *into));
        ASSERT_TRUE(into->contains(list.root));
        *into = (*into)[list.root];
        // From here each variable holds just the entries that were under the root key. They must
        // form an object, as the loops below use their keys as names.
        ASSERT_TRUE(into->is_object());
    }

    for (const auto& [key, entry] : textures.items()) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(entry.contains("file") && entry["file"].is_string());
        EXPECT_TRUE(fileExists(entry["file"].get<std::string>())) << entry["file"];
    }
    for (const auto& [key, entry] : music.items()) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(entry.contains("file") && entry["file"].is_string());
        EXPECT_TRUE(fileExists(entry["file"].get<std::string>())) << entry["file"];
    }
    for (const auto& [key, entry] : sprites.items()) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(entry.contains("texture") && entry["texture"].is_string());
        // A sprite names a key of the texture list, not a file, so the two lists must be changed
        // together.
        EXPECT_TRUE(textures.contains(entry["texture"].get<std::string>()));
    }

    for (const char* key : {"black", "tulvo", "morbeku"}) {
        EXPECT_TRUE(textures.contains(key)) << key;
        EXPECT_TRUE(sprites.contains(key)) << key;
    }
    EXPECT_TRUE(music.contains("demo_song"));
    EXPECT_TRUE(fileExists("assets/font.ttf"));

    // The backdrop is a tiny tile stretched over the window by its sprite's rectangle.
    EXPECT_EQ(textures["black"].value("repeated", false), true);
    // The default of -1 makes a missing width fail like a wrong one.
    EXPECT_EQ(sprites["black"].value("rectW", -1), 1920);
    EXPECT_EQ(sprites["black"].value("rectH", -1), 1080);

    nlohmann::json config;
    ASSERT_TRUE(readJson("config.json", config));
    // A missing key becomes null here, which is no boolean, so both settings must be present in
    // the shipped file.
    EXPECT_TRUE(config["fullscreen"].is_boolean());
    EXPECT_TRUE(config["vsync"].is_boolean());
}

} // namespace
