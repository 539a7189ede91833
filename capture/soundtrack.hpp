#pragma once

// The capture's soundtrack: the song as the show's music player plays it (capture/song_loop.hpp),
// rendered from the sound file into a WAV file instead of to a device.

#include "app/show_driver.hpp"

#include <cstdint>
#include <string>

// Writes the soundtrack of the video frames [firstVideoFrame, endVideoFrame) at 60 frames per
// second, the song having started on video frame songStartFrame (silence before it), to a
// 16-bit WAV file. Without an entry, or when the song cannot be read, the track is silent
// (with a line). False, with a line, when the WAV cannot be written.
bool writeSoundtrack(const MusicEntry* entry, std::int64_t songStartFrame, std::int64_t firstVideoFrame,
                     std::int64_t endVideoFrame, const std::string& wavPath);
