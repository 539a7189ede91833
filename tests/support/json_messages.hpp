#pragma once

#include <string>

namespace support {

// The JSON library's own message for a text it cannot parse (a syntax error, a number too
// large), read from a stream as the show reads its files, worded as the installed version
// words it (3.11.2 and 3.11.3 word an empty input differently); empty where the text parses. Tests that
// expect the library's line after the show's own take it from here for such texts.
std::string jsonParseMessage(const std::string& text);

// The expected lines with each "<library>" replaced by jsonParseMessage(text), or by a note
// that cannot match the show's output where the library parses the text.
std::string withJsonParseMessage(std::string expected, const std::string& text);

} // namespace support
