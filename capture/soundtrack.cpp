/*
 * Renders the song for a range of video frames from its sound file straight into a WAV. In order,
 * it chooses between song and silence, opens the output at the song's own rate and channel count,
 * turns the video range into stream positions, writes silence up to the song's start, then copies
 * the song in chunks, jumping back at its loop. Positions count frames from the song's start,
 * while SFML's reads, seeks and writes count the samples of all channels, hence the conversions by
 * channel count.
 */
#include "capture/soundtrack.hpp"

#include "app/show_driver.hpp"
#include "capture/song_loop.hpp"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Audio/OutputSoundFile.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

const unsigned silentRate = 44100;
const unsigned silentChannels = 2;
const std::size_t chunkFrames = 4096;

bool writeSilence(sf::OutputSoundFile& output, std::uint64_t frames, unsigned channels)
{
    const std::vector<sf::Int16> zeros(chunkFrames * channels, 0);
    while (frames > 0) {
        const std::uint64_t now = std::min<std::uint64_t>(frames, chunkFrames);
        output.write(zeros.data(), now * channels);
        frames -= now;
    }
    return true;
}

} // namespace

bool writeSoundtrack(const MusicEntry* entry, std::int64_t songStartFrame, std::int64_t firstVideoFrame,
                     std::int64_t endVideoFrame, const std::string& wavPath)
{
    sf::InputSoundFile input;
    bool haveSong = false;
    if (entry == nullptr)
        std::cerr << "morbeku-capture: the show has no music \"" << showSongKey << "\"; the video is silent."
                  << std::endl;
    else if (songStartFrame < 0)
        std::cerr << "morbeku-capture: the show did not start its music; the video is silent." << std::endl;
    else if (!input.openFromFile(entry->file))
        std::cerr << "morbeku-capture: cannot read " << entry->file << "; the video is silent." << std::endl;
    else if (input.getChannelCount() == 0 || input.getSampleCount() == 0)
        std::cerr << "morbeku-capture: " << entry->file << " holds no sound; the video is silent."
                  << std::endl;
    else
        haveSong = true;

    const unsigned rate = haveSong ? input.getSampleRate() : silentRate;
    const unsigned channels = haveSong ? input.getChannelCount() : silentChannels;
    sf::OutputSoundFile output;
    if (!output.openFromFile(wavPath, rate, channels)) {
        std::cerr << "morbeku-capture: cannot write the soundtrack " << wavPath << "." << std::endl;
        return false;
    }

    // Both ends are measured from the song's start instead of adding up lengths, so rounding does
    // not build up. At 44100 Hz a video frame is 735 file frames: if the song starts on video
    // frame 120, video frame 60 gives -44100.
    const std::int64_t start = streamPosition(firstVideoFrame, haveSong ? songStartFrame : 0, rate);
    const std::int64_t end = streamPosition(endVideoFrame, haveSong ? songStartFrame : 0, rate);
    if (!haveSong)
        return writeSilence(output, static_cast<std::uint64_t>(std::max<std::int64_t>(end - start, 0)),
                            channels);

    const std::uint64_t frameCount = input.getSampleCount() / channels;
    const std::uint64_t loopStart = loopStartFrame(entry->loopTo, rate, channels, frameCount);
    const float gain = playerGain(entry->volume);

    std::int64_t position = start;
    // Before the song started the show was silent.
    if (position < 0) {
        // If the range ends before the song starts, the silence stops at end and the loop below
        // does not run.
        const std::int64_t silent = std::min(end, std::int64_t{0}) - position;
        writeSilence(output, static_cast<std::uint64_t>(silent), channels);
        position += silent;
    }

    std::vector<sf::Int16> buffer(chunkFrames * channels);
    // loopedFrame stays below frameCount, so this starting value makes the first pass seek.
    std::uint64_t readFrame = frameCount; // where the file's read position stands
    while (position < end) {
        // With 1000 frames looping to 400, position 1500 is file frame 900, so at most 100 frames
        // are read; position 1600 is then frame 400 again.
        const std::uint64_t fileFrame =
            loopedFrame(static_cast<std::uint64_t>(position), loopStart, frameCount);
        // Read up to the end of the file, where the loop jumps back.
        const std::uint64_t wanted = std::min<std::uint64_t>(
            {chunkFrames, frameCount - fileFrame, static_cast<std::uint64_t>(end - position)});
        if (fileFrame != readFrame)
            input.seek(fileFrame * channels);
        // A read may give less than wanted: position moves on by what came, and the next pass asks
        // for the rest.
        const std::uint64_t got = input.read(buffer.data(), wanted * channels) / channels;
        readFrame = fileFrame + got;
        if (got == 0) {
            // A file shorter than it said: the rest of this pass is silent.
            writeSilence(output, wanted, channels);
            position += static_cast<std::int64_t>(wanted);
            continue;
        }
        // The gain lies between 0 and 1, so the product stays within 16 bits.
        for (std::uint64_t i = 0; i < got * channels; ++i)
            buffer[i] = static_cast<sf::Int16>(std::lround(buffer[i] * gain));
        output.write(buffer.data(), got * channels);
        position += static_cast<std::int64_t>(got);
    }
    return true;
}
