#pragma once

// Comparing the recorded output with the song it should hold: where the song starts in the
// recording, at what gain, and how closely a stretch of the recording follows a stretch of
// the song.

#include "support/recorded_sound.hpp"

#include <cstddef>
#include <string>

namespace e2e {

// The song that the music list of the show folder names "demo_song", decoded, and the volume
// the list gives it (100 where it gives none). False when the song cannot be read.
bool readShippedSong(const std::string& showFolder, support::RecordedSound& song, double& volume);

// The recording frame at which song frame 0 plays, found by correlating a stretch of the song
// (from songFrom, frames long) with the recording, for song starts from searchFrom to searchTo.
// -1 when nothing correlates.
long findSong(const support::RecordedSound& recording, const support::RecordedSound& song,
              std::size_t songFrom, std::size_t frames, long searchFrom, long searchTo);

// Least-squares gain g for recording[at + i] = g * song[from + i], over both channels.
double gainOf(const support::RecordedSound& recording, std::size_t at, const support::RecordedSound& song,
              std::size_t from, std::size_t frames);

// |recording - gain * song| / |gain * song| over the stretch; 1 or more means no likeness.
double mismatch(const support::RecordedSound& recording, std::size_t at, const support::RecordedSound& song,
                std::size_t from, std::size_t frames, double gain);

// Root mean square of the recording over the stretch, in sample units.
double rms(const support::RecordedSound& recording, std::size_t at, std::size_t frames);

} // namespace e2e
