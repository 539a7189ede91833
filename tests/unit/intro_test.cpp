#include "registry/music_manager.hpp"
#include "scenes/intro.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct IntroFrame {
    float frameTime;
    std::int32_t result;
    sf::Uint8 firstLogoAlpha;  // colour byte of "tulvo" after the frame
    sf::Uint8 secondLogoAlpha; // colour byte of "morbeku" after the frame
};

struct IntroCase {
    const char* name;
    std::vector<IntroFrame> frames;
};

// The frame times are exact binary fractions, so every timer lands exactly on its threshold.
const IntroCase introCases[] = {
    {"timeline at its thresholds",
     {
         {2.0f, 0, 0, 0},    // exactly 2.0: still step 0
         {1.0f, 0, 127, 0},  // step 1, first fade updated at once: 0.5 -> 127
         {1.0f, 0, 255, 0},  // fade done; the 1 s overshoot above was dropped
         {4.0f, 0, 255, 0},  // exactly 5.0: still step 1
         {0.5f, 0, 191, 63}, // step 2: 0.75 and 0.25, truncated
         {1.5f, 0, 0, 255},  // both fades done
         {3.5f, 0, 0, 255},  // exactly 5.0: still step 2
         {1.0f, 0, 0, 127},  // step 3: second logo fades out
         {5.0f, 0, 0, 0},    // exactly 5.0: still step 3, fade done
         {0.25f, 1, 0, 0},   // hand over: colours untouched
         {0.0f, 1, 0, 0},    // stays handed over
     }},
    {"a long first frame starts the first fade at once",
     {
         {3.0f, 0, 255, 0}, // step 1 and the whole fade on the first frame
         {5.0f, 0, 255, 0},
         {0.25f, 0, 223, 31}, // cross-fade begins: 0.875 and 0.125
     }},
};

// Sprites for the scene, put straight into the registry's tables: red and green 4 x 4 logos
// side by side at the top of an 8 x 8 target, and a black background covering all of it.
class IntroScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(target.create(8, 8));
        addSprites();
        resetIntroScene();
    }

    void addSprites()
    {
        addSprite("tulvo", sf::Color::Red, 4, 4, {0.0f, 0.0f});
        addSprite("morbeku", sf::Color::Green, 4, 4, {4.0f, 0.0f});
        addSprite("black", sf::Color::Black, 8, 8, {0.0f, 0.0f});
    }

    void TearDown() override
    {
        for (const char* key : {"tulvo", "morbeku", "black"}) {
            spriteTable.erase(key);
            textureTable.erase(std::string("intro test ") + key);
        }
        resetIntroScene();
    }

    void addSprite(const std::string& key, sf::Color colour, unsigned width, unsigned height,
                   sf::Vector2f position)
    {
        sf::Image image;
        image.create(width, height, colour);
        auto texture = std::make_unique<sf::Texture>();
        ASSERT_TRUE(texture->loadFromImage(image));
        auto sprite = std::make_unique<sf::Sprite>(*texture);
        sprite->setPosition(position);
        textureTable["intro test " + key] = std::move(texture);
        spriteTable[key] = std::move(sprite);
    }

    sf::RenderTexture target;
};

const sf::Color untouched(0, 0, 255);

TEST_F(IntroScene, StepsFireAboveTheirThresholdsAndTheLogosShowTheTweens)
{
    for (const IntroCase& c : introCases) {
        SCOPED_TRACE(c.name);
        resetIntroScene();
        const unsigned playsBefore = MusicManager::playCalls();
        int frame = 0;
        for (const IntroFrame& f : c.frames) {
            SCOPED_TRACE(testing::Message() << "frame " << ++frame << ", frame time " << f.frameTime);
            target.clear(untouched);
            EXPECT_EQ(introFrame(target, f.frameTime), f.result);
            target.display();
            EXPECT_EQ(spriteTable.at("tulvo")->getColor(), sf::Color(255, 255, 255, f.firstLogoAlpha));
            EXPECT_EQ(spriteTable.at("morbeku")->getColor(), sf::Color(255, 255, 255, f.secondLogoAlpha));

            const sf::Image image = target.getTexture().copyToImage();
            if (f.result == 1) {
                // The hand-over frame draws nothing at all.
                for (unsigned y = 0; y < 8; ++y)
                    for (unsigned x = 0; x < 8; ++x)
                        ASSERT_EQ(image.getPixel(x, y), untouched) << x << "," << y;
                continue;
            }
            // Each logo over the black background shows its alpha byte in its own channel.
            EXPECT_EQ(image.getPixel(1, 1), sf::Color(f.firstLogoAlpha, 0, 0));
            EXPECT_EQ(image.getPixel(5, 1), sf::Color(0, f.secondLogoAlpha, 0));
            EXPECT_EQ(image.getPixel(1, 6), sf::Color::Black);
        }
        // The song is asked for once, on the first frame.
        EXPECT_EQ(MusicManager::playCalls() - playsBefore, 1u);
    }
}

// The picture the scene leaves against every sprite drawn as SFML draws it, at the alphas
// the scene set: a logo it leaves out (at the alpha byte 0) must be one that could not show,
// also over a background that is not black, and one at 1/255 must be drawn. The "black"
// sprite here is grey, or missing so that the target keeps its blue clear.
TEST_F(IntroScene, LeftOutLogosAreExactlyTheOnesThatCouldNotShow)
{
    // Frame times that give each logo the bytes 0, 1, something between, 254 and 255.
    const float frameTimes[] = {2.0f,  0.01f, 1.0f, 0.985f, 0.5f, 2.5f,
                                0.01f, 0.01f, 1.0f, 0.985f, 0.5f, 2.6f};
    for (const bool withBackground : {true, false}) {
        SCOPED_TRACE(withBackground ? "grey background" : "no background");
        spriteTable.erase("black");
        if (withBackground)
            addSprite("black", sf::Color(40, 80, 120), 8, 8, {0.0f, 0.0f});
        resetIntroScene();
        sf::RenderTexture reference;
        ASSERT_TRUE(reference.create(8, 8));
        std::set<int> firstBytes, secondBytes;
        int frame = 0;
        for (const float frameTime : frameTimes) {
            SCOPED_TRACE(testing::Message() << "frame " << ++frame);
            target.clear(untouched);
            ASSERT_EQ(introFrame(target, frameTime), 0);
            target.display();

            reference.clear(untouched);
            for (const char* key : {"black", "tulvo", "morbeku"})
                if (spriteTable.count(key) != 0)
                    reference.draw(*spriteTable.at(key), sf::RenderStates::Default);
            reference.display();
            const sf::Image shown = target.getTexture().copyToImage();
            const sf::Image expected = reference.getTexture().copyToImage();
            for (unsigned y = 0; y < 8; ++y)
                for (unsigned x = 0; x < 8; ++x)
                    ASSERT_EQ(shown.getPixel(x, y), expected.getPixel(x, y)) << x << "," << y;
            firstBytes.insert(spriteTable.at("tulvo")->getColor().a);
            secondBytes.insert(spriteTable.at("morbeku")->getColor().a);
        }
        for (const std::set<int>* bytes : {&firstBytes, &secondBytes}) {
            for (const int byte : {0, 1, 254, 255})
                EXPECT_EQ(bytes->count(byte), 1u) << "byte " << byte;
            EXPECT_GE(bytes->size(), 5u);
        }
    }
}

// Without a logo or the background the scene skips that sprite and keeps its timeline.
TEST_F(IntroScene, MissingSpritesAreSkippedAndTheTimelineRuns)
{
    struct Missing {
        const char* name;
        std::vector<const char*> keys;
    };
    const Missing variants[] = {
        {"no logos", {"tulvo", "morbeku"}},
        {"no background", {"black"}},
        {"no sprites at all", {"tulvo", "morbeku", "black"}},
    };
    const IntroCase& timeline = introCases[0];
    for (const Missing& m : variants) {
        SCOPED_TRACE(m.name);
        addSprites();
        resetIntroScene();
        for (const char* key : m.keys)
            spriteTable.erase(key);
        const bool logos = spriteTable.count("tulvo") != 0;
        const bool background = spriteTable.count("black") != 0;
        const sf::Color under = background ? sf::Color::Black : untouched;

        int frame = 0;
        for (const IntroFrame& f : timeline.frames) {
            SCOPED_TRACE(testing::Message() << "frame " << ++frame);
            target.clear(untouched);
            EXPECT_EQ(introFrame(target, f.frameTime), f.result);
            target.display();
            const sf::Image image = target.getTexture().copyToImage();
            EXPECT_EQ(image.getPixel(1, 6), f.result == 0 ? under : untouched);
            if (!logos) {
                EXPECT_EQ(image.getPixel(1, 1), image.getPixel(1, 6));
                EXPECT_EQ(image.getPixel(5, 1), image.getPixel(1, 6));
            }
        }
    }
}

} // namespace
