#include "registry/png_decode.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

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
        pixels = store(width, height);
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
    std::rewind(file.get());
    std::vector<png_bytep> rows;
    std::vector<png_byte> indices;
    return readImage(file.get(), store, rows, indices, stop);
}
