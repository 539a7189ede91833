/*
 * Obtains the JSON library's error text by parsing for real, then puts it into expected lines.
 */
#include "support/json_messages.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <sstream>

namespace support {

std::string jsonParseMessage(const std::string& text)
{
    std::istringstream stream(text);
    nlohmann::json document;
    try {
        // Parsing stops after the first complete value, so "{} x" raises nothing and gives an
        // empty message.
        stream >> document;
    } catch (const nlohmann::json::exception& error) {
        return error.what();
    }
    return std::string();
}

std::string withJsonParseMessage(std::string expected, const std::string& text)
{
    const std::string token = "<library>";
    std::string message = jsonParseMessage(text);
    if (message.empty())
        message = "(no message: the JSON library parses this text)";
    // Skipping the inserted message keeps a token quoted inside it from being replaced again.
    for (std::size_t at = expected.find(token); at != std::string::npos; at = expected.find(token, at)) {
        expected.replace(at, token.size(), message);
        at += message.size();
    }
    return expected;
}

} // namespace support
