#pragma once

#include <cstddef>

// The show's icon as its window offers it to an X desktop, built into the program: the
// content generator draws it at build time and writes the source that defines these
// (build/icons/window_icon.cpp). Only the Linux build has them; on Windows the window takes
// the exe's icon resource.

// One size of the icon: size x size pixels, four bytes each (red, green, blue and a straight,
// not premultiplied, alpha), rows from the top.
struct IconPicture {
    unsigned size;
    const unsigned char* rgba;
};

// Smallest first.
extern const IconPicture windowIconPictures[];
extern const std::size_t windowIconPictureCount;
