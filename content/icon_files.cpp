/*
 * Packs square pictures into a Windows icon or into C++ source text, and writes the result whole.
 * Both writers check every picture before they build anything, so a bad one leaves the file as it
 * was, and both assemble the full output in memory. For the icon, bmpEntry encodes each picture
 * while writeIco builds the directory that points to it. writeFile hands the bytes to
 * writeWholeFile and prints the reason when that fails.
 */
#include "content/icon_files.hpp"

#include "capture/whole_file.hpp"

#include <cstdint>
#include <cstdio>
#include <iostream>

namespace {

// Low byte first, as the icon format wants, whatever the machine's own order: 0x1234 goes out as
// 34 12.
void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// One picture as an icon entry: a BITMAPINFOHEADER whose height counts the colour rows and the
// mask's rows together, the colours as BGRA, then the mask (a set bit lets the background
// through), both bottom row first and each mask row padded to 32 bits.
std::string bmpEntry(const sf::Image& picture)
{
    const unsigned side = picture.getSize().x;
    // One bit a pixel, rounded up to whole 32-bit words: a side of 16 gives 4 bytes, a side of 48
    // gives (48 + 31) / 32 = 2 words, so 8 bytes.
    const unsigned maskRow = (side + 31) / 32 * 4;
    std::string out;
    // The header's own size in bytes; the fields that follow must add up to it.
    put32(out, 40);
    put32(out, side);
    put32(out, side * 2);
    put16(out, 1);  // planes
    put16(out, 32); // bits per pixel
    put32(out, 0);  // no compression
    // Colours and mask without the header: a side of 16 gives 1024 + 64 = 1088 bytes.
    put32(out, side * side * 4 + maskRow * side);
    for (int i = 0; i < 4; ++i)
        put32(out, 0); // resolution and palette: none
    // The test comes before the decrement, so row runs from side - 1 down to 0; an unsigned row
    // tested with >= 0 would never end.
    for (unsigned row = side; row-- > 0;) {
        for (unsigned x = 0; x < side; ++x) {
            const sf::Color c = picture.getPixel(x, row);
            out.push_back(static_cast<char>(c.b));
            out.push_back(static_cast<char>(c.g));
            out.push_back(static_cast<char>(c.r));
            out.push_back(static_cast<char>(c.a));
        }
    }
    for (unsigned row = side; row-- > 0;) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Alpha 127 and below
        // counts as see-through, 128 and above as solid.
        std::string bits(maskRow, '\0');
        for (unsigned x = 0; x < side; ++x)
            if (picture.getPixel(x, row).a < 128)
                bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        out += bits;
    }
    return out;
}

bool square(const sf::Image& picture, unsigned largest)
{
    const sf::Vector2u size = picture.getSize();
    // An empty picture is 0 by 0 and would pass as square, hence the lower bound.
    return size.x == size.y && size.x >= 1 && size.x <= largest;
}

bool writeFile(const std::string& bytes, const std::string& file)
{
    std::string error;
    if (writeWholeFile(file, bytes.data(), bytes.size(), error))
        return true;
    std::cerr << "morbeku-content: " << error << "." << std::endl;
    return false;
}

} // namespace

bool writeIco(const std::vector<sf::Image>& pictures, const std::string& file)
{
    for (const sf::Image& picture : pictures) {
        if (!square(picture, 256)) {
            std::cerr << "morbeku-content: An icon entry must be square, 1 to 256 pixels." << std::endl;
            return false;
        }
    }
    std::string header, images;
    put16(header, 0);
    put16(header, 1); // an icon, not a cursor
    put16(header, static_cast<std::uint16_t>(pictures.size()));
    // The pictures start after the 6-byte header and one 16-byte directory entry each: with six
    // pictures, at 6 + 96 = 102.
    const std::uint32_t firstImage = 6 + 16 * static_cast<std::uint32_t>(pictures.size());
    for (const sf::Image& picture : pictures) {
        const unsigned side = picture.getSize().x;
        const std::string entry = bmpEntry(picture);
        // A side of 256 is written as 0.
        header.push_back(static_cast<char>(side & 0xff));
        header.push_back(static_cast<char>(side & 0xff));
        header.push_back(0); // no palette
        header.push_back(0);
        put16(header, 1);
        put16(header, 32);
        put32(header, static_cast<std::uint32_t>(entry.size()));
        // Counted from the start of the file, so this must come before the entry is appended to
        // images. With six pictures, the first of side 16 takes 40 + 1088 = 1128 bytes, and the
        // second starts at 102 + 1128 = 1230.
        put32(header, firstImage + static_cast<std::uint32_t>(images.size()));
        images += entry;
    }
    return writeFile(header + images, file);
}

bool writeIconSource(const std::vector<sf::Image>& pictures, const std::string& file)
{
    for (const sf::Image& picture : pictures) {
        // The bound also keeps side * side * 4 within 32 bits: 4096 gives 67108864.
        if (!square(picture, 4096)) {
            std::cerr << "morbeku-content: A window icon picture must be square." << std::endl;
            return false;
        }
    }
    std::string out =
        "// Made by morbeku-content when the show is built: the window's icon, drawn at each size.\n"
        "\n"
        "#include \"app/window_icon.hpp\"\n"
        "\n"
        "namespace {\n";
    char byte[16];
    for (const sf::Image& picture : pictures) {
        const unsigned side = picture.getSize().x;
        // The array is named by its side alone, so no two pictures may have the same side, or the
        // source would define one name twice.
        out += "\nconst unsigned char icon" + std::to_string(side) + "[] = {";
        const sf::Uint8* pixels = picture.getPixelsPtr();
        const std::size_t count = static_cast<std::size_t>(side) * side * 4;
        for (std::size_t i = 0; i < count; ++i) {
            // Sixteen bytes, four pixels, to a line. The longest piece, a line break, four spaces
            // and "0xff,", is 10 characters and fits the buffer with its null byte.
            std::snprintf(byte, sizeof byte, "%s0x%02x,", i % 16 == 0 ? "\n    " : " ", pixels[i]);
            out += byte;
        }
        out += "\n};\n";
    }
    out += "\n} // namespace\n\nconst IconPicture windowIconPictures[] = {";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string side = std::to_string(pictures[i].getSize().x);
        // Sides 16 and 32 give "{16, icon16}, {32, icon32}". The std::string is needed because two
        // character literals cannot be joined with +.
        out += (i == 0 ? "" : ", ") + std::string("{") + side + ", icon" + side + "}";
    }
    out += "};\nconst std::size_t windowIconPictureCount = " + std::to_string(pictures.size()) + ";\n";
    return writeFile(out, file);
}
