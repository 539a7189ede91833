#include "registry/png_decode.hpp"

#include <png.h>
#include <zlib.h>
#ifdef MORBEKU_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// What libpng said while reading: any warning means it read something other than what the
// file holds (a chunk dropped, a value clipped), so the decode is refused.
struct Reading {
    bool warned = false;
};

// libpng's errors end the decode by a jump back into readImage; nothing is printed.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp png, png_const_charp)
{
    static_cast<Reading*>(png_get_error_ptr(png))->warned = true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A tRNS chunk that libpng applies as the file means it: beside a palette no longer than the
// palette, beside grey or RGB with samples inside the bit depth, never beside an alpha channel.
bool transparencyInRange(png_structp png, png_infop info)
{
    png_bytep alpha = nullptr;
    int count = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alpha, &count, &key) == 0)
        return false;
    const int colourType = png_get_color_type(png, info);
    if ((colourType & PNG_COLOR_MASK_ALPHA) != 0)
        return false;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int entries = 0;
        return png_get_PLTE(png, info, &palette, &entries) != 0 && count >= 1 && count <= entries;
    }
    if (key == nullptr)
        return false;
    const unsigned most = (1u << png_get_bit_depth(png, info)) - 1;
    if (colourType == PNG_COLOR_TYPE_GRAY)
        return key->gray <= most;
    return key->red <= most && key->green <= most && key->blue <= most;
}

// A palette's colours to RGBA, with the alpha its tRNS chunk gives (255 beyond it). False
// when an index lies beyond the palette, where SFML's loader reads what its table happens to
// hold.
bool expandPalette(png_structp png, png_infop info, const std::vector<png_byte>& indices,
                   std::uint8_t* pixels)
{
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) == 0 || entries < 1)
        return false;
    png_bytep alpha = nullptr;
    int alphas = 0;
    png_color_16p key = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS) == 0 || png_get_tRNS(png, info, &alpha, &alphas, &key) == 0)
        alphas = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const int index = indices[i];
        if (index >= entries)
            return false;
        pixels[i * 4] = palette[index].red;
        pixels[i * 4 + 1] = palette[index].green;
        pixels[i * 4 + 2] = palette[index].blue;
        pixels[i * 4 + 3] = index < alphas ? alpha[index] : 255;
    }
    return true;
}

// The longest ancillary chunk that libpng is let read: 8 MiB.
constexpr png_alloc_size_t mostAncillaryChunk = png_alloc_size_t{8} << 20;

// libpng reports an error by a longjmp back to the setjmp here: nothing between the two may
// need a destructor, so the store owns the pixels and the caller the rows and the indices.
// `png` and `info` are not changed after the setjmp.
bool readImage(std::FILE* file, const PixelStore& store, std::vector<png_bytep>& rows,
               std::vector<png_byte>& indices, const std::atomic<bool>* stop)
{
    Reading reading;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, longestPngSide, longestPngSide);
    // libpng allocates room for an ancillary chunk as its length field claims before reading
    // it, and a length beyond its limit is only a "benign" error, which it goes on from: a file
    // of a hundred bytes could have it ask for 2 GB. As errors, they refuse the file at once,
    // as a warning would at the end; SFML's loader, which skips such chunks, reads it then.
    png_set_chunk_malloc_max(png, mostAncillaryChunk);
    png_set_benign_errors(png, 0);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    if (reading.warned || width == 0 || height == 0 || width > longestPngSide || height > longestPngSide ||
        (transparency && !transparencyInRange(png, info))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    // A palette's indices one to a byte, looked up here once read. The rest to 8-bit RGBA:
    // low bit depths expanded, tRNS to alpha, the high byte of 16-bit samples, grey to RGB,
    // and an opaque alpha where the file has none.
    if (palette) {
        png_set_packing(png);
    } else {
        if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (transparency)
            png_set_tRNS_to_alpha(png);
        if (depth == 16)
            png_set_strip_16(png);
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
            png_set_gray_to_rgb(png);
        if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency)
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t channels = palette ? 1 : 4;
    if (png_get_bit_depth(png, info) != 8 || png_get_channels(png, info) != channels ||
        png_get_rowbytes(png, info) != std::size_t{width} * channels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    std::uint8_t* pixels = nullptr;
    try {
        pixels = store(width, height, std::size_t{width} * height * 4);
        if (palette)
            indices.resize(std::size_t{width} * height);
    } catch (...) {
        // Out of memory: refused, as any other fault.
        pixels = nullptr;
    }
    if (pixels == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    std::uint8_t* const first = palette ? indices.data() : pixels;
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = first + std::size_t{y} * width * channels;
    // Row by row, pass by pass (each pass fills in its own pixels of every row), so that a
    // stop is seen within a row's time.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                png_destroy_read_struct(&png, &info, nullptr);
                return false;
            }
            png_read_row(png, rows[y], nullptr);
        }
    // To the end chunk, checksums included: a file cut short or broken after its pixels is
    // refused, as SFML's loader refuses it.
    png_read_end(png, nullptr);
    const bool clean = !reading.warned && (!palette || expandPalette(png, info, indices, pixels));
    png_destroy_read_struct(&png, &info, nullptr);
    return clean;
}

#ifdef MORBEKU_LIBDEFLATE
// The common kind of file read without libpng: 8-bit RGB or RGBA, not interlaced, whose chunks
// are IHDR, then IDAT chunks one after the other, other ancillary chunks (tRNS excepted) and
// IEND, every checksum right, and whose image data is one zlib stream of exactly the rows.
// Those pixels are the file's own samples (an opaque alpha added to RGB), the same whoever
// reads them. libdeflate inflates them at three times zlib's speed. Anything else is left to
// libpng: `refused`.
enum class Plain { decoded, refused, failed };

std::uint32_t bigEndian(const std::uint8_t* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

#ifdef __SSE2__
// The Paeth filter undone a pixel at a time, its four bytes side by side in 16-bit lanes: the
// same choice as byte by byte (a when its distance is the least, then b, then c).
void paethRgba(const std::uint8_t* line, const std::uint8_t* above, std::uint8_t* out, std::size_t bytes)
{
    const __m128i zero = _mm_setzero_si128();
    const auto load = [zero](const std::uint8_t* at) {
        std::int32_t word;
        std::memcpy(&word, at, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
    };
    const auto absolute = [](__m128i v) {
        const __m128i negative = _mm_srai_epi16(v, 15);
        return _mm_sub_epi16(_mm_xor_si128(v, negative), negative);
    };
    __m128i a = load(out);
    __m128i c = load(above);
    for (std::size_t i = 4; i < bytes; i += 4) {
        const __m128i b = load(above + i);
        const __m128i pa = absolute(_mm_sub_epi16(b, c));
        const __m128i pb = absolute(_mm_sub_epi16(a, c));
        const __m128i pc = absolute(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
        // a where pa <= pb and pa <= pc; otherwise b where pb <= pc; otherwise c.
        const __m128i takeA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                               _mm_set1_epi16(-1));
        const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        const __m128i predicted = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
        const __m128i value = _mm_and_si128(_mm_add_epi16(load(line + i), predicted), _mm_set1_epi16(0xff));
        const std::int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(value, zero));
        std::memcpy(out + i, &word, 4);
        a = value;
        c = b;
    }
}
#endif

// One filtered row back to its samples: `line` (the filter byte before it), the row above
// (`above`, zeros for the first), `bpp` bytes a pixel. `out` may lie before `line` in the same
// buffer: each byte is written after the byte of `line` at its place has been read.
void unfilterRow(std::uint8_t filter, const std::uint8_t* line, const std::uint8_t* above, std::uint8_t* out,
                 std::size_t bytes, std::size_t bpp)
{
    switch (filter) {
    case 0: std::memmove(out, line, bytes); break;
    case 1:
        std::memmove(out, line, bpp);
        for (std::size_t i = bpp; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(line[i] + out[i - bpp]);
        break;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(line[i] + above[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = static_cast<std::uint8_t>(line[i] + (above[i] >> 1));
        for (std::size_t i = bpp; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(line[i] + ((out[i - bpp] + above[i]) >> 1));
        break;
    default:
        for (std::size_t i = 0; i < bpp; ++i)
            out[i] = static_cast<std::uint8_t>(line[i] + above[i]);
#ifdef __SSE2__
        if (bpp == 4) {
            paethRgba(line, above, out, bytes);
            break;
        }
#endif
        for (std::size_t i = bpp; i < bytes; ++i) {
            const int a = out[i - bpp];
            const int b = above[i];
            const int c = above[i - bpp];
            const int pa = std::abs(b - c);
            const int pb = std::abs(a - c);
            const int pc = std::abs(a + b - 2 * c);
            const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            out[i] = static_cast<std::uint8_t>(line[i] + predicted);
        }
        break;
    }
}

// The largest image read this way: its inflating cannot be stopped part way.
constexpr std::size_t mostPlainBytes = std::size_t{64} << 20;

// The whole file from its start.
bool readWhole(std::FILE* file, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    // A regular file is read in one piece, into storage of its size.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0)
            bytes.reserve(static_cast<std::size_t>(size));
    }
    std::rewind(file);
    unsigned char block[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    return std::ferror(file) == 0;
}

// `file` begins with the PNG signature.
Plain decodePlain(const std::vector<std::uint8_t>& file, const PixelStore& store,
                  const std::atomic<bool>* stop)
{
    std::size_t at = 8;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t channels = 0;
    std::vector<std::uint8_t> stream;
    stream.reserve(file.size());
    bool ended = false;
    bool idatSeen = false;
    bool idatOver = false;
    for (bool first = true; !ended; first = false) {
        if (file.size() - at < 12)
            return Plain::refused;
        const std::uint32_t length = bigEndian(&file[at]);
        const std::uint8_t* type = &file[at + 4];
        if (length > 0x7fffffffu || file.size() - at - 12 < length)
            return Plain::refused;
        const std::uint8_t* data = type + 4;
        const std::uint32_t sum = static_cast<std::uint32_t>(crc32(0, type, length + 4));
        if (sum != bigEndian(data + length))
            return Plain::refused;
        const bool ancillary = (type[0] & 0x20) != 0;
        if (first != (std::memcmp(type, "IHDR", 4) == 0))
            return Plain::refused;
        if (first) {
            if (length != 13)
                return Plain::refused;
            width = bigEndian(data);
            height = bigEndian(data + 4);
            const std::uint8_t depth = data[8];
            const std::uint8_t colourType = data[9];
            channels = colourType == 6 ? 4 : (colourType == 2 ? 3 : 0);
            if (width == 0 || height == 0 || width > longestPngSide || height > longestPngSide ||
                depth != 8 || channels == 0 || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return Plain::refused;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            if (idatOver)
                return Plain::refused;
            idatSeen = true;
            stream.insert(stream.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if (!ancillary || std::memcmp(type, "tRNS", 4) == 0) {
            return Plain::refused;
        } else if (idatSeen) {
            idatOver = true;
        }
        at += std::size_t{length} + 12;
    }
    const std::size_t rowBytes = std::size_t{width} * channels;
    const std::size_t rawBytes = (rowBytes + 1) * height;
    if (!idatSeen || rawBytes > mostPlainBytes)
        return Plain::refused;

    // RGBA is inflated into the store itself and unfiltered in place: row y's samples move
    // y + 1 bytes back, over bytes already read, and the rows above are done by then. RGB
    // widens to RGBA, so it is inflated apart.
    const std::size_t pictureBytes = std::size_t{width} * height * 4;
    std::uint8_t* pixels = nullptr;
    std::unique_ptr<std::uint8_t[]> apart;
    try {
        pixels = store(width, height, channels == 4 ? rawBytes : pictureBytes);
        if (channels == 3)
            apart.reset(new std::uint8_t[rawBytes]);
    } catch (...) {
        return Plain::refused;
    }
    if (pixels == nullptr)
        return Plain::failed;
    std::uint8_t* const raw = channels == 4 ? pixels : apart.get();
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (inflater == nullptr)
        return Plain::refused;
    std::size_t read = 0;
    std::size_t written = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress_ex(inflater, stream.data(), stream.size(), raw, rawBytes, &read, &written);
    libdeflate_free_decompressor(inflater);
    // Data beyond the stream, or fewer rows than the picture has, are left to libpng to judge.
    if (result != LIBDEFLATE_SUCCESS || read != stream.size() || written != rawBytes)
        return Plain::refused;
    for (std::size_t y = 0; y < height; ++y)
        if (raw[y * (rowBytes + 1)] > 4)
            return Plain::refused;

    const std::vector<std::uint8_t> zeros(rowBytes, 0);
    std::vector<std::uint8_t> rows;
    if (channels == 3)
        rows.resize(rowBytes * 2);
    const std::uint8_t* above = zeros.data();
    for (std::size_t y = 0; y < height; ++y) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return Plain::failed;
        const std::uint8_t* line = raw + y * (rowBytes + 1);
        std::uint8_t* out = channels == 4 ? pixels + y * rowBytes : &rows[(y % 2) * rowBytes];
        unfilterRow(line[0], line + 1, above, out, rowBytes, channels);
        if (channels == 3) {
            std::uint8_t* rgba = pixels + y * std::size_t{width} * 4;
            for (std::size_t x = 0; x < width; ++x) {
                rgba[x * 4] = out[x * 3];
                rgba[x * 4 + 1] = out[x * 3 + 1];
                rgba[x * 4 + 2] = out[x * 3 + 2];
                rgba[x * 4 + 3] = 255;
            }
        }
        above = out;
    }
    return Plain::decoded;
}
#endif

} // namespace

bool decodePng(const std::string& path, const PixelStore& store, const std::atomic<bool>* stop)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    unsigned char signature[8];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0)
        return false;
#ifdef MORBEKU_LIBDEFLATE
    std::vector<std::uint8_t> whole;
    if (readWhole(file.get(), whole)) {
        const Plain plain = decodePlain(whole, store, stop);
        if (plain != Plain::refused)
            return plain == Plain::decoded;
    }
#endif
    std::rewind(file.get());
    std::vector<png_bytep> rows;
    std::vector<png_byte> indices;
    return readImage(file.get(), store, rows, indices, stop);
}

#ifdef MORBEKU_LIBDEFLATE
bool decodePlainPng(const std::string& path, const PixelStore& store)
{
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    std::vector<std::uint8_t> whole;
    if (!file || !readWhole(file.get(), whole) || whole.size() < 8 || png_sig_cmp(whole.data(), 0, 8) != 0)
        return false;
    return decodePlain(whole, store, nullptr) == Plain::decoded;
}
#endif
