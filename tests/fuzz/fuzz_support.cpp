#include "fuzz_support.hpp"

#include <SFML/System/Err.hpp>
#include <SFML/Window/Context.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>

namespace fuzz {

namespace {

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

NullBuffer nullBuffer;
std::string scratchFolder;

void removeScratchFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder, ignored);
}

} // namespace

std::string enterScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morbeku-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("morbeku fuzz: scratch folder");
        std::abort();
    }
    scratchFolder = pattern;
    std::atexit(removeScratchFolder);
    // MORBEKU_FUZZ_VERBOSE keeps the lines, to look at what one input does.
    if (std::getenv("MORBEKU_FUZZ_VERBOSE") == nullptr) {
        std::cerr.rdbuf(&nullBuffer);
        sf::err().rdbuf(&nullBuffer);
    }
    return pattern;
}

void keepGraphicsContext()
{
    static sf::Context* const context = new sf::Context;
    context->setActive(true);
}

void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror("morbeku fuzz: input file");
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, file) != size) {
        std::perror("morbeku fuzz: input file");
        std::abort();
    }
    std::fclose(file);
}

} // namespace fuzz
