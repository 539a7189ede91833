/*
 * Encodes RGBA pixels to a PNG in memory, and for a file hands over the bytes only once encoding
 * has succeeded. encodePng points at the caller's rows and encodeRows drives libpng over them.
 * Both libpng callbacks share one Sink: output is appended to the caller's vector, and an error
 * leaves its text there.
 */
#include "capture/png_encode.hpp"

#include "capture/whole_file.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

struct Sink {
    std::vector<std::uint8_t>* bytes;
    char message[256];
};

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->bytes->insert(sink->bytes->end(), data, data + length);
}

void noFlush(png_structp) {}

void onError(png_structp png, png_const_charp message)
{
    Sink* sink = static_cast<Sink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    // libpng does not allow an error handler to return; this lands at the setjmp in encodeRows.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng reports its errors by longjmp: nothing here may need a destructor between setjmp and
// the end, so the rows are set up by the caller.
bool encodeRows(png_bytep* rows, unsigned width, unsigned height, Sink& sink)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 at first and 1 after onError's jump, so later failures free both structs here
    // too.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, appendBytes, noFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool encodePng(const std::uint8_t* rgba, unsigned width, unsigned height, std::vector<std::uint8_t>& png,
               std::string& error)
{
    // appendBytes only adds at the end, so old contents would precede the PNG signature.
    png.clear();
    if (width == 0 || height == 0) {
        error = "a picture of no pixels";
        return false;
    }
    std::vector<png_bytep> rows(height);
    // Rows are packed without padding: at width 100, row 2 starts at byte 800. The size_t product
    // keeps large offsets from wrapping at 32 bits.
    for (unsigned y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(rgba + std::size_t{y} * width * 4);
    Sink sink{&png, ""};
    if (!encodeRows(rows.data(), width, height, sink)) {
        error = std::string("the PNG encoder failed: ") + (sink.message[0] ? sink.message : "out of memory");
        // A failure midway leaves the bytes already appended, so they are dropped.
        png.clear();
        return false;
    }
    return true;
}

bool writePng(const std::uint8_t* rgba, unsigned width, unsigned height, const std::string& path,
              std::string& error)
{
    std::vector<std::uint8_t> png;
    if (!encodePng(rgba, width, height, png, error)) {
        error = "cannot write " + path + ": " + error;
        return false;
    }
    return writeWholeFile(path, png.data(), png.size(), error);
}
