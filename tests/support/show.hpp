#pragma once

// What the tests know of the built show: its working folder as the build fills it, and the
// title of its window.

#include <string>

#ifndef MORBEKU_SHOW_FOLDER
#error "MORBEKU_SHOW_FOLDER must name the built show's working folder (the support library sets it)"
#endif

namespace support {

inline const std::string showFolder = MORBEKU_SHOW_FOLDER;
inline const std::string showTitle = "Zembrak - MORBEKU";

} // namespace support
