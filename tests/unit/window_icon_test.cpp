// The show's icon as the build makes it: the window's sizes built into the program, and the
// Windows icon file for the exe, each against the pictures the content generator drew
// (build/icons/morbeku-N.png).

#include "app/window_icon.hpp"

#include <SFML/Graphics/Image.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The macro has to be a string literal set by the build. The folder is read when the test runs, so
// the pictures must still be there then.
const std::string iconFolder = MORBEKU_ICON_FOLDER;

// Returns false if the file is missing or unreadable, leaving it to the caller to stop. Size 16
// reads morbeku-16.png.
bool loadPicture(unsigned size, sf::Image& picture)
{
    return picture.loadFromFile(iconFolder + "/morbeku-" + std::to_string(size) + ".png");
}

std::string colourText(const sf::Color& c)
{
    // The channels are bytes, and to_string turns them into numbers, where a stream would print
    // them as characters. Opaque red gives 255,0,0,255.
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

TEST(BuiltInWindowIcon, HoldsTheGeneratorsPictureAtEachSize)
{
    std::vector<unsigned> sizes;
    for (std::size_t i = 0; i < windowIconPictureCount; ++i)
        sizes.push_back(windowIconPictures[i].size);
    // The extra parentheses keep the commas in the braces from being taken as separate macro
    // arguments.
    ASSERT_EQ(sizes, (std::vector<unsigned>{16, 32, 48, 64, 128}));

    for (std::size_t i = 0; i < windowIconPictureCount; ++i) {
        const IconPicture& built = windowIconPictures[i];
        SCOPED_TRACE(std::to_string(built.size) + " x " + std::to_string(built.size));
        sf::Image picture;
        ASSERT_TRUE(loadPicture(built.size, picture));
        // Must hold before the loops, as getPixel does not check its coordinates.
        ASSERT_EQ(picture.getSize(), sf::Vector2u(built.size, built.size));
        std::size_t differing = 0, opaque = 0;
        for (unsigned y = 0; y < built.size; ++y) {
            for (unsigned x = 0; x < built.size; ++x) {
                // Four bytes per pixel, rows from the top: at size 16, pixel (3, 2) starts at byte
                // (2 * 16 + 3) * 4 = 140.
                const unsigned char* p = built.rgba + (static_cast<std::size_t>(y) * built.size + x) * 4;
                const sf::Color c = picture.getPixel(x, y);
                // The counter goes up for each differing pixel but is 0 just once, so one failure
                // shows the colours and the total follows after the loops.
                if (sf::Color(p[0], p[1], p[2], p[3]) != c && differing++ == 0)
                    ADD_FAILURE() << "first difference at (" << x << ", " << y << "): built in "
                                  << colourText(sf::Color(p[0], p[1], p[2], p[3])) << ", drawn "
                                  << colourText(c);
                opaque += p[3] == 255;
            }
        }
        EXPECT_EQ(differing, 0u);
        // A plate with rounded corners: the corners clear, most of it solid.
        EXPECT_EQ(built.rgba[3], 0) << "the top-left corner is not transparent";
        EXPECT_GT(opaque, built.size * built.size / 2) << "less than half the icon is opaque";
    }
}

// Lowest byte first: 28 00 00 00 in hex is 40. The caller must make sure that four bytes exist
// from this position on.
std::uint32_t read32(const std::vector<unsigned char>& b, std::size_t at)
{
    // The top byte is widened to unsigned before its shift, since as an int it would run into the
    // sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t read16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Each entry of the icon file read as Windows reads an uncompressed one: its directory line,
// its bitmap header, its BGRA rows from the bottom and its one-bit mask after them.
TEST(WindowsIconFile, HoldsEverySizeAsTheGeneratorDrewIt)
{
    // Binary mode keeps Windows from changing line-end bytes within the picture data.
    std::ifstream in(iconFolder + "/morbeku.ico", std::ios::binary);
    ASSERT_TRUE(in) << "no morbeku.ico";
    const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(read16(b, 0), 0);
    EXPECT_EQ(read16(b, 2), 1) << "not an icon";
    const unsigned count = read16(b, 4);
    // A header of 6 bytes and 16 for each entry: six pictures need 102. Without this check the
    // loop could read past the end.
    ASSERT_GE(b.size(), 6u + 16u * count);

    std::vector<unsigned> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t line = 6 + 16 * i;
        // The side is stored in one byte, which cannot hold 256, so 0 stands for it.
        const unsigned side = b[line] == 0 ? 256 : b[line];
        sizes.push_back(side);
        SCOPED_TRACE(std::to_string(side) + " x " + std::to_string(side));
        EXPECT_EQ(b[line + 1] == 0 ? 256u : b[line + 1], side) << "not square";
        EXPECT_EQ(read16(b, line + 6), 32) << "bits per pixel";
        const std::uint32_t length = read32(b, line + 8), offset = read32(b, line + 12);
        // One bit per pixel, with each row filled up to a multiple of four bytes: side 48 needs 6
        // bytes and takes 8.
        const std::uint32_t maskRow = (side + 31) / 32 * 4;
        // For side 16 that is 40 of header, 1024 of colours and 4 * 16 of mask, 1128 in all.
        ASSERT_EQ(length, 40 + side * side * 4 + maskRow * side);
        // Widened before adding so that the sum cannot wrap around in 32 bits. All reads below
        // stay within this range.
        ASSERT_LE(static_cast<std::size_t>(offset) + length, b.size());
        EXPECT_EQ(read32(b, offset), 40u);
        EXPECT_EQ(read32(b, offset + 4), side);
        EXPECT_EQ(read32(b, offset + 8), side * 2) << "the height counts the colours and the mask";
        EXPECT_EQ(read16(b, offset + 14), 32);
        EXPECT_EQ(read32(b, offset + 16), 0u) << "compressed";

        sf::Image picture;
        ASSERT_TRUE(loadPicture(side, picture));
        ASSERT_EQ(picture.getSize(), sf::Vector2u(side, side));
        std::size_t differing = 0, maskWrong = 0;
        const std::size_t colours = offset + 40, mask = colours + side * side * 4;
        for (unsigned row = 0; row < side; ++row) {
            // The rows are stored bottom up: at side 16, row 0 is the picture's y = 15.
            const unsigned y = side - 1 - row;
            for (unsigned x = 0; x < side; ++x) {
                const unsigned char* p = &b[colours + (static_cast<std::size_t>(row) * side + x) * 4];
                const sf::Color c = picture.getPixel(x, y);
                // Blue comes first in the file, so bytes 2, 1, 0 make red, green, blue.
                if (sf::Color(p[2], p[1], p[0], p[3]) != c && differing++ == 0)
                    ADD_FAILURE() << "first difference at (" << x << ", " << y << "): the file's "
                                  << colourText(sf::Color(p[2], p[1], p[0], p[3])) << ", drawn "
                                  << colourText(c);
                // The leftmost pixel is the highest bit: x = 10 is bit 5 of the second byte. A set
                // bit lets the background through.
                const bool through = (b[mask + row * maskRow + x / 8] >> (7 - x % 8)) & 1;
                // The mask has to split the alpha in the middle: 127 counts as see-through, 128 as
                // solid.
                maskWrong += through != (c.a < 128);
            }
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(maskWrong, 0u) << "mask bits that disagree with the alpha";
    }
    // The file carries one size more than the pictures built into the program: 256.
    EXPECT_EQ(sizes, (std::vector<unsigned>{16, 32, 48, 64, 128, 256}));
}

} // namespace
