/*
 * Checks the screen fader in two halves: updateFader's arithmetic on plain values, and drawFader's
 * result read back as pixels from a 4 x 4 off-screen target. Both halves work on the one shared
 * fader, so the tests set the fields they depend on and put a default ScreenFader back when they
 * finish.
 */
#include "state/fader_steps.hpp"
#include "state/screen_fader.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// One call of updateFader: the fader's state before it, the length of the frame, and the alpha and
// direction it must leave.
struct UpdateCase {
    const char* name;
    float alpha;
    std::int32_t direction;
    float speed;
    float frameTime;
    float expectedAlpha;
    std::int32_t expectedDirection;
};

TEST(FaderUpdate, FollowsDirectionAndStopsAtTheBound)
{
    // Alpha moves by speed times frame time: 0.5 * 0.5 = 0.25 takes 1.0 to 0.75, while a 3 s frame
    // would move it 1.5 and is held at the bound. Reaching the bound also sets the direction to
    // idle. The moving cases use exact binary fractions, so the results can be compared without a
    // tolerance.
    const UpdateCase cases[] = {
        {"fade out, mid-way", 1.0f, fadeOutOfBlack, 0.5f, 0.5f, 0.75f, fadeOutOfBlack},
        {"fade in, mid-way", 0.0f, fadeIntoBlack, 0.5f, 0.5f, 0.25f, fadeIntoBlack},
        {"fade out, one 3 s frame goes straight to 0", 1.0f, fadeOutOfBlack, 0.5f, 3.0f, 0.0f, fadeIdle},
        {"fade in, 3 s frame stops at 1", 0.0f, fadeIntoBlack, 0.5f, 3.0f, 1.0f, fadeIdle},
        {"fade in reaching exactly 1 ends", 0.5f, fadeIntoBlack, 0.5f, 1.0f, 1.0f, fadeIdle},
        {"fade out reaching exactly 0 ends", 0.5f, fadeOutOfBlack, 0.5f, 1.0f, 0.0f, fadeIdle},
        {"fade out from 0 ends on a 0 frame", 0.0f, fadeOutOfBlack, 0.5f, 0.0f, 0.0f, fadeIdle},
        {"idle at 1 keeps the screen black", 1.0f, fadeIdle, 0.5f, 1.0f, 1.0f, fadeIdle},
        {"idle between the bounds", 0.3f, fadeIdle, 0.5f, 1.0f, 0.3f, fadeIdle},
        {"unknown direction is left alone", 0.4f, 7, 0.5f, 1.0f, 0.4f, 7},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        fader.alpha = c.alpha;
        fader.direction = c.direction;
        fader.speed = c.speed;
        updateFader(c.frameTime);
        EXPECT_EQ(fader.alpha, c.expectedAlpha);
        EXPECT_EQ(fader.direction, c.expectedDirection);
    }
    fader = ScreenFader();
}

// At 1/60 s the 32-bit sum leaves alpha 6.2e-7 above 0 after the 120th update, so the fade
// from black ends on the 121st, at exactly 0.
TEST(FaderUpdate, FadeFromBlackAtSixtyFramesTakes121Updates)
{
    fader.alpha = 1.0f;
    fader.direction = fadeOutOfBlack;
    // Each update takes off 0.5 / 60 = 1/120, so exact arithmetic would need 120 updates.
    fader.speed = 0.5f;
    int updates = 0;
    float previous = fader.alpha;
    // The cap of 1000 lets the test fail on the count instead of hanging if the fade never ends.
    while (fader.direction == fadeOutOfBlack && updates < 1000) {
        updateFader(1.0f / 60.0f);
        ++updates;
        // Strictly less, so the last update must still lower alpha, from the small remainder to 0.
        ASSERT_LT(fader.alpha, previous);
        ASSERT_GE(fader.alpha, 0.0f);
        previous = fader.alpha;
    }
    EXPECT_EQ(updates, 121);
    EXPECT_EQ(fader.alpha, 0.0f);
    EXPECT_EQ(fader.direction, fadeIdle);
    fader = ScreenFader();
}

// The overlay is drawn on a small off-screen target. A white overlay on a black target shows
// the alpha byte that the fader used as the red channel.
class FaderDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(target.create(4, 4));
        sf::Image white;
        white.create(4, 4, sf::Color::White);
        ASSERT_TRUE(texture.loadFromImage(white));
        overlay.setTexture(texture, true);
        fader = ScreenFader();
        // Set after the reset above, which replaces the whole struct including this pointer.
        fader.overlay = &overlay;
    }
    // The fader points at this fixture's sprite, which is destroyed with the fixture, so the
    // pointer must not stay in the shared state.
    void TearDown() override { fader = ScreenFader(); }

    sf::Color drawnPixel()
    {
        // The order matters: clearing removes the previous case's picture, and display() must run
        // before the target's texture is read.
        target.clear(sf::Color::Black);
        drawFader(target);
        target.display();
        return target.getTexture().copyToImage().getPixel(1, 1);
    }

    // The sprite only refers to the texture, so the texture is declared first and outlives it.
    sf::RenderTexture target;
    sf::Texture texture;
    sf::Sprite overlay;
};

TEST_F(FaderDraw, AlphaByteIsTruncatedAndTheSpriteColourIsPutBack)
{
    struct Case {
        float alpha;
        sf::Uint8 expectedByte;
    };
    // The byte is alpha * 255 with the fraction dropped. The float just below 1 gives about
    // 254.99998, which rounding would turn into 255 but truncation keeps at 254.
    const Case cases[] = {
        {0.0f, 0},     {0.003f, 0}, // 0.765
        {0.005f, 1},                // 1.275: the faintest overlay is still drawn
        {0.25f, 63},                // 63.75
        {0.5f, 127},                // 127.5
        {0.999f, 254}, {std::nextafter(1.0f, 0.0f), 254},
        {1.0f, 255},
    };
    // The sprite's own colour must not affect the drawn pixel, so even the tinted one with alpha
    // 90 has to give the same byte as plain white.
    const sf::Color ownColours[] = {sf::Color(255, 255, 255, 255), sf::Color(255, 255, 255, 200),
                                    sf::Color(10, 20, 30, 90)};
    for (const Case& c : cases) {
        for (const sf::Color& own : ownColours) {
            SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << ", sprite alpha " << int(own.a));
            // Set again for each pass, because drawing leaves the sprite white.
            overlay.setColor(own);
            fader.alpha = c.alpha;
            EXPECT_EQ(opacityToAlpha(c.alpha), c.expectedByte);
            const sf::Color pixel = drawnPixel();
            EXPECT_EQ(pixel.r, c.expectedByte);
            // Back to white, with the alpha the sprite had before.
            EXPECT_EQ(overlay.getColor(), sf::Color(255, 255, 255, own.a));
        }
    }
}

// The overlay as the show has it: black, over a picture that is not. At the alpha byte 0 the
// picture stays as it was; at 1/255 every pixel is already darker by one.
TEST_F(FaderDraw, BlackOverlayOverAPictureAtTheFaintestAlphas)
{
    sf::Image black;
    black.create(4, 4, sf::Color::Black);
    // Reloading the same texture object turns the sprite black without another setTexture; the
    // size is still 4 x 4, so its rectangle still fits.
    ASSERT_TRUE(texture.loadFromImage(black));
    struct Case {
        float alpha;
        sf::Color picture;
        sf::Color expected;
    };
    // With byte 1 a white pixel keeps 254/255 of its value, 255 * 254 / 255 = 254. The picture
    // with alpha 120 shows that byte 0 leaves the target's alpha channel alone too.
    const Case cases[] = {
        {0.0f, sf::Color::White, sf::Color::White},
        {0.0f, sf::Color(10, 200, 30, 255), sf::Color(10, 200, 30, 255)},
        {0.003f, sf::Color(10, 200, 30, 120), sf::Color(10, 200, 30, 120)}, // byte 0
        {0.005f, sf::Color::White, sf::Color(254, 254, 254, 255)},          // byte 1
        {1.0f, sf::Color(10, 200, 30, 255), sf::Color::Black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha);
        fader.alpha = c.alpha;
        target.clear(c.picture);
        drawFader(target);
        target.display();
        const sf::Image image = target.getTexture().copyToImage();
        for (unsigned y = 0; y < 4; ++y)
            for (unsigned x = 0; x < 4; ++x)
                ASSERT_EQ(image.getPixel(x, y), c.expected) << x << "," << y;
        EXPECT_EQ(overlay.getColor(), sf::Color(255, 255, 255, 255));
    }
}

TEST_F(FaderDraw, MissingOverlayDrawsNothing)
{
    fader.overlay = nullptr;
    // Full opacity, so that an overlay drawn by mistake would be plain to see.
    fader.alpha = 1.0f;
    target.clear(sf::Color(10, 20, 30));
    drawFader(target);
    target.display();
    const sf::Image image = target.getTexture().copyToImage();
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 4; ++x)
            EXPECT_EQ(image.getPixel(x, y), sf::Color(10, 20, 30));
}

} // namespace
