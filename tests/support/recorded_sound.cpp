/*
 * Loads a sound file into memory as interleaved samples and finds the frames where sound begins
 * and ends.
 */
#include "support/recorded_sound.hpp"

#include <SFML/Audio/InputSoundFile.hpp>

namespace support {

bool readSound(const std::string& path, RecordedSound& sound)
{
    sf::InputSoundFile file;
    if (!file.openFromFile(path))
        return false;
    sound.rate = file.getSampleRate();
    sound.channels = file.getChannelCount();
    sound.samples.assign(std::size_t(file.getSampleCount()), 0);
    // Fewer samples may arrive than announced; the resize drops the unread zeros.
    const sf::Uint64 got = file.read(sound.samples.data(), sound.samples.size());
    sound.samples.resize(std::size_t(got));
    return true;
}

long firstSound(const RecordedSound& sound)
{
    for (std::size_t i = 0; i < sound.samples.size(); ++i)
        if (sound.samples[i] != 0)
            return long(i / sound.channels);
    return -1;
}

long lastSound(const RecordedSound& sound)
{
    // Runs one above the index, since an unsigned index cannot pass below zero.
    for (std::size_t i = sound.samples.size(); i > 0; --i)
        if (sound.samples[i - 1] != 0)
            return long((i - 1) / sound.channels);
    return -1;
}

} // namespace support
