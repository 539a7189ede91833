#pragma once

#include "state/music_entry.hpp"

#include <SFML/Audio/Music.hpp>

#include <memory>
#include <string>
#include <unordered_map>

// The music registry's table and its one player, built and destroyed together: the player is
// built second and destroyed first. Entries are owned through unique_ptr so that a pointer
// from MusicManager::find() stays good when an entry is stored again.
struct MusicTable {
    std::unordered_map<std::string, std::unique_ptr<MusicEntry>> entries;
    sf::Music player;
};
