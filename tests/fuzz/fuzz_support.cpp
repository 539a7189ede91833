/*
 * Sets up the surroundings in which a fuzz target runs: a scratch folder as working directory,
 * quiet error streams, a lasting GL context and input files. A failure to set up the folder or
 * write an input aborts the run.
 */
#include "fuzz_support.hpp"

#include "support/files.hpp"
#include "support/temp_folder.hpp"

#include <SFML/System/Err.hpp>
#include <SFML/Window/Context.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string_view>

namespace fuzz {

namespace {

class NullBuffer : public std::streambuf {
protected:
    // Reports success, since an end-of-file result would put the stream into a failed state.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

NullBuffer nullBuffer;

} // namespace

std::string enterScratchFolder()
{
    // Removed at exit, with the rest of the program's static objects.
    static const support::TempFolder folder("fuzz");
    if (!folder.ready() || chdir(folder.path().c_str()) != 0) {
        std::perror("morbeku fuzz: scratch folder");
        std::abort();
    }
    // MORBEKU_FUZZ_VERBOSE keeps the lines, to look at what one input does.
    if (std::getenv("MORBEKU_FUZZ_VERBOSE") == nullptr) {
        std::cerr.rdbuf(&nullBuffer);
        sf::err().rdbuf(&nullBuffer);
    }
    return folder.path();
}

void keepGraphicsContext()
{
    // Never deleted, so the context lasts until the process ends; later calls only activate it
    // again.
    static sf::Context* const context = new sf::Context;
    context->setActive(true);
}

void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    if (support::writeFile(path, std::string_view(reinterpret_cast<const char*>(data), size)).empty()) {
        // perror() writes to C's stderr, which the swapped C++ stream buffers do not silence.
        std::perror("morbeku fuzz: input file");
        std::abort();
    }
}

} // namespace fuzz
