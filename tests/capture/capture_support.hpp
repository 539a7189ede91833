#pragma once

// What the capture tool's tests share: running a program with a changed environment,
// temporary folders, reading what ffprobe says, and comparing pictures and sound.

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Rect.hpp>

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace capture {

// Set by the build: the tool, and the show's working folder that the build fills.
extern const std::string toolPath;
extern const std::string showFolder;

// Names to set (a value) or to remove (no value) in a child's environment.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RunResult {
    bool exited = false;  // ended through exit(), with `status`
    int status = -1;
    int signal = 0;       // the signal that ended it, if one did
    bool timedOut = false;  // killed by us at its time limit
    double timeLimit = 0.0;
    std::string out;
    std::string err;
};

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return root; }
    std::string file(const std::string& name) const { return root + "/" + name; }
    // Every entry under the folder, hidden ones too, relative, sorted.
    std::vector<std::string> listing() const;

private:
    std::string root;
};

// A program started in the background, its output going to files in `logs`.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env,
          const TempFolder& logs);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return id; }
    // Waits for the end; on time-out the child is killed and the result says so (signal 9).
    RunResult wait(double timeoutSeconds);

private:
    pid_t id = -1;
    std::string outPath;
    std::string errPath;
};

// Runs a program to its end. The default limit is a safety net for short runs, far above
// what they take on a slow machine.
RunResult run(const std::vector<std::string>& argv, const std::string& cwd, const EnvChanges& env = {},
              double timeoutSeconds = 280.0);
// Runs the capture tool in the show's folder (or `cwd`).
RunResult runTool(const std::vector<std::string>& args, const EnvChanges& env = {},
                  const std::string& cwd = showFolder, double timeoutSeconds = 280.0);
// How a run ended, for a failure message: its status, or the signal that killed it and
// whether that was us at its time limit, then its standard error.
std::string describe(const RunResult& result);

// Processes whose command line holds `marker` (e.g. a temporary folder's path), as
// "pid: command line" lines.
std::vector<std::string> processesNaming(const std::string& marker);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text, bool executable = false);
bool exists(const std::string& path);

// ffprobe's key=value lines for one stream ("v:0", "a:0") of a file; empty when there is none.
std::map<std::string, std::string> probeStream(const std::string& file, const std::string& stream);
// The container's duration in seconds, or -1.
double probeDuration(const std::string& file);
// One decoded video frame (0-based) as an image, empty on failure.
sf::Image videoFrame(const std::string& file, int frame, const TempFolder& scratch);

// The video's last frame, empty on failure.
sf::Image lastVideoFrame(const std::string& file, const TempFolder& scratch);

// Mean absolute difference per channel (RGB) over the area, 0..255; -1 when sizes differ.
double meanDifference(const sf::Image& a, const sf::Image& b, const sf::IntRect& area);
// Peak signal-to-noise ratio in dB of b against a over all pixels (RGB); -1 when sizes differ,
// 99 when they are the same.
double psnr(const sf::Image& a, const sf::Image& b);
// Mean brightness (RGB average) over the area.
double meanLevel(const sf::Image& image, const sf::IntRect& area);

struct Sound {
    unsigned rate = 0;
    unsigned channels = 0;
    std::vector<short> samples;  // interleaved
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};
bool readSound(const std::string& path, Sound& sound);
// The video's audio track decoded to 16-bit PCM at its own rate.
bool decodeAudio(const std::string& video, const TempFolder& scratch, Sound& sound);

// The show's song as assets/music.json lists it.
struct Song {
    Sound sound;
    double volume = 100.0;
    double loopToMs = 0.0;
};
bool readSong(Song& song);
// The left channel of the song as the show plays it, `count` frames from stream frame `start`:
// to its end, then from its loop point again and again, at the entry's volume.
std::vector<double> playedSong(const Song& song, long long start, std::size_t count);

// The lag (in frames, within ±maxLag) at which `expected` best matches the left channel of
// `got`, and the remaining error relative to the expected signal's energy.
struct Alignment {
    long lag = 0;
    double relativeError = 1.0;
};
Alignment align(const Sound& got, const std::vector<double>& expected, long maxLag);

} // namespace capture
