#pragma once

// The texture list's images decoded ahead of their loading, on a few threads of their own, and
// the list itself read ahead while the program opens its window. Only the texture registry
// includes this.
//
// The threads print nothing. An image that a thread did not decode (not a PNG it takes on, a
// broken file, one it had not begun when its turn came) is decoded at its turn by SFML's
// loader, which reports what it reports; so the registry says and holds the same whichever way
// an image went.

#include "registry/list_loading.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace TexturePrefetch {

// An image decoded ahead: width * height 8-bit RGBA pixels, the top row first, at the start of
// storage that may hold a little more (the room the decoder asked for).
struct DecodedImage {
    unsigned width = 0;
    unsigned height = 0;
    std::unique_ptr<std::uint8_t[]> pixels;
};

// Starts reading the list at path, and then decoding the images it names, on a thread of its
// own. Only a regular file is read there: a FIFO or a device is read by the loading, on the
// calling thread, where a stop signal interrupts the wait for it as it always has. Does
// nothing when a list is being read ahead already or no thread can be had.
void readAhead(const std::string& path);

// The list at path as read ahead, waiting for its reading to end: false when none was started
// for this path (the caller then reads it itself), and a list is taken once. What escaped the
// reading (other than the JSON library's faults, which `read` holds) is thrown from here.
bool takeList(const std::string& path, ReadListFile& read);

// Starts decoding the images of the texture list `document` on a few threads (at most one per
// image, per core the process may use, and four), in the order the list is loaded in, unless
// they are being decoded already.
void decodeAhead(const nlohmann::json& document);

// The image of the list's entry `key` naming `file`, waiting for a decode under way; none when
// it was not decoded (then the caller decodes it). Entries before it that were not asked for
// are dropped, so the threads work only a few images ahead of the loading.
std::unique_ptr<DecodedImage> takeImage(const std::string& key, const std::string& file);

// Ends it all: decodes not begun are dropped, those under way stopped, and every thread is
// joined. The loading calls it at its end; it also runs as the program ends.
void finish();

} // namespace TexturePrefetch
