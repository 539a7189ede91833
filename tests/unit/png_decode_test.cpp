// The registry's own PNG decoder against SFML's loader: every kind of PNG it takes on decodes
// to the very pixels sf::Image::loadFromFile gives, and every file it may not read as SFML
// would (broken, doubtful, too large) it refuses, silently, for SFML's loader to read.

#include "registry/png_decode.hpp"
#include "support/cerr_capture.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/System/Err.hpp>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A picture as a PNG file holds it: its header's fields, the samples of each row packed as the
// file packs them (several to a byte below 8 bits, two bytes big-endian at 16), and its
// palette and transparency chunk where it has them.
struct RawPicture {
    unsigned width = 0;
    unsigned height = 0;
    int colourType = PNG_COLOR_TYPE_RGB;
    // Bits per sample, not per pixel: an RGBA picture at depth 8 takes 32 bits a pixel.
    int depth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha; // tRNS beside a palette
    bool keyed = false;                 // tRNS beside grey or RGB: the colour `key` is transparent
    png_color_16 key{};
    // One entry for each of the `height` rows, because png_write_image reads that many row
    // pointers. Interlaced pictures keep full rows here too, as libpng splits them into passes
    // while writing.
    std::vector<std::vector<png_byte>> rows;
    int filters = 0;           // the row filters libpng may choose from; 0: its own choice
    std::size_t idatBytes = 0; // the size of each IDAT chunk; 0: libpng's own
};

// Samples per pixel, which sizes the packed rows in picture(). A palette picture counts as one
// channel: its rows hold indices, and the colours stand in the palette.
int channelsOf(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1; // palette indices
    }
}

// Samples that repeat often enough for a key colour to be met, and differ from their
// neighbours in every channel.
unsigned sampleAt(unsigned x, unsigned y, int channel, unsigned most)
{
    // The spread runs from 0 to 10, and the steps of 5 give the four possible channels of one
    // pixel four different spreads. For example, x 1, y 1, channel 0 gives (7 + 13) % 11 = 9, and
    // with `most` at 255 the sample is 9 * 0x9E37 % 256 = 239. The same arguments give the same
    // sample, which is how picture() can ask again for the key colour.
    const unsigned spread = (x * 7 + y * 13 + static_cast<unsigned>(channel) * 5) % 11;
    return (spread * 0x9E37u + (x ^ y)) % (most + 1);
}

// `index` counts samples along the row, not bytes or pixels. The row must come in zeroed: below 8
// bits the value is ORed into a byte shared with its neighbours, so old bits would stay.
void putSample(std::vector<png_byte>& row, std::size_t index, int depth, unsigned value)
{
    if (depth == 16) {
        row[index * 2] = static_cast<png_byte>(value >> 8);
        row[index * 2 + 1] = static_cast<png_byte>(value & 0xFF);
    } else if (depth == 8) {
        row[index] = static_cast<png_byte>(value);
    } else {
        const std::size_t bit = index * static_cast<std::size_t>(depth);
        // The leftmost sample takes the highest bits, as PNG packs them. At depth 2, sample 1
        // begins at bit 2 and is shifted by 8 - 2 - 2 = 4; at depth 4, sample 3 begins at bit 12
        // and goes unshifted into the low half of byte 1.
        const int shift = 8 - depth - static_cast<int>(bit % 8);
        row[bit / 8] = static_cast<png_byte>(row[bit / 8] | (value << shift));
    }
}

// Builds the whole picture in memory for writePicture. A `paletteSize` of 0 means as many colours
// as the depth can index, and `transparency` gives a palette picture an alpha table and the others
// a key colour. A keyed picture needs at least 2 x 2 pixels, since its key is taken from the pixel
// at (1, 1).
RawPicture picture(unsigned width, unsigned height, int colourType, int depth, bool interlaced,
                   bool transparency, unsigned paletteSize = 0)
{
    RawPicture p;
    p.width = width;
    p.height = height;
    p.colourType = colourType;
    p.depth = depth;
    p.interlaced = interlaced;
    const int channels = channelsOf(colourType);
    unsigned most = (1u << depth) - 1;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // Full size is 2 to the power of the depth, so 16 colours at depth 4. The colour values
        // are cut to a byte and may wrap.
        const unsigned entries = paletteSize != 0 ? paletteSize : most + 1;
        for (unsigned i = 0; i < entries; ++i)
            p.palette.push_back({static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11),
                                 static_cast<png_byte>(i * i)});
        // Only the first half of the entries, rounded up, get an alpha: 8 of 16, or 3 of 5. PNG
        // lets the table be shorter than the palette and takes the remaining colours as opaque, so
        // both cases occur in one picture.
        if (transparency)
            for (unsigned i = 0; i < (entries + 1) / 2; ++i)
                p.paletteAlpha.push_back(static_cast<png_byte>(i * 53 % 256));
        // Keeps each index inside the palette. With 5 colours at depth 8, samples stop at 4
        // although the byte could hold 255.
        most = entries - 1;
    }
    // Rounded up to whole bytes, since every PNG row starts on a byte: 37 one-bit pixels take (37
    // + 7) / 8 = 5 bytes, the last one part-filled.
    const std::size_t rowBytes = (std::size_t{width} * channels * depth + 7) / 8;
    for (unsigned y = 0; y < height; ++y) {
        std::vector<png_byte> row(rowBytes, 0);
        for (unsigned x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                putSample(row, std::size_t{x} * channels + c, depth, sampleAt(x, y, c, most));
        p.rows.push_back(row);
    }
    if (transparency && colourType != PNG_COLOR_TYPE_PALETTE) {
        // The colour of the pixel at (1, 1), which others share.
        p.keyed = true;
        // Taken from the same generator as the rows, so the key is certain to match a pixel. Grey
        // pictures use `gray` and RGB pictures the other three; channel 0 serves both `gray` and
        // `red`.
        p.key.gray = static_cast<png_uint_16>(sampleAt(1, 1, 0, most));
        p.key.red = p.key.gray;
        p.key.green = static_cast<png_uint_16>(sampleAt(1, 1, 1, most));
        p.key.blue = static_cast<png_uint_16>(sampleAt(1, 1, 2, most));
    }
    return p;
}

// Replaces libpng's default handler, which prints to stderr, so that deliberately odd pictures are
// written without noise.
void ignoreWarning(png_structp, png_const_charp) {}
// A libpng error handler must not return. This one jumps back to the setjmp in writeRaw, which
// then cleans up and reports failure.
void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Written with libpng, nothing checked on the way, so that a test can write what a broken
// encoder writes (palette indices beyond the palette, a key beyond the bit depth).
bool writeRaw(const std::string& path, const RawPicture& p, std::vector<png_bytep>& rowPointers)
{
    // The row pointers come from the caller so that this function creates no object with a
    // destructor: a longjmp past such an object would be undefined behaviour. The three local
    // handles are not changed after setjmp either, so they still hold their values when an error
    // jumps back.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // The null test must come first, because png_jmpbuf needs a valid `png`. This branch runs both
    // when a struct could not be made and when a later libpng call fails, and it releases whatever
    // exists by then.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // Without this libpng would check the indices against the palette while writing. Benign errors
    // are turned into warnings next, and ignoreWarning drops those.
    png_set_check_for_invalid_index(png, 0);
    png_set_benign_errors(png, 1);
    png_set_IHDR(png, info, p.width, p.height, p.depth, p.colourType,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty())
        png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
    if (!p.paletteAlpha.empty())
        png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
    if (p.keyed)
        png_set_tRNS(png, info, nullptr, 0, &p.key);
    if (p.filters != 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, p.filters);
    if (p.idatBytes != 0)
        png_set_compression_buffer_size(png, p.idatBytes);
    png_write_info(png, info);
    // Writes all the passes of an interlaced picture by itself from the full rows.
    png_write_image(png, rowPointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show up only here.
    return std::fclose(file) == 0;
}

// Writes the picture and hands back `path`, so that a call can stand where a path is wanted. A
// failed write is recorded as a test failure but the path is returned all the same. The rows are
// copied first because libpng takes pointers to non-const bytes.
std::string writePicture(const std::string& path, const RawPicture& p)
{
    std::vector<std::vector<png_byte>> rows = p.rows;
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    if (!writeRaw(path, p, pointers))
        ADD_FAILURE() << "cannot write " << path;
    return path;
}

// A PNG file's chunks, to be changed and written back.
struct Chunk {
    std::string type;
    std::string data;
    bool badChecksum = false;
};

// Expects a whole PNG file. It starts behind the 8-byte signature and stops when fewer than 12
// bytes are left, the size of a chunk without data. The checksums in the file are skipped, not
// verified.
std::vector<Chunk> chunksOf(const std::string& png)
{
    std::vector<Chunk> chunks;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const auto byte = [&](std::size_t i) {
            // Through unsigned char first, as a plain char of 0x80 or more may be negative and
            // would spread its sign bit over the whole length.
            return static_cast<std::uint32_t>(static_cast<unsigned char>(png[i]));
        };
        const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        chunks.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
        // Length, type and checksum take 4 bytes each beside the data. A header chunk with 13 data
        // bytes at offset 8 puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return chunks;
}

// Appends four bytes, highest first, the order PNG uses for lengths and checksums: 13 becomes 0,
// 0, 0, 13.
void putBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// The reverse of chunksOf: unchanged chunks give a valid file again, and changed ones get a
// fitting length and checksum. A test can therefore break one thing while everything around it
// stays correct.
std::string pngOf(const std::vector<Chunk>& chunks)
{
    std::string png = "\x89PNG\r\n\x1a\n";
    for (const Chunk& chunk : chunks) {
        putBigEndian(png, static_cast<std::uint32_t>(chunk.data.size()));
        const std::string body = chunk.type + chunk.data;
        png += body;
        // PNG's checksum covers the type and the data but not the length. For a bad one every bit
        // is inverted, so it is sure to differ from the right one.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
        putBigEndian(png, chunk.badChecksum ? ~crc : crc);
    }
    return png;
}

// Finds the first chunk of that type. If there is none, the test is marked as failed and 0 is
// returned, which keeps the caller's indexing valid in a non-empty list.
std::size_t indexOf(const std::vector<Chunk>& chunks, const std::string& type)
{
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == type)
            return i;
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

// What `decoder` decodes through a store, into a buffer of the test's own: the picture, the
// first width * height * 4 bytes of the room it asked for.
template <typename Decoder>
bool decodeInto(const Decoder& decoder, std::vector<std::uint8_t>& pixels, sf::Vector2u& size)
{
    // The decoder learns where to write by calling this, and the test learns the picture's size
    // from the same call. The room may be larger than the picture, but not smaller. Assigning
    // zeros wipes what an earlier decode into the same vector left behind.
    const PixelStore store = [&](unsigned width, unsigned height, std::size_t bytes) {
        size = {width, height};
        EXPECT_GE(bytes, std::size_t{width} * height * 4);
        pixels.assign(bytes, 0);
        return pixels.data();
    };
    const bool decoded = decoder(store);
    // Cuts off surplus room, so that callers can compare `pixels.size()` bytes with SFML's. After
    // a refusal `pixels` and `size` may be stale or half-filled and mean nothing.
    if (decoded)
        pixels.resize(std::size_t{size.x} * size.y * 4);
    return decoded;
}

// Goes through decodePng, the full path. A null `stop` means that nothing can interrupt the
// decoding.
bool decode(const std::string& path, std::vector<std::uint8_t>& pixels, sf::Vector2u& size,
            const std::atomic<bool>* stop = nullptr)
{
    return decodeInto([&](const PixelStore& store) { return decodePng(path, store, stop); }, pixels, size);
}

#ifdef MORBEKU_LIBDEFLATE
// Calls the plain reader alone. Through decodePng a refusal by it would go unnoticed, since libpng
// could still read the file.
bool decodePlainly(const std::string& path, std::vector<std::uint8_t>& pixels, sf::Vector2u& size)
{
    return decodeInto([&](const PixelStore& store) { return decodePlainPng(path, store); }, pixels, size);
}
#endif

// googletest builds a new fixture for each test, so each has its own folder and names such as
// "rgba.png" can be used again. A fatal failure in SetUp keeps the test body from running.
class PngDecodeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ready()) << "mkdtemp failed"; }
    support::TempFolder scratch{"png"};
};

// The name is more than a label: it names the file written, and in the first test a name
// containing "trns" asks for the extra transparency check.
struct Kind {
    const char* name;
    RawPicture raw;
};

TEST_F(PngDecodeTest, EveryKindItTakesOnDecodesToSfmlsPixels)
{
    // Odd sizes, so that interlacing's passes end in part-filled blocks.
    const unsigned w = 37, h = 23;
    // Named so that the bare flags in the table can be told apart.
    const bool interlaced = true, transparency = true;
    // At 37 pixels, the 1, 2 and 4-bit rows all end in a part-filled byte. "palette8_of_5" has far
    // fewer colours than its depth allows, and "one_pixel" is interlaced so that all passes but
    // the first are empty.
    const Kind kinds[] = {
        {"rgb8", picture(w, h, PNG_COLOR_TYPE_RGB, 8, false, false)},
        {"rgba8", picture(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false)},
        {"grey8", picture(w, h, PNG_COLOR_TYPE_GRAY, 8, false, false)},
        {"grey_alpha8", picture(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false)},
        {"grey1", picture(w, h, PNG_COLOR_TYPE_GRAY, 1, false, false)},
        {"grey2", picture(w, h, PNG_COLOR_TYPE_GRAY, 2, false, false)},
        {"grey4", picture(w, h, PNG_COLOR_TYPE_GRAY, 4, false, false)},
        {"palette1", picture(w, h, PNG_COLOR_TYPE_PALETTE, 1, false, false)},
        {"palette2", picture(w, h, PNG_COLOR_TYPE_PALETTE, 2, false, false)},
        {"palette4", picture(w, h, PNG_COLOR_TYPE_PALETTE, 4, false, false)},
        {"palette8", picture(w, h, PNG_COLOR_TYPE_PALETTE, 8, false, false)},
        {"palette8_of_5", picture(w, h, PNG_COLOR_TYPE_PALETTE, 8, false, false, 5)},
        {"rgb16", picture(w, h, PNG_COLOR_TYPE_RGB, 16, false, false)},
        {"rgba16", picture(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false)},
        {"grey16", picture(w, h, PNG_COLOR_TYPE_GRAY, 16, false, false)},
        {"grey_alpha16", picture(w, h, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false)},
        {"palette4_trns", picture(w, h, PNG_COLOR_TYPE_PALETTE, 4, false, transparency)},
        {"palette8_trns", picture(w, h, PNG_COLOR_TYPE_PALETTE, 8, false, transparency)},
        {"rgb8_trns", picture(w, h, PNG_COLOR_TYPE_RGB, 8, false, transparency)},
        {"rgb16_trns", picture(w, h, PNG_COLOR_TYPE_RGB, 16, false, transparency)},
        {"grey1_trns", picture(w, h, PNG_COLOR_TYPE_GRAY, 1, false, transparency)},
        {"grey2_trns", picture(w, h, PNG_COLOR_TYPE_GRAY, 2, false, transparency)},
        {"grey4_trns", picture(w, h, PNG_COLOR_TYPE_GRAY, 4, false, transparency)},
        {"grey8_trns", picture(w, h, PNG_COLOR_TYPE_GRAY, 8, false, transparency)},
        {"grey16_trns", picture(w, h, PNG_COLOR_TYPE_GRAY, 16, false, transparency)},
        {"rgba8_interlaced", picture(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, interlaced, false)},
        {"rgb8_interlaced", picture(w, h, PNG_COLOR_TYPE_RGB, 8, interlaced, false)},
        {"palette2_trns_interlaced", picture(w, h, PNG_COLOR_TYPE_PALETTE, 2, interlaced, transparency)},
        {"grey16_trns_interlaced", picture(w, h, PNG_COLOR_TYPE_GRAY, 16, interlaced, transparency)},
        {"rgba16_interlaced", picture(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 16, interlaced, false)},
        {"one_pixel", picture(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, interlaced, false)},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = writePicture(scratch.file(std::string(kind.name) + ".png"), kind.raw);
        sf::Image expected;
        // SFML reads the file before the capture below begins, so that only output from the
        // decoder under test is caught.
        ASSERT_TRUE(expected.loadFromFile(path));
        std::vector<std::uint8_t> pixels;
        sf::Vector2u size;
        support::CerrCapture quiet;
        ASSERT_TRUE(decode(path, pixels, size));
        EXPECT_EQ(quiet.text(), "");
        // Fatal on a mismatch, as the memcmp below would otherwise read beyond the smaller of the
        // two buffers.
        ASSERT_EQ(size, expected.getSize());
        const std::size_t bytes = std::size_t{size.x} * size.y * 4;
        ASSERT_EQ(pixels.size(), bytes);
        EXPECT_EQ(std::memcmp(pixels.data(), expected.getPixelsPtr(), bytes), 0);
        // The transparency chunk made some pixels transparent and left the rest opaque.
        if (std::string(kind.name).find("trns") != std::string::npos &&
            kind.raw.colourType != PNG_COLOR_TYPE_PALETTE) {
            // Equal pixels would also result if both loaders ignored the chunk, so the alpha
            // bytes, every fourth from offset 3, are looked at directly. A key colour makes a
            // pixel either 0 or 255; palettes are left out because their alphas take values in
            // between.
            bool clear = false, opaque = false;
            for (std::size_t i = 3; i < bytes; i += 4) {
                clear = clear || pixels[i] == 0;
                opaque = opaque || pixels[i] == 255;
            }
            EXPECT_TRUE(clear && opaque);
        }
    }
}

struct Refusal {
    const char* name;
    std::string bytes;
};

TEST_F(PngDecodeTest, RefusesSilentlyWhatItMayNotReadAsSfmlDoes)
{
    const std::string plain = support::readFile(
        writePicture(scratch.file("plain.png"), picture(9, 7, PNG_COLOR_TYPE_RGB, 8, false, true)));
    const std::string rgba = support::readFile(
        writePicture(scratch.file("rgba.png"), picture(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false)));

    // Palette indices up to 15 beside a palette of 3 colours.
    RawPicture beyond = picture(9, 7, PNG_COLOR_TYPE_GRAY, 4, false, false);
    // Built as 4-bit grey so that the samples use the full range from 0 to 15, then relabelled:
    // both kinds pack one 4-bit sample per pixel, so the rows stay valid.
    beyond.colourType = PNG_COLOR_TYPE_PALETTE;
    beyond.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const std::string beyondPalette = support::readFile(writePicture(scratch.file("beyond.png"), beyond));
    // A key of 20 in a 4-bit grey picture (libpng will not write one).
    std::vector<Chunk> highKey = chunksOf(support::readFile(
        writePicture(scratch.file("grey4.png"), picture(9, 7, PNG_COLOR_TYPE_GRAY, 4, false, false))));
    // The chunk has to stand before the image data. Its two bytes are the big-endian key 0x0014 =
    // 20, while 4 bits reach only 15. The explicit length of 2 is needed because the first byte is
    // a NUL, which would otherwise end the string at once.
    highKey.insert(highKey.begin() + static_cast<long>(indexOf(highKey, "IDAT")),
                   Chunk{"tRNS", std::string("\0\x14", 2)});
    const std::string keyBeyondDepth = pngOf(highKey);

    // Each variant below starts from a fresh copy and changes one thing, so a refusal has one
    // cause. Positions found in `chunks` also hold in the copies, as long as nothing has been
    // inserted.
    std::vector<Chunk> chunks = chunksOf(plain);
    std::vector<Chunk> badTransparency = chunks;
    badTransparency[indexOf(chunks, "tRNS")].badChecksum = true;
    std::vector<Chunk> badPixels = chunks;
    badPixels[indexOf(chunks, "IDAT")].badChecksum = true;
    std::vector<Chunk> noEnd = chunks;
    // The last chunk is IEND, which ends a PNG file.
    noEnd.pop_back();
    std::vector<Chunk> rgbaChunks = chunksOf(rgba);
    // Six bytes are the right length for an RGB key, but PNG forbids this chunk in a picture with
    // an alpha channel.
    rgbaChunks.insert(rgbaChunks.begin() + static_cast<long>(indexOf(rgbaChunks, "IDAT")),
                      Chunk{"tRNS", std::string(6, '\0')});
    std::vector<Chunk> unknownCritical = chunks;
    // The capital first letter marks the chunk as critical, which means that a reader who does not
    // know it must not go on. It is placed right after the header.
    unknownCritical.insert(unknownCritical.begin() + 1, Chunk{"CgBI", std::string(4, '\0')});

    const Refusal refusals[] = {
        {"palette_index_beyond_the_palette", beyondPalette},
        {"key_beyond_the_bit_depth", keyBeyondDepth},
        {"transparency_checksum_broken", pngOf(badTransparency)},
        {"pixels_checksum_broken", pngOf(badPixels)},
        {"transparency_beside_alpha", pngOf(rgbaChunks)},
        {"unknown_critical_chunk", pngOf(unknownCritical)},
        {"no_end_chunk", pngOf(noEnd)},
        {"cut_in_half", plain.substr(0, plain.size() / 2)},
        {"signature_only", plain.substr(0, 8)},
        {"empty", ""},
        {"words", "not an image"},
        {"a_bmp",
         [&] {
             // A valid picture that SFML itself wrote: it is refused for not being a PNG, not for
             // being damaged.
             sf::Image image;
             image.create(3, 2, sf::Color::Red);
             const std::string path = scratch.file("red.bmp");
             EXPECT_TRUE(image.saveToFile(path));
             return support::readFile(path);
         }()},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const std::string path =
            support::writeFile(scratch.file(std::string(refusal.name) + ".png"), refusal.bytes);
        std::vector<std::uint8_t> pixels;
        sf::Vector2u size;
        support::CerrCapture quiet;
        EXPECT_FALSE(decode(path, pixels, size));
        EXPECT_EQ(quiet.text(), "");
    }

    // Too long a side, no file, a folder, a store that gives no room, and a stop.
    std::vector<std::uint8_t> pixels;
    sf::Vector2u size;
    // One pixel over the limit, in one row of 1-bit grey, so the file stays small despite its
    // width.
    const std::string wide = writePicture(
        scratch.file("wide.png"), picture(longestPngSide + 1, 1, PNG_COLOR_TYPE_GRAY, 1, false, false));
    EXPECT_FALSE(decode(wide, pixels, size));
    EXPECT_FALSE(decode(scratch.file("absent.png"), pixels, size));
    EXPECT_FALSE(decode(scratch.path(), pixels, size));
    const std::string good = support::writeFile(scratch.file("good.png"), plain);
    EXPECT_FALSE(
        decodePng(good, [](unsigned, unsigned, std::size_t) { return static_cast<std::uint8_t*>(nullptr); }));
    // Set before decoding starts, so the outcome does not depend on timing.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(decode(good, pixels, size, &stop));
    // The same file decodes once room is given and no stop is set, which shows that the two
    // refusals before came from the store and the stop and not from the file.
    EXPECT_TRUE(decode(good, pixels, size));
}

#ifdef MORBEKU_LIBDEFLATE
// An 8-bit picture without interlacing or transparency chunk. `filters` is a mask of libpng's
// PNG_FILTER_ flags; 0 for it or for `idatBytes` leaves the choice to libpng.
RawPicture filtered(unsigned width, unsigned height, int colourType, int filters, std::size_t idatBytes = 0)
{
    RawPicture p = picture(width, height, colourType, 8, false, false);
    p.filters = filters;
    p.idatBytes = idatBytes;
    return p;
}

// Every sample of it from a generator of its own, so that the Paeth filter's three-way ties
// and wrap-arounds all come up.
RawPicture noisy(RawPicture p)
{
    // A fixed start gives the same noise on every run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (auto& row : p.rows)
        for (png_byte& sample : row) {
            state = state * 1664525u + 1013904223u;
            // The high byte is used because the low bits of such a generator repeat after short
            // periods. The mask keeps the top two and bottom two bits, leaving 16 values in four
            // tight groups (0 to 3, 64 to 67, 128 to 131, 192 to 195), so neighbours are often
            // equal or nearly so. The first state is 87628868, whose high byte 5 becomes 1.
            sample = static_cast<png_byte>((state >> 24) & 0xC3);
        }
    return p;
}

// The common files are read by the plain reader, to SFML's pixels: each row filter alone (so
// that every filter meets every row, the first one included), libpng's own mix, image data in
// many chunks, an ancillary chunk after it, a picture one pixel wide.
TEST_F(PngDecodeTest, ThePlainReaderReadsTheCommonFilesAsSfmlDoes)
{
    const Kind kinds[] = {
        {"rgba_none", filtered(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_NONE)},
        {"rgba_sub", filtered(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_SUB)},
        {"rgba_up", filtered(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_UP)},
        {"rgba_average", filtered(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_AVG)},
        {"rgba_paeth", filtered(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH)},
        {"rgba_mixed", filtered(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, 0)},
        {"rgb_none", filtered(37, 23, PNG_COLOR_TYPE_RGB, PNG_FILTER_NONE)},
        {"rgb_sub", filtered(37, 23, PNG_COLOR_TYPE_RGB, PNG_FILTER_SUB)},
        {"rgb_up", filtered(37, 23, PNG_COLOR_TYPE_RGB, PNG_FILTER_UP)},
        {"rgb_average", filtered(37, 23, PNG_COLOR_TYPE_RGB, PNG_FILTER_AVG)},
        {"rgb_paeth", filtered(37, 23, PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH)},
        {"rgba_paeth_noise", noisy(filtered(64, 32, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH))},
        {"rgb_paeth_noise", noisy(filtered(64, 32, PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH))},
        {"rgba_paeth_many_chunks", filtered(37, 23, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH, 64)},
        {"rgba_paeth_one_wide", filtered(1, 9, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH)},
        {"rgb_average_one_wide", filtered(1, 9, PNG_COLOR_TYPE_RGB, PNG_FILTER_AVG)},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::string path = writePicture(scratch.file(std::string(kind.name) + ".png"), kind.raw);
        if (std::string(kind.name) == "rgba_mixed") {
            std::vector<Chunk> chunks = chunksOf(support::readFile(path));
            // Inserted before the last chunk, IEND, and so behind the image data. The length of 24
            // counts the 7-letter keyword, its NUL and 16 letters of text; without it the string
            // would end at the NUL. The file is rewritten before either loader sees it.
            chunks.insert(chunks.end() - 1, Chunk{"tEXt", std::string("Comment\0after the pixels", 24)});
            path = support::writeFile(path, pngOf(chunks));
        }
        sf::Image expected;
        ASSERT_TRUE(expected.loadFromFile(path));
        std::vector<std::uint8_t> pixels;
        sf::Vector2u size;
        ASSERT_TRUE(decodePlainly(path, pixels, size));
        ASSERT_EQ(size, expected.getSize());
        EXPECT_EQ(std::memcmp(pixels.data(), expected.getPixelsPtr(), pixels.size()), 0);
    }
}

// Everything else the plain reader leaves, and decodePng then reads or refuses as libpng
// does: kinds of picture it does not take on, and files with something wrong or unusual.
TEST_F(PngDecodeTest, ThePlainReaderLeavesTheRestToLibpng)
{
    const std::string rgba = support::readFile(
        writePicture(scratch.file("rgba.png"), filtered(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, PNG_FILTER_PAETH)));
    const std::vector<Chunk> chunks = chunksOf(rgba);
    const std::size_t idat = indexOf(chunks, "IDAT");
    // Refers to the untouched `chunks`, so it stays whole while the copies below are altered.
    const std::string& stream = chunks[idat].data;

    std::vector<Chunk> badAdler = chunks;
    // A zlib stream ends with its Adler-32 checksum, and XOR with a non-zero value is sure to
    // change the byte. pngOf computes a fitting chunk checksum afterwards, so the error can be
    // found only by checking the inflated data.
    badAdler[idat].data.back() = static_cast<char>(badAdler[idat].data.back() ^ 0x5A);
    std::vector<Chunk> afterTheStream = chunks;
    // Four extra bytes inside the chunk, behind a stream that is complete and correct.
    afterTheStream[idat].data += std::string(4, '\0');
    std::vector<Chunk> textBetween = chunks;
    // The two halves still join into the full stream, but PNG demands that IDAT chunks follow each
    // other directly, and a text chunk now stands between them.
    textBetween[idat].data = stream.substr(0, stream.size() / 2);
    textBetween.insert(
        textBetween.begin() + static_cast<long>(idat) + 1,
        {Chunk{"tEXt", std::string("Key\0value", 9)}, Chunk{"IDAT", stream.substr(stream.size() / 2)}});
    std::vector<Chunk> badChecksum = chunks;
    badChecksum[idat].badChecksum = true;
    std::vector<Chunk> missingRow = chunks;
    std::vector<Chunk> badFilter = chunks;
    {
        // The rows inflated, changed and deflated again.
        std::vector<Bytef> rows(7 * (9 * 4 + 1));
        // In: the room available; out: the bytes inflated. The room is 7 rows of 9 * 4 colour
        // bytes plus one filter byte, 259 in all. Z_OK also confirms that the single IDAT chunk
        // holds the whole stream.
        uLongf length = static_cast<uLongf>(rows.size());
        ASSERT_EQ(uncompress(rows.data(), &length, reinterpret_cast<const Bytef*>(stream.data()),
                             static_cast<uLong>(stream.size())),
                  Z_OK);
        const auto deflated = [](const std::vector<Bytef>& bytes) {
            // compressBound gives the worst-case size, so the output is sure to fit; the returned
            // string takes only the `size` bytes used.
            std::vector<Bytef> out(compressBound(static_cast<uLong>(bytes.size())));
            uLongf size = static_cast<uLongf>(out.size());
            EXPECT_EQ(compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())), Z_OK);
            return std::string(reinterpret_cast<const char*>(out.data()), size);
        };
        // Drops the last 37 bytes, one row. The stream is compressed anew and valid in itself,
        // just 222 bytes long instead of 259. The copy is made before the filter byte is changed,
        // which keeps the two faults apart.
        std::vector<Bytef> fewer(rows.begin(), rows.end() - (9 * 4 + 1));
        missingRow[idat].data = deflated(fewer);
        // The first byte of the fourth row, at offset 3 * 37 = 111, is its filter type. PNG
        // defines 0 to 4, so 5 is unknown.
        rows[3 * (9 * 4 + 1)] = 5;
        badFilter[idat].data = deflated(rows);
    }

    struct Left {
        const char* name;
        std::string bytes;
        // Whether decodePng should succeed once the plain reader has declined: true for sound
        // pictures of other kinds, false for the damaged or irregular files.
        bool libpngReads;
    };
    // A picture written by libpng as a file named for its case, and read back.
    const auto written = [&](const char* name, const RawPicture& raw) {
        return support::readFile(writePicture(scratch.file(std::string(name) + ".png"), raw));
    };
    const Left cases[] = {
        {"grey8", written("grey8", picture(9, 7, PNG_COLOR_TYPE_GRAY, 8, false, false)), true},
        {"palette8", written("palette8", picture(9, 7, PNG_COLOR_TYPE_PALETTE, 8, false, false)), true},
        {"rgba16", written("rgba16", picture(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false)), true},
        {"rgba8_interlaced", written("interlaced", picture(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false)),
         true},
        {"rgb8_trns", written("keyed", picture(9, 7, PNG_COLOR_TYPE_RGB, 8, false, true)), true},
        {"adler32_broken", pngOf(badAdler), false},
        {"image_data_in_two_parts_apart", pngOf(textBetween), false},
        {"data_after_the_stream", pngOf(afterTheStream), false},
        {"image_data_checksum_broken", pngOf(badChecksum), false},
        {"a_row_missing", pngOf(missingRow), false},
        {"unknown_row_filter", pngOf(badFilter), false},
    };
    for (const Left& left : cases) {
        SCOPED_TRACE(left.name);
        const std::string path =
            support::writeFile(scratch.file(std::string(left.name) + ".png"), left.bytes);
        std::vector<std::uint8_t> pixels;
        sf::Vector2u size;
        // The plain reader has to decline every case. The full path then runs on the same file and
        // must give the listed result without printing anything.
        EXPECT_FALSE(decodePlainly(path, pixels, size));
        support::CerrCapture quiet;
        ASSERT_EQ(decode(path, pixels, size), left.libpngReads);
        EXPECT_EQ(quiet.text(), "");
        if (left.libpngReads) {
            sf::Image expected;
            ASSERT_TRUE(expected.loadFromFile(path));
            ASSERT_EQ(size, expected.getSize());
            EXPECT_EQ(std::memcmp(pixels.data(), expected.getPixelsPtr(), pixels.size()), 0);
        }
    }
}
#endif

} // namespace
