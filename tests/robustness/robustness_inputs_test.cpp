// Bad input in the show's own folder: files that are folders, broken or oversized pictures,
// asset lists of several megabytes and numbers beyond every range. Each run is one frame
// (Escape held from the start); each fault costs its lines and the show exits 0.

#include "support/display_fixture.hpp"
#include "support/files.hpp"
#include "support/show_run.hpp"

#include <SFML/Graphics/Image.hpp>

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace support;
namespace fs = std::filesystem;

// Appends the four bytes most significant first, the order PNG uses for lengths, sizes and
// checksums: 20000 is 0x4E20 and goes out as 00 00 4E 20. The shift runs 24, 16, 8, 0, so the
// machine's own byte order plays no part.
void putBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xff);
}

// Appends one PNG chunk: length, type, data, checksum. The type must have at least four
// characters, since exactly four are read from it.
void putChunk(std::string& out, const char* type, const std::string& data)
{
    // The length counts the data alone, while the checksum below covers the type and the data.
    // Mixing the two up would make the picture invalid, and the tests would then meet a different
    // fault from the one they name.
    putBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    putBigEndian(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                                       static_cast<uInt>(body.size()))));
}

// A complete, valid PNG of opaque black pixels, compressed row by row so that a picture of
// 20000 x 20000 costs a few megabytes, not the 1.6 GB that its pixels take.
std::string blackPng(std::uint32_t width, std::uint32_t height)
{
    std::string header;
    putBigEndian(header, width);
    putBigEndian(header, height);
    // The explicit length of 5 keeps the zero bytes; without it the string would end at the first
    // of them and the header would fall short of its 13 bytes.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace

    // One row as PNG stores it: a filter byte, 0 for no filter, then four bytes per pixel. At
    // width 20000 that is 80001 bytes, and this one row is fed to the compressor again for every
    // row of the picture.
    std::string row(1 + std::size_t(width) * 4, '\0');
    // Only alpha needs setting, since the colours are already 0. The 1 skips the filter byte, so
    // the first pixel's alpha is at index 4.
    for (std::size_t x = 0; x < width; ++x)
        row[1 + x * 4 + 3] = '\xff';
    z_stream stream{};
    deflateInit(&stream, 9);
    std::string pixels;
    std::vector<unsigned char> buffer(1 << 16);
    // Runs one pass more than there are rows: the pass at y == height gives no input and asks zlib
    // to finish, which flushes what it still holds and ends the stream.
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A full buffer may mean that more output is waiting, so deflate is called again until it
        // leaves room. Only then has it taken the whole row, and next_in may be set anew.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            pixels.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);

    std::string png = "\x89PNG\r\n\x1a\n";
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", pixels);
    putChunk(png, "IEND", "");
    return png;
}

// The file has to go first, because create_directory throws where a regular file already has the
// name.
void replaceWithFolder(const WorkFolder& folder, const std::string& relative)
{
    folder.remove(relative);
    fs::create_directory(folder.file(relative));
}

// The brackets are never closed, so the text is both very deep and cut short.
std::string nested(const std::string& prefix, std::size_t depth) { return prefix + std::string(depth, '['); }

// The keys differ (k0, k1, ...) but all name the same file, so every entry should give the same
// error line, which the test can count.
std::string manyTextures(int count)
{
    std::string list = "{\"textures\": {";
    for (int i = 0; i < count; ++i)
        list +=
            (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\": {\"file\": \"assets/none.png\"}";
    return list + "}}";
}

// One fault and the traces it must leave. An empty libraryText or a repeatedLines of 0 turns that
// check off.
struct BadInput {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Spoils the test's own work folder before the show starts.
    std::function<void(const WorkFolder&)> make;
    // Compared as whole lines, in any order; further lines in the output do not fail the test.
    std::vector<std::string> lines; // the show's own lines that must be there
    std::string libraryText;        // a text that one of the libraries' lines must hold
    std::size_t repeatedLines = 0;  // how often the first expected line must be there
};

// GoogleTest finds this by its name and prints the case with it in place of the struct's raw
// bytes.
void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

// The same line is expected for every fault of this picture; the libraryText tells a failed load
// from a texture that is too large.
const std::string tulvoUnloaded = "TextureManager: Unable to load file assets/tulvo.png.";

// The big pictures and lists are built inside the lambdas, so each costs time and memory only when
// its own test runs.
std::vector<BadInput> badInputs()
{
    // clang-format off
    return {
        {"ConfigIsAFolder", [](const WorkFolder& f) { replaceWithFolder(f, "config.json"); },
         {"Config.json missing."}, ""},
        {"TextureListIsAFolder", [](const WorkFolder& f) { replaceWithFolder(f, "assets/textures.json"); },
         {"TextureManager: Unable to open file assets/textures.json."}, ""},
        {"SpriteListIsAFolder", [](const WorkFolder& f) { replaceWithFolder(f, "assets/sprites.json"); },
         {"SpriteManager: Unable to open file assets/sprites.json."}, ""},
        {"MusicListIsAFolder", [](const WorkFolder& f) { replaceWithFolder(f, "assets/music.json"); },
         {"MusicManager: Unable to open file assets/music.json."}, ""},
        {"ImageIsAFolder", [](const WorkFolder& f) { replaceWithFolder(f, "assets/tulvo.png"); },
         {tulvoUnloaded}, "Failed to load image \"assets/tulvo.png\""},
        {"ImageIsEmpty", [](const WorkFolder& f) { f.write("assets/tulvo.png", ""); },
         {tulvoUnloaded}, "Failed to load image \"assets/tulvo.png\""},
        {"ImageIsCutInHalf",
         [](const WorkFolder& f) {
             const std::string path = f.file("assets/tulvo.png");
             fs::resize_file(path, fs::file_size(path) / 2);
         },
         {tulvoUnloaded}, "Failed to load image \"assets/tulvo.png\""},
        {"ImageWiderThanTheAdapterTakes",
         [](const WorkFolder& f) { f.write("assets/tulvo.png", blackPng(20000, 1)); },
         {tulvoUnloaded}, "Failed to create texture, its internal size is too high (20000x1"},
        {"Image20000By20000", [](const WorkFolder& f) { f.write("assets/tulvo.png", blackPng(20000, 20000)); },
         {tulvoUnloaded}, "Failed to load image \"assets/tulvo.png\""},
        {"ListNestedThreeMillionDeep",
         [](const WorkFolder& f) { f.write("assets/textures.json", nested("{\"textures\": ", 3000000)); },
         {"TextureManager: Error while parsing JSON.", "TextureManager: Missing FILE property for [0]"}, ""},
        {"RootNestedThreeMillionDeep",
         [](const WorkFolder& f) { f.write("assets/music.json", nested("", 3000000)); },
         {"MusicManager: Error while parsing JSON.", "validateJson: Missing prop: music.",
          "MusicManager: Missing properties in musicfile."}, ""},
        {"ListOfHundredThousandEntries", [](const WorkFolder& f) { f.write("assets/textures.json", manyTextures(100000)); },
         {"TextureManager: Unable to load file assets/none.png."}, "", 100000},
        {"KeyAndPathOfFourMegabytes",
         [](const WorkFolder& f) {
             // Well-formed JSON of about 8 MB. The line expected is about demo_song, which this
             // list no longer holds, not about parsing.
             f.write("assets/music.json", "{\"music\": {\"" + std::string(4000000, 'k') + "\": {\"file\": \""
                                              + std::string(4000000, 'p') + "\"}}}");
         },
         {"MusicManager: Song with key demo_song does not exist."}, ""},
        {"NumbersBeyondEveryRange",
         [](const WorkFolder& f) {
             // rectH is one below the smallest 32-bit int and rectW is above the largest, while
             // originY, at -1e38, still fits a float and so has no line among those expected.
             f.write("assets/sprites.json",
                     "{\"sprites\": {\"black\": {\"texture\": \"black\", \"rectW\": 1920, \"rectH\": 1080},"
                     " \"huge\": {\"texture\": \"tulvo\", \"rectX\": 1e300, \"rectY\": -1e300, \"rectW\": 3e9,"
                     " \"rectH\": -2147483649, \"originX\": 1e300, \"originY\": -1e38}}}");
             f.write("assets/music.json",
                     "{\"music\": {\"demo_song\": {\"file\": \"assets/demo_song.ogg\", \"volume\": 80},"
                     " \"loud\": {\"file\": \"assets/demo_song.ogg\", \"volume\": -1e300, \"loopTo\": 1e300}}}");
         },
         {"SpriteManager: Number out of range for [huge]: \"originX\": 1e+300 is held at 3.4028234663852886e+38.",
          "SpriteManager: Number out of range for [huge]: \"rectX\": 1e+300 is held at 2147483647.",
          "SpriteManager: Number out of range for [huge]: \"rectY\": -1e+300 is held at -2147483648.",
          "SpriteManager: Number out of range for [huge]: \"rectW\": 3000000000.0 is held at 2147483647.",
          "SpriteManager: Number out of range for [huge]: \"rectH\": -2147483649 is held at -2147483648.",
          "MusicManager: Number out of range for [loud]: \"volume\": -1e+300 is held at -2147483648."}, ""},
    };
    // clang-format on
}

class BadInputs : public DisplayFixture<::testing::TestWithParam<BadInput>> {};

TEST_P(BadInputs, ReportedAndTheShowExitsZero)
{
    const BadInput& input = GetParam();
    // Must come before the run, as the show reads these files while it starts.
    input.make(folder);

    ShowRun run(display, folder);
    runOneFrame(display, run);
    expectCleanExit(run);

    const std::vector<std::string> lines = splitLines(run.errorText());
    for (const std::string& expected : input.lines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << "missing: " << expected;
    // Counts the first expected line exactly, so an entry skipped or reported twice fails the
    // test.
    if (input.repeatedLines > 0) {
        EXPECT_EQ(std::size_t(std::count(lines.begin(), lines.end(), input.lines.front())),
                  input.repeatedLines);
    }
    // Searched for as a part of the text, since the library's line may go on after it, as after
    // "(20000x1". The failure message is cut to 4000 characters to stay readable.
    if (!input.libraryText.empty()) {
        EXPECT_NE(run.errorText().find(input.libraryText), std::string::npos)
            << run.errorText().substr(0, 4000);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, BadInputs, ::testing::ValuesIn(badInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
