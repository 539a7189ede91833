/*
 * Renders the sound under a range of video frames into a 16-bit WAV file, one chunk at a time. The
 * entry point decides whether the song is usable, then hands the opened input and that verdict to
 * a renderer, which turns video frames into stream positions, fixes the track's length from them
 * and writes silence, looped song or both through a checked WAV writer. An unusable song still
 * yields a full-length silent track; a failed write alone makes the result false. The writer must
 * be opened before samples go in, and committed after the last one.
 */
#include "capture/soundtrack.hpp"

#include "app/show_driver.hpp"
#include "capture/song_loop.hpp"
#include "capture/whole_file.hpp"

#include <SFML/Audio/InputSoundFile.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

const unsigned silentRate = 44100;
const unsigned silentChannels = 2;
// Bounds the memory of a pass: a stereo chunk is 8192 samples, 16 KB, whether song or silence.
const std::size_t chunkFrames = 4096;

// A 16-bit PCM WAV file whose length is known before its first sample, written whole or not
// at all (capture/whole_file.hpp): every write is checked, which sf::OutputSoundFile does not
// do (its WAV writer asserts instead).
class WavOut {
public:
    bool open(const std::string& path, unsigned rate, unsigned channels, std::uint64_t frames)
    {
        this->channels = channels;
        const std::uint64_t dataBytes = frames * channels * 2;
        // The product is taken in 64 bits, so a long track is caught here instead of wrapping. The
        // 36 are the header bytes that the RIFF size counts besides the samples; the sum must fit
        // its 32-bit field. At 44100 Hz stereo the limit is about 6 h 45 min.
        if (dataBytes > 0xFFFFFFFFull - 36) {
            why = "the soundtrack " + path + " is too long for a WAV file";
            return false;
        }
        std::string header = "RIFF";
        addWord(header, static_cast<std::uint32_t>(36 + dataBytes));
        header += "WAVEfmt ";
        addWord(header, 16);
        addHalf(header, 1); // PCM
        addHalf(header, static_cast<std::uint16_t>(channels));
        addWord(header, rate);
        // Bytes per second, then bytes per frame: 176400 and 4 for 44100 Hz stereo.
        addWord(header, rate * channels * 2);
        addHalf(header, static_cast<std::uint16_t>(channels * 2));
        addHalf(header, 16);
        header += "data";
        addWord(header, static_cast<std::uint32_t>(dataBytes));
        return keep(file.open(path) && file.write(header.data(), header.size()));
    }
    // Takes single samples, not frames. Bytes are split by hand so the low one comes first on any
    // machine: -2 is 0xFFFE and goes out as FE FF.
    bool write(const sf::Int16* samples, std::size_t count)
    {
        bytes.resize(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            const auto sample = static_cast<std::uint16_t>(samples[i]);
            bytes[2 * i] = static_cast<char>(sample & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(sample >> 8);
        }
        return keep(file.write(bytes.data(), bytes.size()));
    }
    // Uses the channel count that open stored. Zero frames write nothing and succeed.
    bool silence(std::uint64_t frames)
    {
        const std::vector<sf::Int16> zeros(chunkFrames * channels, 0);
        while (frames > 0) {
            const std::uint64_t now = std::min<std::uint64_t>(frames, chunkFrames);
            if (!write(zeros.data(), now * channels))
                return false;
            frames -= now;
        }
        return true;
    }
    bool commit() { return keep(file.commit()); }
    const std::string& error() const { return why; }

private:
    static void addWord(std::string& to, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            to += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    static void addHalf(std::string& to, std::uint16_t value)
    {
        to += static_cast<char>(value & 0xFF);
        to += static_cast<char>(value >> 8);
    }
    // Passes the result through and keeps the first failure's text, so a later one cannot hide the
    // cause.
    bool keep(bool ok)
    {
        if (!ok && why.empty())
            why = file.error();
        return ok;
    }

    WholeFile file;
    unsigned channels = 1;
    std::vector<char> bytes;
    std::string why;
};

bool renderSong(WavOut& output, const MusicEntry* entry, sf::InputSoundFile& input, bool haveSong,
                std::int64_t songStartFrame, std::int64_t firstVideoFrame, std::int64_t endVideoFrame,
                const std::string& wavPath)
{
    const unsigned rate = haveSong ? input.getSampleRate() : silentRate;
    const unsigned channels = haveSong ? input.getChannelCount() : silentChannels;
    const std::int64_t start = streamPosition(firstVideoFrame, haveSong ? songStartFrame : 0, rate);
    const std::int64_t end = streamPosition(endVideoFrame, haveSong ? songStartFrame : 0, rate);
    // The length is the difference of two stream positions, so without a song any common start
    // frame serves, and 0 does. Sixty video frames at 44100 Hz give 44100 frames.
    const std::uint64_t frames = static_cast<std::uint64_t>(std::max<std::int64_t>(end - start, 0));
    if (!output.open(wavPath, rate, channels, frames))
        return false;
    // Has to return before the entry is read below, since it may be null here.
    if (!haveSong)
        return output.silence(frames) && output.commit();

    const std::uint64_t frameCount = input.getSampleCount() / channels;
    const std::uint64_t loopStart = loopStartFrame(entry->loopTo, rate, channels, frameCount);
    const float gain = playerGain(entry->volume);

    std::int64_t position = start;
    // Before the song started the show was silent.
    if (position < 0) {
        // Stops at the end of the range when that comes before the song. From -1470 to 735 this is
        // 1470 silent frames; from -1470 to -735 it is 735, and the loop below does not run.
        const std::int64_t silent = std::min(end, std::int64_t{0}) - position;
        if (!output.silence(static_cast<std::uint64_t>(silent)))
            return false;
        position += silent;
    }

    std::vector<sf::Int16> buffer(chunkFrames * channels);
    // No playable frame has this number, so the first pass always seeks, even to frame 0.
    std::uint64_t readFrame = frameCount; // where the file's read position stands
    while (position < end) {
        const std::uint64_t fileFrame =
            loopedFrame(static_cast<std::uint64_t>(position), loopStart, frameCount);
        // Read up to the end of the file, where the loop jumps back.
        const std::uint64_t wanted = std::min<std::uint64_t>(
            {chunkFrames, frameCount - fileFrame, static_cast<std::uint64_t>(end - position)});
        if (fileFrame != readFrame)
            input.seek(fileFrame * channels);
        const std::uint64_t got = input.read(buffer.data(), wanted * channels) / channels;
        readFrame = fileFrame + got;
        if (got == 0) {
            // A file shorter than it said: the rest of this pass is silent.
            if (!output.silence(wanted))
                return false;
            position += static_cast<std::int64_t>(wanted);
            continue;
        }
        // The gain is at most 1, so the product stays within 16 bits. Halves round away from zero:
        // 3 at gain 0.5 becomes 2, -3 becomes -2.
        for (std::uint64_t i = 0; i < got * channels; ++i)
            buffer[i] = static_cast<sf::Int16>(std::lround(buffer[i] * gain));
        if (!output.write(buffer.data(), got * channels))
            return false;
        position += static_cast<std::int64_t>(got);
    }
    return output.commit();
}

} // namespace

bool writeSoundtrack(const MusicEntry* entry, std::int64_t songStartFrame, std::int64_t firstVideoFrame,
                     std::int64_t endVideoFrame, const std::string& wavPath)
{
    sf::InputSoundFile input;
    bool haveSong = false;
    // The order matters: the entry is checked before its file is used, and the file is opened
    // before its properties are asked. Zero channels are turned away because the renderer divides
    // by the channel count.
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

    WavOut output;
    if (renderSong(output, entry, input, haveSong, songStartFrame, firstVideoFrame, endVideoFrame, wavPath))
        return true;
    std::cerr << "morbeku-capture: the soundtrack failed: " << output.error() << "; nothing written"
              << std::endl;
    return false;
}
