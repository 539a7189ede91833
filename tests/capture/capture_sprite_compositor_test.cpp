// Frames of whole pictures laid 1:1 on black, composed on the CPU from what the renderer was
// asked, against the same frames drawn by the renderer: the very same bytes, alpha included.

#include "capture/sprite_compositor.hpp"

#include "support/show.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Holds the compositor to the renderer's own output. SetUp fills the targets and textures afresh
// for each test. Two tests stack sprites made by at() in a FramePicture, draw it on whole, read
// the bytes back and compare them with what compose writes for the same picture; for that the
// compositor must first learn from the targets. The remaining test asks only suits, which needs no
// learning.
class SpriteCompositing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp, and GoogleTest then skips the test's body, so no test
        // runs with a missing target or texture.
        ASSERT_TRUE(targets.create());
        ASSERT_TRUE(whole.create(pictureWidth, pictureHeight));
        ASSERT_TRUE(first.loadFromFile(support::showFolder + "/assets/tulvo.png"));
        ASSERT_TRUE(second.loadFromFile(support::showFolder + "/assets/morbeku.png"));
        // A picture of every texel value there is, scattered: 1920 x 1080 texels of noise.
        sf::Image image;
        image.create(pictureWidth, pictureHeight);
        // The fixed seed gives the same noise in every run, so a difference found once can be
        // found again.
        std::uint32_t state = 12345u;
        for (unsigned y = 0; y < pictureHeight; ++y) {
            for (unsigned x = 0; x < pictureWidth; ++x) {
                // The unsigned product wraps modulo 2^32, which is well defined. From 12345 the
                // first state is 87628868, which gives the texel (5, 57, 28, 136).
                state = state * 1664525u + 1013904223u;
                // Each cast keeps the low eight bits of the shifted state. Alpha starts at bit 3
                // because the lowest bits of such a generator repeat soonest.
                image.setPixel(x, y, sf::Color(static_cast<sf::Uint8>(state >> 24), static_cast<sf::Uint8>(state >> 16),
                                               static_cast<sf::Uint8>(state >> 8), static_cast<sf::Uint8>(state >> 3)));
            }
        }
        ASSERT_TRUE(noise.loadFromImage(image));
    }

    static sf::Sprite at(const sf::Texture& texture, sf::Uint8 alpha)
    {
        // The sprite keeps a pointer to the texture, not a copy, so the texture must outlive it.
        // White leaves the texels' colours as they are, and only the alpha fades them.
        sf::Sprite sprite(texture);
        sprite.setColor(sf::Color(255, 255, 255, alpha));
        return sprite;
    }

    OffScreenTargets targets;
    sf::RenderTexture whole;
    sf::Texture first;
    sf::Texture second;
    sf::Texture noise;
};

TEST_F(SpriteCompositing, TheLogosFadingComeOutAsTheRendererDrawsThem)
{
    struct Case {
        const char* what;
        // Layers run from bottom to top, in the order they are added to the picture.
        std::vector<std::pair<const sf::Texture*, sf::Uint8>> layers;
    };
    // The opacities crowd the ends of the range (1, 2, 253, 254, 255) and its middle (127, 128),
    // where a rounding that is off by one level would show.
    const std::vector<Case> cases = {
        {"the first logo fading in", {{&first, 1}}},
        {"the first logo half way", {{&first, 127}}},
        {"the first logo whole", {{&first, 255}}},
        {"the second logo fading out", {{&second, 254}}},
        {"the second logo nearly gone", {{&second, 2}}},
        {"the crossfade's start", {{&first, 254}, {&second, 2}}},
        {"the crossfade's middle", {{&first, 128}, {&second, 127}}},
        {"the crossfade's end", {{&first, 1}, {&second, 253}}},
        {"both whole", {{&first, 255}, {&second, 255}}},
        {"noise under a logo", {{&noise, 200}, {&second, 90}}},
        {"three layers of noise and logos", {{&first, 77}, {&noise, 31}, {&second, 160}}},
    };
    const std::vector<PictureArea> everywhere = {PictureArea{0, 0, pictureWidth, pictureHeight}};
    // The arithmetic the tables hold where it is the renderer's, and the tables alone.
    SpriteCompositor computing;
    SpriteCompositor lookingUp;
    lookingUp.fromTablesAlone();
    ASSERT_TRUE(computing.learn(targets)) << "the renderer is not as the tables say";
    ASSERT_TRUE(lookingUp.learn(targets));
    // Only the compositor held to its tables has a known answer here. Whether the other one
    // computes depends on the renderer, so the failure message below asks it.
    EXPECT_FALSE(lookingUp.computes());
    for (const Case& c : cases) {
        FramePicture picture;
        picture.restart(sf::Color::Black);
        for (const auto& layer : c.layers)
            picture.add(at(*layer.first, layer.second));
        ASSERT_TRUE(computing.suits(picture, targets.full)) << c.what;
        std::vector<sf::Uint8> expected;
        picture.drawOn(whole);
        // A render texture's content is settled only by display(), so it must come between drawing
        // and reading back.
        whole.display();
        readFrame(whole, expected);
        for (SpriteCompositor* compositor : {&computing, &lookingUp}) {
            // The filler 7 exposes pixels that compose leaves alone: an opaque black pixel it
            // skipped would read 7, 7, 7, 7 instead of 0, 0, 0, 255.
            std::vector<sf::Uint8> composed(expected.size(), 7);
            compositor->compose(picture, everywhere, composed);
            std::size_t differing = 0;
            for (std::size_t i = 0; i < expected.size(); ++i)
                differing += composed[i] != expected[i];
            EXPECT_EQ(differing, 0u) << c.what << (compositor->computes() ? ", computed" : ", looked up");
        }
    }
}

// Only the areas asked for are composed, each pixel where readAreas puts it.
TEST_F(SpriteCompositing, AnAreaIsComposedAloneWhereReadingItPutsIt)
{
    SpriteCompositor compositor;
    ASSERT_TRUE(compositor.learn(targets));
    FramePicture picture;
    picture.restart(sf::Color::Black);
    picture.add(at(noise, 99));
    picture.add(at(first, 180));
    // The two areas share no row, and neither starts at the left edge, so a wrong row or column
    // offset moves bytes to where the expected frame has others.
    const std::vector<PictureArea> areas = {PictureArea{2, 0, 1002, 30}, PictureArea{6, 500, 11, 1080}};
    // Both buffers start with the same filler, so whatever lies outside the areas must still be 7
    // in both. A byte written by compose alone outside them fails the test.
    std::vector<sf::Uint8> expected(std::size_t{pictureWidth} * pictureHeight * 4, 7);
    picture.drawOn(whole);
    whole.display();
    readAreas(whole, areas, expected);
    std::vector<sf::Uint8> composed(expected.size(), 7);
    compositor.compose(picture, areas, composed);
    EXPECT_TRUE(composed == expected);
}

TEST_F(SpriteCompositing, OnlyWholePicturesLaidOneToOneInWhiteOnBlackSuit)
{
    sf::Texture smooth, repeated;
    // Both textures come from the first logo's file, so that the flag set afterwards is all that
    // sets them apart from a texture that suits.
    ASSERT_TRUE(smooth.loadFromFile(support::showFolder + "/assets/tulvo.png"));
    smooth.setSmooth(true);
    ASSERT_TRUE(repeated.loadFromFile(support::showFolder + "/assets/tulvo.png"));
    repeated.setRepeated(true);
    sf::Font font;
    ASSERT_TRUE(font.loadFromFile(support::showFolder + "/assets/font.ttf"));
    using Compose = std::function<void(FramePicture&)>;
    struct Case {
        const char* what;
        bool suits;
        Compose compose;
    };
    // Each picture is already cleared to opaque black when its function runs. The refused ones
    // with sprites depart from a suitable picture in one respect, often by the least step: alpha
    // 254 in the clear colour, green 254 in the tint, or a scale of 0.999.
    const std::vector<Case> cases = {
        {"two logos", true, [&](FramePicture& p) {
             p.add(at(first, 3));
             p.add(at(second, 255));
         }},
        {"nothing drawn", false, [&](FramePicture&) {}},
        {"another clear colour", false, [&](FramePicture& p) {
             p.restart(sf::Color(0, 0, 0, 254));
             p.add(at(first, 3));
         }},
        {"a smooth texture", false, [&](FramePicture& p) { p.add(at(smooth, 40)); }},
        {"a repeated texture", false, [&](FramePicture& p) { p.add(at(repeated, 40)); }},
        {"a moved logo", false, [&](FramePicture& p) {
             sf::Sprite sprite = at(first, 40);
             sprite.setPosition(1.0f, 0.0f);
             p.add(sprite);
         }},
        {"a scaled logo", false, [&](FramePicture& p) {
             sf::Sprite sprite = at(first, 40);
             sprite.setScale(1.0f, 0.999f);
             p.add(sprite);
         }},
        {"part of a logo", false, [&](FramePicture& p) {
             sf::Sprite sprite = at(first, 40);
             sprite.setTextureRect(sf::IntRect(0, 0, pictureWidth - 2, pictureHeight));
             p.add(sprite);
         }},
        {"a tinted logo", false, [&](FramePicture& p) {
             sf::Sprite sprite = at(first, 40);
             sprite.setColor(sf::Color(255, 254, 255, 40));
             p.add(sprite);
         }},
        {"a name over a logo", false, [&](FramePicture& p) {
             p.add(at(first, 40));
             p.add(sf::Text("Ada", font, 64));
         }},
    };
    SpriteCompositor compositor;
    for (const Case& c : cases) {
        FramePicture picture;
        picture.restart(sf::Color::Black);
        c.compose(picture);
        EXPECT_EQ(compositor.suits(picture, targets.full), c.suits) << c.what;
    }
    // Nor on a target of another size.
    sf::RenderTexture small;
    // The same logo suits at full size, so the target's size alone can be the reason for this
    // refusal.
    ASSERT_TRUE(small.create(64, 36));
    FramePicture picture;
    picture.restart(sf::Color::Black);
    picture.add(at(first, 3));
    EXPECT_FALSE(compositor.suits(picture, small));
}

} // namespace
