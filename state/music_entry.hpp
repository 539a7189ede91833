#pragma once

#include <cstdint>
#include <string>

// The settings of one piece of music, read from assets/music.json. The file is only opened
// when the piece is played.
struct MusicEntry {
    std::string file;
    std::int32_t volume = 100;
    double loopTo = 0.0;      // milliseconds
    double loopLength = -1.0; // milliseconds; -1 reaches to the end of the piece
};
