#pragma once

#include <string>

// The demo song: 120 beats a minute in 4/4, so a bar is exactly two seconds. Four bars of
// opening, then sixteen bars that loop: the loop starts at 8000 ms, the "loopTo" of
// assets/music.json, and the song ends after 40 s.
constexpr int songSampleRate = 44100;
constexpr int songOpeningBars = 4;
constexpr int songLoopBars = 16;

// Synthesizes the song and writes it as Ogg Vorbis, 44.1 kHz stereo.
bool writeSong(const std::string& file);
