// The music list on any bytes. Reading the list opens no sound file.

#include "fuzz_support.hpp"

#include "registry/music_manager.hpp"
#include "state/show_state.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeInput("music.json", data, size);
    MusicManager::loadFile("music.json");
    musicTable.entries.clear();
    return 0;
}
