// Asset lists as an author gets them wrong. Each case starts the program with Escape held, so
// that it loads the lists and runs one frame (the intro plays its song and takes its sprites),
// and compares the program's whole standard error, line by line, with what the case expects.

#include "expect.hpp"
#include "picture.hpp"

#include "support/display_fixture.hpp"
#include "support/files.hpp"

#include <SFML/Audio/OutputSoundFile.hpp>

#include <cmath>
#include <optional>

namespace {

using namespace e2e;
using namespace support;
using nlohmann::json;
using Lines = std::vector<std::string>;

// The lists every case starts from, over small pictures and a short song that the test makes,
// so that each line a case expects follows from this file alone.
const char* const baseTextures = R"({ "textures": {
  "black": { "file": "assets/black.png", "repeated": true },
  "tulvo": { "file": "assets/first.png" },
  "morbeku": { "file": "assets/second.png" }
} })";

// The keys are the ones the program looks up by name, so a case that drops one sees it reported as
// missing. Only "black" sets a rectangle: 1920x1080 is far larger than its 4x4 picture, which is
// why that texture is marked as repeated.
const char* const baseSprites = R"({ "sprites": {
  "black": { "texture": "black", "rectW": 1920, "rectH": 1080 },
  "tulvo": { "texture": "tulvo" },
  "morbeku": { "texture": "morbeku" }
} })";

// The program asks for "demo_song" by this key. The cases below show the types it wants: "volume"
// is read as a 32-bit integer and "loopTo" as a double.
const char* const baseMusic = R"({ "music": {
  "demo_song": { "file": "assets/song.wav", "volume": 80, "loopTo": 250 }
} })";

// Writes a show in which nothing is missing, so that each reported line comes from the one list a
// case then replaces or removes. It returns void because the ASSERT macros need that.
void writeBaseShow(const WorkFolder& folder)
{
    sf::Image black;
    black.create(4, 4, sf::Color::Black);
    ASSERT_TRUE(black.saveToFile(folder.file("assets/black.png")));
    sf::Image first;
    first.create(64, 32, sf::Color(200, 40, 40));
    ASSERT_TRUE(first.saveToFile(folder.file("assets/first.png")));
    sf::Image second;
    second.create(32, 64, sf::Color(40, 40, 200));
    ASSERT_TRUE(second.saveToFile(folder.file("assets/second.png")));

    // Half a second of stereo sound: 22050 frames at 44100 frames a second. The two channels are
    // interleaved, so each value goes in twice and the vector ends with 44100 samples. The
    // amplitude of 3000 stays well inside the 16-bit range, so the cast cannot overflow.
    std::vector<sf::Int16> tone;
    for (int i = 0; i < 22050; ++i) {
        const auto value = sf::Int16(3000.0 * std::sin(i * 0.05));
        tone.push_back(value);
        tone.push_back(value);
    }
    sf::OutputSoundFile song;
    ASSERT_TRUE(song.openFromFile(folder.file("assets/song.wav"), 44100, 2));
    // The count is in samples over both channels, not in frames. The file is finished when song is
    // destroyed at the end of this function, hence before the program under test reads it.
    song.write(tone.data(), tone.size());

    folder.write("assets/textures.json", baseTextures);
    folder.write("assets/sprites.json", baseSprites);
    folder.write("assets/music.json", baseMusic);
}

// Joins expected lines in the order they are printed. The left side is a copy, so shared constants
// such as withoutTextures stay unchanged. A braced list cannot stand as an operand by itself,
// which is why the cases spell out Lines{...}.
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The text must be exactly what the case writes to the file, white space included, because
// nlohmann's parse errors name the line and column of the fault.
Lines parseLines(const std::string& registry, const std::string& text)
{
    return {registry + ": Error while parsing JSON.", parseMessage(text)};
}

// The root key and "file." run together: for "textures" the second line ends in "texturesfile.".
// The comparison is exact, so this has to stay in step with what the program prints.
Lines missingRoot(const std::string& registry, const std::string& root)
{
    return {"validateJson: Missing prop: " + root + ".",
            registry + ": Missing properties in " + root + "file."};
}

// One line for each failed lookup, not for each key: a key that is asked for twice has to be
// listed twice.
Lines noTexture(const std::string& key)
{
    return {"TextureManager: Texture with key " + key + " does not exist."};
}

Lines noSprite(const std::string& key)
{
    return {"SpriteManager: Sprite with key " + key + " does not exist."};
}

// T is the type the program asks for and value is what the list holds instead; T cannot be
// deduced, so each call names it. A value cut off by a syntax error is passed as json(), which is
// null.
template <typename T>
Lines wrongType(const std::string& registry, const std::string& key, const json& value)
{
    return {registry + ": Wrong property type for [" + key + "]", typeMessage<T>(value)};
}

const Lines noSong = {"MusicManager: Song with key demo_song does not exist."};

// Without any texture every sprite entry misses its texture (in key order), start-up misses
// "black" for the fader, and the intro's first frame misses all three of its sprites.
const Lines withoutTextures = noTexture("black") + noTexture("morbeku") + noTexture("tulvo") +
                              noSprite("black") + noSprite("tulvo") + noSprite("morbeku") + noSprite("black");
// The same four sprite lookups that end withoutTextures: "black" at start-up, then the intro's
// three. No texture lines come before them, since no sprite entry gets as far as asking for its
// texture.
const Lines withoutSprites = noSprite("black") + noSprite("tulvo") + noSprite("morbeku") + noSprite("black");

// One fault in one list. The two other lists stay as writeBaseShow made them.
struct ListCase {
    const char* name;
    const char* list;                // file under assets/
    std::optional<std::string> text; // none: the file is removed
    // All the lines expected, in order; empty means that nothing may be printed. "<folder>" stands
    // for the show's folder, whose path is known only when the test runs.
    Lines lines;
    // Has a default so that a case can leave it out; only NoAudioDevice sets it.
    SoundSetup sound = SoundSetup::Wave;
};

std::vector<ListCase> listCases()
{
    // Held in a variable because the case needs it twice, as the file's text and for the parse
    // error expected from it. The missing quote stops the parser inside "tulvo". "black" and
    // "morbeku" stand before it and still load; "later" is never reached, and no line reports it
    // because no sprite uses it.
    const std::string texturesSyntax = R"({ "textures": {
  "black": { "file": "assets/black.png", "repeated": true },
  "morbeku": { "file": "assets/second.png" },
  "tulvo": { "file": assets/first.png },
  "later": { "file": "assets/first.png" }
} })";
    // The value of "texture" is missing, so "morbeku" is left with a null there and is the only
    // sprite lost. "black" and "tulvo" are complete by then.
    const std::string spritesSyntax = R"({ "sprites": {
  "black": { "texture": "black", "rectW": 1920, "rectH": 1080 },
  "tulvo": { "texture": "tulvo" },
  "morbeku": { "originX": 12, "texture": },
  "later": { "texture": "tulvo" }
} })";
    // The fault is in "other", after "demo_song" has been read whole. The intro therefore still
    // finds its song, and the case expects no noSong line; only the null "volume" of "other" is
    // reported.
    const std::string musicSyntax = R"({ "music": {
  "demo_song": { "file": "assets/song.wav", "volume": 80 },
  "other": { "file": "assets/song.wav", "volume": tru, "loopTo": 0 },
  "later": { "file": "assets/song.wav" }
} })";

    // Lines from loading come in key order, not in the order of the file, as nlohmann's objects
    // are sorted: MusicWrongTypes expects "b_song" before "demo_song". Lines from drawing follow
    // the intro's order instead: tulvo, morbeku, black. So TexturesWithoutFile lists morbeku
    // before tulvo for the textures, then tulvo before morbeku for the sprites. One property of
    // the wrong type loses the whole entry: with "repeated": "yes" the texture "black" is gone,
    // and its sprite is missed at start-up and again in the intro.
    return {
        {"Control", "music.json", std::string(baseMusic), {}},

        {"TexturesMissing", "textures.json", std::nullopt,
         Lines{"TextureManager: Unable to open file assets/textures.json.",
               "TextureManager: Looked for in the folder \"<folder>/assets\"."} +
             withoutTextures},
        {"TexturesEmpty", "textures.json", std::string(""),
         parseLines("TextureManager", "") + missingRoot("TextureManager", "textures") + withoutTextures},
        // The entries read before the fault load; the one being read holds "file": null.
        {"TexturesSyntaxErrorInTheMiddle", "textures.json", texturesSyntax,
         parseLines("TextureManager", texturesSyntax) +
             wrongType<std::string>("TextureManager", "tulvo", json()) + noTexture("tulvo") +
             noSprite("tulvo")},
        {"TexturesWithoutRootKey", "textures.json",
         std::string(R"({ "texture": { "black": { "file": "assets/black.png" } }, "textures ": {} })"),
         missingRoot("TextureManager", "textures") + withoutTextures},
        {"TexturesWithoutFile", "textures.json", std::string(R"({ "textures": {
  "black": { "file": "assets/black.png", "repeated": true },
  "tulvo": { "path": "assets/first.png" },
  "morbeku": "assets/second.png"
} })"),
         Lines{"TextureManager: Missing FILE property for [morbeku]",
               "TextureManager: Missing FILE property for [tulvo]"} +
             noTexture("morbeku") + noTexture("tulvo") + noSprite("tulvo") + noSprite("morbeku")},
        {"TexturesWrongTypes", "textures.json", std::string(R"({ "textures": {
  "black": { "file": "assets/black.png", "repeated": "yes" },
  "tulvo": { "file": "assets/first.png" },
  "morbeku": { "file": ["assets/second.png"] }
} })"),
         wrongType<bool>("TextureManager", "black", json("yes")) +
             wrongType<std::string>("TextureManager", "morbeku", json::array({"assets/second.png"})) +
             noTexture("black") + noTexture("morbeku") + noSprite("black") + noSprite("morbeku") +
             noSprite("black")},
        // assets/notimage.png is written by the test below as plain text.
        {"TexturesNotAnImageAndNoSuchFile", "textures.json", std::string(R"({ "textures": {
  "black": { "file": "assets/black.png", "repeated": true },
  "tulvo": { "file": "assets/notimage.png" },
  "morbeku": { "file": "assets/nosuch.png" }
} })"),
         Lines{"TextureManager: Unable to load file assets/nosuch.png.",
               "TextureManager: Unable to load file assets/notimage.png."} +
             noTexture("morbeku") + noTexture("tulvo") + noSprite("tulvo") + noSprite("morbeku")},

        {"SpritesMissing", "sprites.json", std::nullopt,
         Lines{"SpriteManager: Unable to open file assets/sprites.json.",
               "SpriteManager: Looked for in the folder \"<folder>/assets\"."} +
             withoutSprites},
        {"SpritesEmpty", "sprites.json", std::string("  \n"),
         parseLines("SpriteManager", "  \n") + missingRoot("SpriteManager", "sprites") + withoutSprites},
        {"SpritesSyntaxErrorInTheMiddle", "sprites.json", spritesSyntax,
         parseLines("SpriteManager", spritesSyntax) +
             wrongType<std::string>("SpriteManager", "morbeku", json()) + noSprite("morbeku")},
        {"SpritesWithoutRootKey", "sprites.json", std::string(R"([ { "sprites": {} } ])"),
         missingRoot("SpriteManager", "sprites") + withoutSprites},
        {"SpritesWithoutTexture", "sprites.json", std::string(R"({ "sprites": {
  "black": { "texture": "black", "rectW": 1920, "rectH": 1080 },
  "tulvo": { "file": "tulvo" },
  "morbeku": 5
} })"),
         Lines{"SpriteManager: Missing TEXTURE property for [morbeku]",
               "SpriteManager: Missing TEXTURE property for [tulvo]"} +
             noSprite("tulvo") + noSprite("morbeku")},
        {"SpritesWrongTypes", "sprites.json", std::string(R"({ "sprites": {
  "black": { "texture": "black", "rectW": 1920, "rectH": [1080] },
  "tulvo": { "texture": "tulvo", "originX": "10" },
  "morbeku": { "texture": "morbeku", "autocenter": 1 }
} })"),
         wrongType<std::int32_t>("SpriteManager", "black", json::array({1080})) +
             wrongType<bool>("SpriteManager", "morbeku", json(1)) +
             wrongType<float>("SpriteManager", "tulvo", json("10")) + withoutSprites},
        {"SpriteNamingMissingTexture", "sprites.json", std::string(R"({ "sprites": {
  "black": { "texture": "black", "rectW": 1920, "rectH": 1080 },
  "tulvo": { "texture": "nosuch", "autocenter": true },
  "morbeku": { "texture": "morbeku" }
} })"),
         noTexture("nosuch") + noSprite("tulvo")},

        {"MusicMissing", "music.json", std::nullopt,
         Lines{"MusicManager: Unable to open file assets/music.json.",
               "MusicManager: Looked for in the folder \"<folder>/assets\"."} +
             noSong},
        {"MusicEmpty", "music.json", std::string(""),
         parseLines("MusicManager", "") + missingRoot("MusicManager", "music") + noSong},
        {"MusicSyntaxErrorInTheMiddle", "music.json", musicSyntax,
         parseLines("MusicManager", musicSyntax) + wrongType<std::int32_t>("MusicManager", "other", json())},
        {"MusicWithoutRootKey", "music.json",
         std::string(R"({ "songs": { "demo_song": { "file": "assets/song.wav" } } })"),
         missingRoot("MusicManager", "music") + noSong},
        {"MusicWithoutFile", "music.json",
         std::string(R"({ "music": { "demo_song": { "path": "assets/song.wav", "volume": 80 } } })"),
         Lines{"MusicManager: Missing FILE property for [demo_song]"} + noSong},
        {"MusicWrongTypes", "music.json", std::string(R"({ "music": {
  "demo_song": { "file": "assets/song.wav", "loopTo": true },
  "b_song": { "file": 3 }
} })"),
         wrongType<std::string>("MusicManager", "b_song", json(3)) +
             wrongType<double>("MusicManager", "demo_song", json(true)) + noSong},
        {"MusicFileMissing",
         "music.json",
         std::string(R"({ "music": { "demo_song": { "file": "assets/nosuch.ogg", "volume": 80 } } })"),
         {"MusicManager: Unable to load music file assets/nosuch.ogg."}},
        {"NoAudioDevice",
         "music.json",
         std::string(baseMusic),
         {"MusicManager: No audio device; the show plays without sound."},
         SoundSetup::NoDevice},
    };
}

// GoogleTest finds this through the namespace of ListCase, so it has to stay beside it. Without it
// a failure would show the parameter as raw bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class AssetLists : public DisplayFixture<::testing::TestWithParam<ListCase>> {};

TEST_P(AssetLists, WholeStandardError)
{
    const ListCase& c = GetParam();
    // The order matters: the whole base show first, then the case's own list over it. Everything
    // has to be in place before the run, as the program reads its lists while starting.
    writeBaseShow(folder);
    folder.write("assets/notimage.png", "this is a note, not a picture\n");
    const std::string path = std::string("assets/") + c.list;
    // Tests whether there is a text, not whether it is empty: an empty string still writes an
    // empty file, which is a different fault from a missing one.
    if (c.text)
        folder.write(path, *c.text);
    else
        folder.remove(path);

    ShowRun run(display, folder, c.sound);
    runOneFrame(display, run);
    expectCleanExit(run);
    // Joined into one string each, so that a failure shows a line by line difference. An extra,
    // missing or misplaced line fails the case.
    EXPECT_EQ(joinLines(run.ownErrorLines()), joinLines(withFolder(c.lines, folder.showPath())))
        << "whole standard error:\n"
        << run.errorText();
    EXPECT_EQ(run.outputText(), "");
}

INSTANTIATE_TEST_SUITE_P(Faults, AssetLists, ::testing::ValuesIn(listCases()),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here, and
                             // each name once. A test is then called
                             // Faults/AssetLists.WholeStandardError/TexturesEmpty, for example.
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

using MissingSprites = DisplayFixture<>;

// A sprite that names a missing texture, and no sprite "black" at all (so no fader overlay
// and no background in either scene), through both scenes: what is missing is skipped and the
// rest still shows. The shipped show otherwise, so the logos can be compared.
TEST_F(MissingSprites, TheShowPlaysOnWithoutThem)
{
    // The order given to load fixes the meaning of the fit below: first is "tulvo", the logo that
    // must not show, and second is "morbeku", the one that must.
    sf::Image first;
    sf::Image second;
    std::string properties;
    ASSERT_TRUE(first.loadFromFile(shippedSpriteFile("tulvo", properties)));
    ASSERT_TRUE(second.loadFromFile(shippedSpriteFile("morbeku", properties)));
    LogoModel logos;
    ASSERT_TRUE(logos.load(first, second));

    folder.write("assets/sprites.json", R"({ "sprites": {
  "tulvo": { "texture": "nosuch" },
  "morbeku": { "texture": "morbeku" }
} })");

    ShowRun run(display, folder);
    ASSERT_TRUE(run.start());
    const XWindow window = run.waitForWindow(windowLimit);
    ASSERT_NE(window, 0u) << run.ending() << "\n" << run.errorText();
    // The show's clock starts with its first frame after loading, which a slow machine may
    // take long over: the times below count from a frame that is the show's for certain.
    const FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());
    ASSERT_TRUE(waitForFrames(watch, run, firstShowFrame + 1)) << "no frames: " << run.ending();
    // Each wait below is reckoned from this moment, not from the step before, so the time a
    // screenshot takes does not add up. If the first check ends at seen + 5.8, the next sleep
    // lasts 4.7 seconds and still ends at seen + 10.5.
    const double seen = now();
    const sf::IntRect whole(0, 0, 1920, 1080);

    // While the first logo would show: nothing in its place, not even an untextured box.
    sleepFor(seen + 5.0 - now());
    const sf::Image missingLogo = display.screenshot(window, whole);
    // The size comes first, because an empty screenshot would have nothing bright in it and could
    // pass for a dark window.
    ASSERT_EQ(missingLogo.getSize(), sf::Vector2u(1920, 1080));
    EXPECT_LE(brightest(missingLogo), 2);

    // The second logo alone, drawn without a background.
    sleepFor(seen + 10.5 - now());
    const LogoModel::Fit fit = logos.fit(display.screenshot(window, whole));
    EXPECT_NEAR(fit.first, 0.0, 0.02);
    EXPECT_NEAR(fit.second, 1.0, 0.02);
    EXPECT_LT(fit.meanError, 2.0);

    // Names scroll over the cleared window.
    sleepFor(seen + 21.0 - now());
    const std::vector<TextBand> bands = textBands(display.screenshot(window, whole), 128, 8);
    // Has to end the test on failure, since front() on an empty vector is undefined.
    ASSERT_FALSE(bands.empty()) << "no names";
    EXPECT_GE(bands.front().peak, 250);

    display.pressEscape(0.25);
    // The whole error output can be compared only once the program has ended, so a run that does
    // not end stops the test here.
    ASSERT_TRUE(run.waitForExit(exitLimit)) << run.ending();
    expectCleanExit(run);
    // Loading, start-up's overlay, the intro's three lookups, the scroller's background.
    const Lines expected =
        noTexture("nosuch") + noSprite("black") + noSprite("tulvo") + noSprite("black") + noSprite("black");
    // Five lines for more than twenty seconds of show: a missing sprite is reported once when a
    // scene looks it up, not again with each frame.
    EXPECT_EQ(joinLines(run.ownErrorLines()), joinLines(expected)) << run.errorText();
}

} // namespace
