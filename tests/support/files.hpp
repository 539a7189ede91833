#pragma once

// Whole files and the lines in them.

#include <string>
#include <string_view>
#include <vector>

namespace support {

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes the text as the file's whole content. Returns the path, so that a test can name the
// file where it writes it, or an empty string when the file could not be written.
std::string writeFile(const std::string& path, std::string_view text);
// Lets everyone run the file, as a script standing in for a program.
bool makeExecutable(const std::string& path);
bool exists(const std::string& path);

// Splits text into lines; a last line without a line end counts too.
std::vector<std::string> splitLines(const std::string& text);
// Each line with its line end.
std::string joinLines(const std::vector<std::string>& lines);
// The lines with every "<folder>" in them replaced by the folder: an expected line that names
// the folder a file was looked for in, which is a test's own.
std::vector<std::string> withFolder(std::vector<std::string> lines, const std::string& folder);

} // namespace support
