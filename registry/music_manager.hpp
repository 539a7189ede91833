#pragma once

#include "state/music_entry.hpp"

#include <SFML/Audio/Music.hpp>
#include <nlohmann/json.hpp>

#include <string>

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
