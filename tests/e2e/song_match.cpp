/*
 * Compares recorded stereo sound with the song by sums of products over interleaved samples, where
 * frame n sits at indexes 2n and 2n + 1. findSong() gives the recording frame where the song
 * begins; adding a song offset to it gives the position that gainOf() and mismatch() take, and the
 * gain from the one feeds the other. Nothing is kept between calls.
 */
#include "song_match.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace e2e {

namespace {

// The bounds check that the functions below make before they index samples directly; it also turns
// down sound that is not stereo.
bool fits(const support::RecordedSound& r, std::size_t at, std::size_t frames)
{
    return r.channels == 2 && at + frames <= r.frames();
}

} // namespace

bool readShippedSong(const std::string& showFolder, support::RecordedSound& song, double& volume)
{
    nlohmann::json music;
    std::ifstream(showFolder + "/assets/music.json") >> music;
    const nlohmann::json entry = music.at("music").at("demo_song");
    volume = entry.value("volume", 100);
    return support::readSound(showFolder + "/" + entry.at("file").get<std::string>(), song);
}

long findSong(const support::RecordedSound& recording, const support::RecordedSound& song,
              std::size_t songFrom, std::size_t frames, long searchFrom, long searchTo)
{
    if (!fits(song, songFrom, frames) || recording.channels != 2)
        return -1;
    double songEnergy = 0;
    for (std::size_t i = songFrom * 2; i < (songFrom + frames) * 2; ++i)
        songEnergy += double(song.samples[i]) * song.samples[i];
    long best = -1;
    double bestScore = 0.5; // a normalised correlation below this is no match
    for (long start = std::max(0L, searchFrom); start <= searchTo; ++start) {
        // start stands for song frame 0, so the stretch lies songFrom later: start 1000 and
        // songFrom 500 compare from recording frame 1500.
        const std::size_t at = std::size_t(start) + songFrom;
        // Later starts reach even further past the end, so the search can stop.
        if (!fits(recording, at, frames))
            break;
        double dot = 0;
        double energy = 0;
        const short* r = &recording.samples[at * 2];
        const short* s = &song.samples[songFrom * 2];
        for (std::size_t i = 0; i < frames * 2; ++i) {
            dot += double(r[i]) * s[i];
            energy += double(r[i]) * r[i];
        }
        // Silence on either side would divide by zero below.
        if (energy <= 0 || songEnergy <= 0)
            continue;
        // Dividing by both energies makes the score independent of volume: a recording at exactly
        // half gain still scores 1.
        const double score = dot / std::sqrt(energy * songEnergy);
        if (score > bestScore) {
            bestScore = score;
            best = start;
        }
    }
    return best;
}

double gainOf(const support::RecordedSound& recording, std::size_t at, const support::RecordedSound& song,
              std::size_t from, std::size_t frames)
{
    if (!fits(recording, at, frames) || !fits(song, from, frames))
        return -1;
    double dot = 0;
    double energy = 0;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        const double s = song.samples[from * 2 + i];
        dot += recording.samples[at * 2 + i] * s;
        energy += s * s;
    }
    // Song samples of 1000 recorded as 500 give 0.5. A silent song stretch has no gain to find.
    return energy > 0 ? dot / energy : -1;
}

double mismatch(const support::RecordedSound& recording, std::size_t at, const support::RecordedSound& song,
                std::size_t from, std::size_t frames, double gain)
{
    if (!fits(recording, at, frames) || !fits(song, from, frames))
        return 1e9;
    double error = 0;
    double energy = 0;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        const double expected = gain * song.samples[from * 2 + i];
        const double difference = recording.samples[at * 2 + i] - expected;
        error += difference * difference;
        energy += expected * expected;
    }
    // A silent recording gives exactly 1, as the error then equals the expected signal; 900 where
    // 1000 is expected gives 0.1.
    return energy > 0 ? std::sqrt(error / energy) : 1e9;
}

double rms(const support::RecordedSound& recording, std::size_t at, std::size_t frames)
{
    // Here 0 can mean a stretch outside the recording as well as silence.
    if (!fits(recording, at, frames) || frames == 0)
        return 0;
    double sum = 0;
    for (std::size_t i = at * 2; i < (at + frames) * 2; ++i)
        sum += double(recording.samples[i]) * recording.samples[i];
    return std::sqrt(sum / (frames * 2));
}

} // namespace e2e
