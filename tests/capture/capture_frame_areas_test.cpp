// A frame drawn only where it may differ from the one before gives the pixels of the frame
// drawn whole: the capture tool draws, reads back and converts a frame only in the areas that
// PictureAreas::mayDiffer names, over what the target and the converted picture already hold.

#include "capture/read_back.hpp"

#include "support/show.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Fixture for comparing two ways to one frame: `target` takes the frame before and then the new
// one area by area, while `whole` takes the new one in a single pass. The two textures stay apart,
// so the expected pixels owe nothing to what `target` held. Sprites and texts keep only pointers
// to their texture and font, which is why those are members that live as long as the test.
class FrameAreas : public ::testing::Test {
protected:
    // A failed ASSERT here ends the set-up, and googletest then skips the test body, so no test
    // draws with a missing target, font or texture.
    void SetUp() override
    {
        ASSERT_TRUE(targets.create());
        ASSERT_TRUE(whole.create(pictureWidth, pictureHeight));
        ASSERT_TRUE(font.loadFromFile(support::showFolder + "/assets/font.ttf"));
        // A logo's texture: transparent but for two blobs, one half opaque, and a faint pixel.
        sf::Image image;
        image.create(pictureWidth, pictureHeight, sf::Color::Transparent);
        for (unsigned y = 200; y < 330; ++y)
            for (unsigned x = 300; x < 900; ++x)
                image.setPixel(x, y, sf::Color(200, 120, 40, 255));
        for (unsigned y = 610; y < 700; ++y)
            for (unsigned x = 1100; x < 1500; ++x)
                image.setPixel(x, y, sf::Color(30, 220, 250, 128));
        // Alpha 1 is the least a texel can have and still count as ink; it lies rows away from
        // both blobs, so that a threshold set any higher would lose it.
        image.setPixel(1700, 1000, sf::Color(255, 255, 255, 1));
        ASSERT_TRUE(logo.loadFromImage(image));
        // A small opaque tile, repeated over a larger part than itself.
        sf::Image tileImage;
        tileImage.create(8, 8, sf::Color(90, 10, 160, 255));
        tileImage.setPixel(3, 3, sf::Color(255, 255, 0, 255));
        ASSERT_TRUE(tile.loadFromImage(tileImage));
        // Without repeating, a texture rectangle larger than 8 x 8 would stretch the edge texels
        // instead of laying the tile again, and the yellow texel would show once only.
        tile.setRepeated(true);
        // The show's overlay: opaque black, repeated. And a shade: black, its alpha rising.
        sf::Image blackImage;
        blackImage.create(8, 8, sf::Color::Black);
        ASSERT_TRUE(black.loadFromImage(blackImage));
        black.setRepeated(true);
        sf::Image shadeImage;
        shadeImage.create(256, 64);
        // The column number is the alpha: column 0 is clear, column 128 about half, column 255
        // opaque. The width of 256 thus gives each alpha byte one column and keeps the cast from
        // wrapping.
        for (unsigned y = 0; y < 64; ++y)
            for (unsigned x = 0; x < 256; ++x)
                shadeImage.setPixel(x, y, sf::Color(0, 0, 0, static_cast<sf::Uint8>(x)));
        ASSERT_TRUE(shade.loadFromImage(shadeImage));
    }

    sf::Text name(const std::string& text, float y) const
    {
        sf::Text drawn(text, font, 64);
        drawn.setPosition(400.0f, y);
        return drawn;
    }
    // A name whose letters' top is at `top`: the bands of rows are counted from the bottom,
    // 32 rows each, so that row 984 starts one.
    sf::Text nameTopAt(const std::string& text, float top) const
    {
        // Measured first at y = 0, because a text's position is not the top of its letters. If the
        // bounds then start at 14, a wanted top of 982.9 gives the position 968.9, and the bounds
        // start at 982.9.
        sf::Text drawn = name(text, 0.0f);
        drawn.setPosition(400.0f, top - drawn.getGlobalBounds().top);
        return drawn;
    }
    sf::Sprite logoAt(sf::Uint8 alpha) const
    {
        sf::Sprite sprite(logo);
        // White leaves the texels' red, green and blue as they are, so that `alpha` alone changes
        // how strongly the logo shows.
        sprite.setColor(sf::Color(255, 255, 255, alpha));
        return sprite;
    }
    sf::Sprite overlayAt(sf::Uint8 alpha) const
    {
        sf::Sprite sprite(black, sf::IntRect(0, 0, pictureWidth, pictureHeight));
        sprite.setColor(sf::Color(255, 255, 255, alpha));
        return sprite;
    }

    // Draws and reads a whole picture, and leaves it in `texture`: the main test relies on that to
    // have the frame before in `target`. display() has to come between drawing and reading, as
    // SFML brings a render texture's contents up to date there.
    std::vector<sf::Uint8> pixelsOf(sf::RenderTexture& texture, const FramePicture& picture)
    {
        picture.drawOn(texture);
        texture.display();
        std::vector<sf::Uint8> pixels;
        readFrame(texture, pixels);
        return pixels;
    }

    OffScreenTargets targets;
    // Bound to a part of `targets`, so it must be declared after it: members are initialised in
    // the order they are declared.
    sf::RenderTexture& target = targets.full;
    sf::RenderTexture whole;
    sf::Font font;
    sf::Texture logo;
    sf::Texture tile;
    sf::Texture black;
    sf::Texture shade;
};

TEST_F(FrameAreas, DrawingAndReadingWhereAFrameMayDifferGivesTheFrameDrawnWhole)
{
    using Compose = std::function<void(FramePicture&)>;
    // Two frames in succession: `before` is what the target already holds, `now` is what must come
    // out. Each starts with restart, which sets the clear colour.
    struct Case {
        const char* what;
        Compose before;
        Compose now;
    };
    // Hides the fixture's texture of the same name inside this test, so `restart(black)` takes a
    // colour; overlayAt, being a member, still uses the texture.
    const sf::Color black(0, 0, 0, 255);
    const std::vector<Case> cases = {
        {"names rising by a third of a pixel and more",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(name("Ada Quarrington", 500.0f));
             p.add(name("Bo Ek", 800.25f));
         },
         [&](FramePicture& p) {
             p.restart(black);
             // 500 - 496.6667 is 3.3333 pixels, one frame's rise at 200 pixels a second and 60
             // frames a second. The fraction changes how the letters' edges fall on the rows, so
             // the old picture cannot just be moved.
             p.add(name("Ada Quarrington", 496.6667f));
             p.add(name("Bo Ek", 796.9f));
         }},
        {"a logo fading in, drawn where it has ink alone",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(100));
         },
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(102));
         }},
        {"a name appearing and a logo going",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(255));
         },
         [&](FramePicture& p) {
             p.restart(black);
             // The logo is gone from this frame, so its old place has to count too, or its pixels
             // would stay. The name's baseline lies at 1040 + 64 = 1104, below the last row, which
             // tests that areas end at the picture's edge.
             p.add(name("Cy", 1040.0f));
         }},
        {"an overlay over a name, over the whole picture",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(name("Dee", 300.0f));
         },
         [&](FramePicture& p) {
             p.restart(black);
             p.add(name("Dee", 300.0f));
             sf::Sprite overlay(tile, sf::IntRect(0, 0, pictureWidth, pictureHeight));
             overlay.setColor(sf::Color(255, 255, 255, 180));
             p.add(overlay);
         }},
        {"a scaled, turned logo moving by a pixel",
         [&](FramePicture& p) {
             p.restart(black);
             sf::Sprite sprite = logoAt(255);
             // With a scale and a turn, texel rows no longer match picture rows, so where the ink
             // lies must be worked out through the sprite's transform.
             sprite.setScale(0.5f, 0.75f);
             sprite.setRotation(10.0f);
             sprite.setPosition(200.0f, 10.0f);
             p.add(sprite);
         },
         [&](FramePicture& p) {
             p.restart(black);
             sf::Sprite sprite = logoAt(255);
             sprite.setScale(0.5f, 0.75f);
             sprite.setRotation(10.0f);
             sprite.setPosition(201.0f, 10.0f);
             p.add(sprite);
         }},
        {"another clear colour",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(name("Eli", 100.0f));
         },
         [&](FramePicture& p) {
             // The layers are equal in both frames; only the clear colour tells them apart, and it
             // shows wherever the name does not cover it.
             p.restart(sf::Color(0, 0, 40, 255));
             p.add(name("Eli", 100.0f));
         }},
        {"a name rising over another clear colour",
         [&](FramePicture& p) {
             p.restart(sf::Color(0, 0, 40, 255));
             p.add(name("Gus", 600.0f));
         },
         [&](FramePicture& p) {
             p.restart(sf::Color(0, 0, 40, 255));
             // Where the letters stood before, the redraw has to bring back (0, 0, 40), not black.
             p.add(name("Gus", 596.6667f));
         }},
        {"the black overlay fading over a logo and a rising name",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(255));
             p.add(name("Hal", 400.0f));
             p.add(overlayAt(200));
         },
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(255));
             p.add(name("Hal", 396.5f));
             // The overlay changes only what is lit beneath it. The logo's red of 200 goes from
             // 200 x 55/255, about 43, to 200 x 65/255, about 51, while the black around it stays
             // black.
             p.add(overlayAt(190));
         }},
        {"the black overlay fading over the clear colour alone",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(overlayAt(250));
         },
         [&](FramePicture& p) {
             p.restart(black);
             p.add(overlayAt(247));
         }},
        {"a black shade, turned and scaled, moving over a fading logo",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(60));
             sf::Sprite sprite(shade);
             sprite.setScale(3.0f, 5.0f);
             sprite.setRotation(-20.0f);
             sprite.setPosition(250.0f, 300.0f);
             p.add(sprite);
         },
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(64));
             sf::Sprite sprite(shade);
             sprite.setScale(3.0f, 5.0f);
             sprite.setRotation(-20.0f);
             sprite.setPosition(257.0f, 300.0f);
             p.add(sprite);
         }},
        {"the black overlay fading over another clear colour",
         [&](FramePicture& p) {
             p.restart(sf::Color(0, 0, 40, 255));
             p.add(overlayAt(100));
         },
         [&](FramePicture& p) {
             p.restart(sf::Color(0, 0, 40, 255));
             // Here the overlay does change the empty background: a blue of 40 goes from 40 x
             // 155/255, about 24, to 40 x 165/255, about 26.
             p.add(overlayAt(90));
         }},
        {"a name whose letters reach a row or two into the band above",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(nameTopAt("Hal", 982.9f));
         },
         [&](FramePicture& p) {
             p.restart(black);
             // Both tops, 982.9 and 982.4, fall in row 982, two rows above the band that starts at
             // 984. An area that began at 984 would leave those rows as they were.
             p.add(nameTopAt("Hal", 982.4f));
         }},
        {"the same frame again",
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(255));
             p.add(name("Fay", 10.0f));
         },
         [&](FramePicture& p) {
             p.restart(black);
             p.add(logoAt(255));
             p.add(name("Fay", 10.0f));
         }},
    };

    // One instance serves all the cases, which works because no texture's pixels change after
    // SetUp.
    TextureInk ink;
    for (const Case& c : cases) {
        FramePicture before, now;
        c.before(before);
        c.now(now);
        // What the target and the reader hold: the frame before, whole.
        std::vector<sf::Uint8> read = pixelsOf(target, before);
        const std::vector<sf::Uint8> expected = pixelsOf(whole, now);

        const std::vector<PictureArea> areas = PictureAreas::mayDiffer(before, now, target, &ink);
        // Holds the areas to top-down order without shared rows: rows 200 to 330 followed by 610
        // to 700 pass, while 200 to 330 followed by 320 to 400 fail.
        unsigned lastBottom = 0;
        for (const PictureArea& area : areas) {
            EXPECT_TRUE(area.left % 2 == 0 && area.right % 2 == 0 && area.top % 2 == 0 &&
                        area.bottom % 2 == 0)
                << c.what;
            EXPECT_TRUE(area.left < area.right && area.right <= pictureWidth) << c.what;
            EXPECT_TRUE(area.top < area.bottom && area.bottom <= pictureHeight) << c.what;
            EXPECT_GE(area.top, lastBottom) << c.what << ": areas share rows or are out of order";
            lastBottom = area.bottom;
        }
        // Checked one way only: equal frames must give no area, but different frames may give none
        // as well, as when a black overlay fades over black.
        if (now.sameAs(before)) {
            EXPECT_TRUE(areas.empty()) << c.what;
        }

        // From here `target` and `read` both go from the frame before to the new one, changed in
        // the areas alone. A pixel that differs outside them keeps its old value and fails the
        // comparison below.
        drawAreas(targets, now, areas);
        target.display();
        readAreas(target, areas, read);
        EXPECT_TRUE(read == expected)
            << c.what << ": the frame drawn by areas differs from the frame drawn whole";
        // The target itself holds the whole frame, also outside the areas.
        std::vector<sf::Uint8> held;
        // `read` was refreshed only inside the areas, so it would not show a draw that spilled
        // past them. Reading the whole target does, and the next frame would be built on that.
        readFrame(target, held);
        EXPECT_TRUE(held == expected) << c.what;
    }
}

// Ink is told from the texture's pixels: a band without a texel above alpha 0 has none, and
// a texel at alpha 1 counts.
TEST_F(FrameAreas, AFadingLogoDiffersOnlyWhereItsTextureHasInk)
{
    FramePicture before, now;
    before.restart(sf::Color::Black);
    before.add(logoAt(40));
    now.restart(sf::Color::Black);
    now.add(logoAt(41));
    TextureInk ink;
    const std::vector<PictureArea> areas = PictureAreas::mayDiffer(before, now, target, &ink);
    // Right and bottom edges are exclusive, as in the areas' own bounds.
    auto covered = [&](unsigned x, unsigned y) {
        for (const PictureArea& area : areas)
            if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
                return true;
        return false;
    };
    // The logo stands unscaled at the origin, so texels and pixels have the same coordinates;
    // these are the first and last texels of each blob.
    EXPECT_TRUE(covered(300, 200) && covered(899, 329) && covered(1100, 610) && covered(1499, 699));
    EXPECT_TRUE(covered(1700, 1000)) << "the faint pixel";
    // Each point lies in a band of 32 rows without ink. Row 450, for one, is in the band from 440
    // to 472, between the blobs that end at 330 and start at 610.
    EXPECT_FALSE(covered(100, 100) || covered(1000, 450) || covered(1900, 10) || covered(960, 1079));
    // Without what the textures hold, a sprite counts whole.
    const std::vector<PictureArea> whole = PictureAreas::mayDiffer(before, now, target);
    // Must stop the test when it fails: front() and back() of an empty vector are undefined.
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole.front().top, 0u);
    EXPECT_EQ(whole.back().bottom, pictureHeight);
}

// A black sprite over the opaque black clear leaves it opaque black at every alpha of its
// colour and of its texels, so that where nothing else is drawn, neither it nor the frame need
// be drawn again.
TEST_F(FrameAreas, ABlackLayerLeavesTheBlackClearAsItIs)
{
    FramePicture picture;
    picture.restart(sf::Color::Black);
    for (unsigned alpha = 0; alpha < 256; ++alpha) {
        // One strip for each alpha, side by side over the upper half: 256 strips of 7 pixels make
        // 1792 columns.
        sf::Sprite strip(black, sf::IntRect(0, 0, 7, 540));
        strip.setColor(sf::Color(255, 255, 255, static_cast<sf::Uint8>(alpha)));
        strip.setPosition(static_cast<float>(alpha * 7), 0.0f);
        picture.add(strip);
        sf::Sprite shaded(shade);
        shaded.setColor(strip.getColor());
        shaded.setScale(1.0f, 8.0f);
        // Seven columns of shades, each row of them 8 pixels lower: alpha 255 is 36 x 7 + 3, so it
        // goes to x = 768, y = 828. A shade is 64 x 8 = 512 pixels high, so they overlap and many
        // black layers blend over one another.
        shaded.setPosition(static_cast<float>(alpha % 7) * 256.0f, 540.0f + static_cast<float>(alpha / 7) * 8.0f);
        picture.add(shaded);
    }
    const std::vector<sf::Uint8> pixels = pixelsOf(whole, picture);
    std::size_t notBlack = 0;
    // Each comparison adds 0 or 1, so a pixel counts once however many of its channels are off.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        notBlack += (pixels[i] | pixels[i + 1] | pixels[i + 2]) != 0 || pixels[i + 3] != 255;
    EXPECT_EQ(notBlack, 0u) << "pixels other than opaque black";

    TextureInk ink;
    // Black is judged by red, green and blue: the shade passes although its alpha runs from 0 to
    // 255.
    EXPECT_TRUE(ink.isBlack(black) && ink.isBlack(shade));
    EXPECT_FALSE(ink.isBlack(logo) || ink.isBlack(tile));
    FramePicture later;
    later.restart(sf::Color::Black);
    later.add(overlayAt(3));
    // The 512 layers of one picture and the single overlay of the other have little in common, yet
    // no area is named, since both come out as the bare clear.
    EXPECT_TRUE(PictureAreas::mayDiffer(picture, later, target, &ink).empty());
    // Without what the textures hold, or over another clear colour, they count.
    EXPECT_FALSE(PictureAreas::mayDiffer(picture, later, target).empty());
    // One step of red is enough to end the exception for black. Alphas 3 and 4 leave 252/255 and
    // 251/255 of that step, which may well round to the same byte, but the areas name where frames
    // may differ, not where they surely do.
    later.restart(sf::Color(1, 0, 0, 255));
    later.add(overlayAt(3));
    FramePicture earlier;
    earlier.restart(sf::Color(1, 0, 0, 255));
    earlier.add(overlayAt(4));
    EXPECT_FALSE(PictureAreas::mayDiffer(earlier, later, target, &ink).empty());
}

} // namespace
