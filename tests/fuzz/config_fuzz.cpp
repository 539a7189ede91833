// The settings reader on any bytes as config.json.

#include "fuzz_support.hpp"

#include "app/config.hpp"
#include "state/show_state.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each input is a fresh start: the flags at their start values.
    fullscreenFlag = false;
    vsyncFlag = true;
    fuzz::writeInput("config.json", data, size);
    loadConfig();
    return 0;
}
