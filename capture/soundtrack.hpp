#pragma once

// The capture's soundtrack: the song as the show's music player plays it, rendered from the
// sound file into a WAV file instead of to a device.

#include "state/music_entry.hpp"

#include <cstdint>
#include <string>

// The whole milliseconds the music player hands the audio library for a time in
// milliseconds: cut towards zero, and clamped to what the library's 32-bit milliseconds hold
// (any double, however large, or NaN as 0).
std::int32_t playerMilliseconds(double milliseconds);

// Where a looping piece starts again, in frames of the file (one sample per channel): the
// entry's loopTo as the player takes it (playerMilliseconds), turned into a sample as the
// audio library does, or 0 where the library refuses the loop point (before the start, or at
// or beyond the end of the piece).
std::uint64_t loopStartFrame(double loopToMs, unsigned sampleRate, unsigned channelCount,
                             std::uint64_t frameCount);

// The file frame that sounds at stream position `position` (frames since the piece started)
// of a piece of `frameCount` frames that loops back to `loopStart` each time it ends.
std::uint64_t loopedFrame(std::uint64_t position, std::uint64_t loopStart, std::uint64_t frameCount);

// Writes the soundtrack of the video frames [firstVideoFrame, endVideoFrame) at 60 frames per
// second, the song having started on video frame songStartFrame (silence before it), to a
// 16-bit WAV file. Without an entry, or when the song cannot be read, the track is silent
// (with a line). False, with a line, when the WAV cannot be written.
bool writeSoundtrack(const MusicEntry* entry, std::int64_t songStartFrame, std::int64_t firstVideoFrame,
                     std::int64_t endVideoFrame, const std::string& wavPath);
