#pragma once

#include <SFML/Audio/Music.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// The settings of one piece of music, read from assets/music.json. The file is only opened
// when the piece is played.
struct MusicEntry {
    std::string file;
    std::int32_t volume = 100;
    double loopTo = 0.0;       // milliseconds
    double loopLength = -1.0;  // milliseconds; -1 reaches to the end of the piece
};

namespace MusicManager {

bool loadFile(const std::string& path);
bool loadList(nlohmann::json document);
bool exists(const std::string& key);
// The entry under the key, or nullptr; prints nothing.
const MusicEntry* find(const std::string& key);
// Plays the piece on the one music player.
void play(const std::string& key, bool loop, double startOffset);
// How many times play() has been called in this process, whatever became of the call.
unsigned playCalls();
sf::Music& player();

} // namespace MusicManager
