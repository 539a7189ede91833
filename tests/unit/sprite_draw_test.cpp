#include "state/sprite_draw.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A 4 x 4 texture: its left half in one colour, its right half in another.
sf::Image halves(sf::Color left, sf::Color right)
{
    sf::Image image;
    image.create(4, 4, left);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 2; x < 4; ++x)
            image.setPixel(x, y, right);
    return image;
}

std::vector<sf::Color> pixelsOf(const sf::RenderTexture& target)
{
    const sf::Image image = target.getTexture().copyToImage();
    std::vector<sf::Color> pixels;
    for (unsigned y = 0; y < image.getSize().y; ++y)
        for (unsigned x = 0; x < image.getSize().x; ++x)
            pixels.push_back(image.getPixel(x, y));
    return pixels;
}

// drawSprite against SFML's own draw with the default states, on the same picture: a skipped
// draw must be one that would not have changed a single pixel, channel by channel, alpha too.
TEST(SpriteDraw, SkipsExactlyTheDrawsThatWouldLeaveThePictureAsItWas)
{
    struct Case {
        const char* name;
        sf::Color left, right; // the texture's two halves
        sf::Color colour;      // the sprite's colour
        sf::Color picture;     // what the target holds before the draw
        bool changesPicture;
    };
    const Case cases[] = {
        {"a white logo at alpha 0 over grey",
         sf::Color::White,
         sf::Color::White,
         {255, 255, 255, 0},
         {40, 80, 120, 255},
         false},
        {"a logo with transparent texels at alpha 0",
         {255, 0, 0, 255},
         {0, 255, 0, 0},
         {255, 255, 255, 0},
         {200, 10, 60, 255},
         false},
        {"a fully transparent colour that is not white",
         sf::Color::White,
         sf::Color::Red,
         {0, 0, 0, 0},
         {90, 90, 90, 255},
         false},
        {"at alpha 0 over a half-transparent picture",
         sf::Color::Black,
         sf::Color::White,
         {255, 255, 255, 0},
         {30, 60, 90, 100},
         false},
        {"black at alpha 1/255 over white",
         sf::Color::Black,
         sf::Color::Black,
         {255, 255, 255, 1},
         sf::Color::White,
         true},
        {"white at alpha 1/255 over black",
         sf::Color::White,
         sf::Color::White,
         {255, 255, 255, 1},
         sf::Color::Black,
         true},
        {"an opaque sprite over the same colour", sf::Color::Black, sf::Color::Black, sf::Color::White,
         sf::Color::Black, false},
        {"opaque colour, half-transparent texels",
         {255, 0, 0, 128},
         {0, 0, 255, 255},
         sf::Color::White,
         {0, 255, 0, 255},
         true},
        {"alpha 254 over a half-transparent picture",
         sf::Color::White,
         sf::Color::White,
         {255, 255, 255, 254},
         {0, 0, 0, 100},
         true},
    };
    sf::RenderTexture drawn;
    sf::RenderTexture reference;
    ASSERT_TRUE(drawn.create(6, 6));
    ASSERT_TRUE(reference.create(6, 6));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sf::Texture texture;
        ASSERT_TRUE(texture.loadFromImage(halves(c.left, c.right)));
        sf::Sprite sprite(texture);
        sprite.setPosition(1.0f, 1.0f);
        sprite.setColor(c.colour);

        reference.clear(c.picture);
        reference.display();
        const std::vector<sf::Color> before = pixelsOf(reference);
        reference.draw(sprite, sf::RenderStates::Default);
        reference.display();
        const std::vector<sf::Color> expected = pixelsOf(reference);

        drawn.clear(c.picture);
        drawSprite(drawn, sprite);
        drawn.display();
        EXPECT_EQ(pixelsOf(drawn), expected);
        // The skip is taken at the alpha byte 0 and at no other.
        EXPECT_EQ(leavesPictureAsItWas(sprite), c.colour.a == 0);
        EXPECT_EQ(expected != before, c.changesPicture);
        // The sprite is drawn as it is: nothing of it changes.
        EXPECT_EQ(sprite.getColor(), c.colour);
    }
}

} // namespace
