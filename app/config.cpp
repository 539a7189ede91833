#include "app/config.hpp"

#include "registry/list_loading.hpp"
#include "state/show_state.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iostream>

namespace {

// A key whose value is not a boolean is reported and leaves its flag alone; the other key
// is still read.
void readFlag(const nlohmann::json& settings, const char* key, bool& flag)
{
    if (!settings.is_object() || !settings.contains(key))
        return;
    try {
        flag = settings[key].get<bool>();
    } catch (const nlohmann::json::type_error& error) {
        std::cerr << "config.json: Wrong type for " << key << "." << std::endl;
        std::cerr << error.what() << std::endl;
    }
}

} // namespace

void loadConfig()
{
    nlohmann::json settings;
    std::ifstream file("config.json");
    // A folder opens like a file but fails on the first read, and that failure would escape
    // the JSON reader as an exception of the standard library: it is a file that cannot be read.
    if (!file.is_open() || (file.peek(), file.bad())) {
        std::cerr << "Config.json missing." << std::endl;
        std::cerr << "config.json: " << lookedForIn("config.json") << std::endl;
        return;
    }
    const bool utf16 = startsWithUtf16Mark(file);
    try {
        file >> settings;
    } catch (const nlohmann::json::exception& error) {
        std::cerr << "config.json: Error while parsing JSON." << std::endl;
        std::cerr << error.what() << std::endl;
        if (utf16)
            std::cerr << "config.json: The file is saved as UTF-16; it must be saved as UTF-8." << std::endl;
        return;
    }
    file.close();

    readFlag(settings, "fullscreen", fullscreenFlag);
    readFlag(settings, "vsync", vsyncFlag);
}

ShowFiles showFilesIn(const std::filesystem::path& folder)
{
    std::error_code error;
    ShowFiles files;
    files.config = std::filesystem::exists(folder / "config.json", error);
    files.assets = std::filesystem::is_directory(folder / "assets", error);
    return files;
}

bool takeProgramFolder(const ShowFiles& working, const ShowFiles& program)
{
    return !working.config && !working.assets && (program.config || program.assets);
}
