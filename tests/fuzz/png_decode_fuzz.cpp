// The texture registry's PNG decoder on any bytes: its reader of the common files and libpng's
// way, as the read-ahead calls them. Half the inputs (those of even length) first get every
// chunk's CRC put right, so that the checks past the CRC are reached as often as the CRC's own.

#include "fuzz_support.hpp"

#include "registry/png_decode.hpp"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

void rightEveryChecksum(std::vector<std::uint8_t>& bytes)
{
    std::size_t at = 8;
    while (bytes.size() >= 12 && at <= bytes.size() - 12) {
        const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                     std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12)
            return;
        const auto sum = static_cast<std::uint32_t>(crc32(0, &bytes[at + 4], length + 4));
        for (int i = 0; i < 4; ++i)
            bytes[at + 8 + length + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
        at += std::size_t{length} + 12;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    if (size % 2 == 0)
        rightEveryChecksum(bytes);
    fuzz::writeInput("input.png", bytes.data(), bytes.size());
    // Room as the read-ahead gives it, within the fuzzer's memory limit.
    std::unique_ptr<std::uint8_t[]> pixels;
    const PixelStore store = [&pixels](unsigned width, unsigned height, std::size_t bytes) -> std::uint8_t* {
        if (std::size_t{width} * height > (std::size_t{1} << 22))
            return nullptr;
        pixels.reset(new std::uint8_t[bytes]);
        return pixels.get();
    };
    decodePlainPng("input.png", store);
    decodePng("input.png", store);
    return 0;
}
