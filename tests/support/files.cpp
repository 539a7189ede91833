/*
 * Moves whole files to and from strings and converts text to lines and back. Failures come back as
 * an empty string or false.
 */
#include "support/files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace support {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string writeFile(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    // The close flushes what is still buffered, so the test of the stream below also sees a write
    // that fails only then.
    out.close();
    return out ? path : std::string();
}

bool makeExecutable(const std::string& path) { return chmod(path.c_str(), 0755) == 0; }

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", so joinLines restores the text only
    // when it ended with a line end.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::vector<std::string> withFolder(std::vector<std::string> lines, const std::string& folder)
{
    const std::string token = "<folder>";
    // Each search resumes behind the inserted folder, so a folder that itself contains the token
    // cannot loop forever.
    for (std::string& line : lines)
        for (std::size_t at = line.find(token); at != std::string::npos;
             at = line.find(token, at + folder.size()))
            line.replace(at, token.size(), folder);
    return lines;
}

} // namespace support
