#include "registry/music_manager.hpp"
#include "registry/list_loading.hpp"
#include "state/show_state.hpp"

#include <AL/alc.h>
#include <SFML/System/Err.hpp>
#include <SFML/System/Time.hpp>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

namespace MusicManager {

namespace {

void processEntry(const std::string& key, const nlohmann::json& entry)
{
    const std::int32_t volume = entry.contains("volume") ? readInt32(entry.at("volume"), "volume") : 100;
    const double loopTo = entry.contains("loopTo") ? entry.at("loopTo").get<double>() : 0.0;
    std::string file = entry.at("file").get<std::string>();

    // An entry that is stored again keeps its address, so a pointer from find() stays good.
    std::unique_ptr<MusicEntry>& slot = musicTable.entries[key];
    if (!slot)
        slot = std::make_unique<MusicEntry>();
    slot->file = std::move(file);
    slot->volume = volume;
    slot->loopTo = loopTo;
    slot->loopLength = -1.0;
}

const AssetListShape listShape = {
    "music",
    "file",
    "MusicManager: Unable to open file ",
    "MusicManager: Error while parsing JSON.",
    "MusicManager: Missing properties in musicfile.",
    "MusicManager: Missing FILE property for [",
    "MusicManager: Wrong property type for [",
    "MusicManager: Number out of range for [",
    processEntry,
};

// Milliseconds cut towards zero. Values beyond what sf::milliseconds takes are clamped,
// since converting them to an integer would be undefined.
sf::Time wholeMilliseconds(double milliseconds)
{
    const double low = static_cast<double>(std::numeric_limits<sf::Int32>::min());
    const double high = static_cast<double>(std::numeric_limits<sf::Int32>::max());
    const double cut = std::trunc(milliseconds);
    const double clamped = cut < low ? low : (cut > high ? high : cut);
    return sf::milliseconds(static_cast<sf::Int32>(clamped));
}

// Without an output device SFML's streaming thread spins and floods the error stream as soon
// as a music plays, so the show then goes on silently instead.
bool audioDeviceOpen()
{
    ALCcontext* context = alcGetCurrentContext();
    return context != nullptr && alcGetContextsDevice(context) != nullptr;
}

} // namespace

bool loadFile(const std::string& path) { return loadAssetFile(listShape, path); }

bool loadList(nlohmann::json document) { return loadAssetList(listShape, std::move(document)); }

bool exists(const std::string& key) { return musicTable.entries.find(key) != musicTable.entries.end(); }

const MusicEntry* find(const std::string& key)
{
    const auto found = musicTable.entries.find(key);
    return found != musicTable.entries.end() ? found->second.get() : nullptr;
}

void play(const std::string& key, bool loop, double startOffset)
{
    ++musicPlayCount;

    const MusicEntry* entry = find(key);
    if (entry == nullptr) {
        std::cerr << "MusicManager: Song with key " << key << " does not exist." << std::endl;
        return;
    }
    const bool device = audioDeviceOpen();
    if (!device)
        std::cerr << "MusicManager: No audio device; the show plays without sound." << std::endl;

    // The file is opened with or without a device, so that a missing song is still reported.
    // Without a device SFML says so again as the file is opened: the line above has said it.
    sf::Music& music = musicTable.player;
    std::stringstream opening;
    std::streambuf* const errors = device ? nullptr : sf::err().rdbuf(opening.rdbuf());
    const bool opened = music.openFromFile(entry->file);
    if (errors != nullptr) {
        sf::err().rdbuf(errors);
        for (std::string line; std::getline(opening, line);)
            if (line != "Failed to open the audio device")
                sf::err() << line << std::endl;
    }
    if (!opened) {
        std::cerr << "MusicManager: Unable to load music file " << entry->file << "." << std::endl;
        return;
    }
    if (!device)
        return;
    music.setVolume(static_cast<float>(entry->volume));
    music.setLoop(loop);
    music.setLoopPoints(
        sf::Music::TimeSpan(wholeMilliseconds(entry->loopTo), wholeMilliseconds(entry->loopLength)));
    if (startOffset > 0.0)
        music.setPlayingOffset(wholeMilliseconds(startOffset));
    music.play();
}

unsigned playCalls() { return musicPlayCount; }

sf::Music& player() { return musicTable.player; }

} // namespace MusicManager
