#pragma once

// What the fuzz targets share: a private working folder, silenced diagnostics, and the
// bytes of one input written as a file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Makes a fresh temporary folder, enters it and sends the program's and SFML's lines
// nowhere (they would cost more time than the parsing they report on). Returns the folder.
std::string enterScratchFolder();

// SFML drops its shared GL context whenever the last texture goes, and the GL driver leaks a
// little on every context it makes. The show never drops its textures; the targets empty
// their tables after each input, so they hold one context active for the whole run instead.
void keepGraphicsContext();

// Writes the input as the file's whole text.
void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size);

} // namespace fuzz
