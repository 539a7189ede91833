#pragma once

// The song as the show's music player plays it, in numbers: where its loop starts again, which
// sample of the file sounds at a moment of the show, and at what gain. The soundtrack
// (capture/soundtrack.hpp) renders it from these.

#include <cstdint>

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

// The stream position (in file frames at `sampleRate`) at which video frame `videoFrame`
// starts, the song having started on video frame `songStartFrame`; negative before it.
std::int64_t streamPosition(std::int64_t videoFrame, std::int64_t songStartFrame, unsigned sampleRate);

// The player's gain for an entry's volume: volume / 100, as far as the audio library takes it.
// It keeps gains to at most 1 and refuses negative ones, leaving a fresh player at 1.
float playerGain(std::int32_t volume);
