#pragma once

// A sound read whole from a file: the show's recorded output, its song, a video's decoded
// soundtrack. 16-bit samples, interleaved.

#include <cstddef>
#include <string>
#include <vector>

namespace support {

struct RecordedSound {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<short> samples; // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads a sound file whole with SFML; false when it cannot be opened.
bool readSound(const std::string& path, RecordedSound& sound);

// The first and the last frame with any sample away from zero, or -1 for a silent sound. The
// show's recorded output is exact silence while nothing plays, since its device has no dither.
long firstSound(const RecordedSound& sound);
long lastSound(const RecordedSound& sound);

} // namespace support
