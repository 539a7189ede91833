#pragma once

// What the capture tool's tests share: running the tool and ffmpeg to their end, reading what
// ffprobe says, and comparing pictures and sound.

#include "support/child_process.hpp"
#include "support/environment.hpp"
#include "support/recorded_sound.hpp"
#include "support/show.hpp"
#include "support/temp_folder.hpp"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/Rect.hpp>

#include <map>
#include <string>
#include <vector>

namespace capture {

// Set by the build: the tool.
extern const std::string toolPath;

// What a program run to its end left: how it ended and what it wrote.
struct RunResult {
    bool exited = false; // ended through exit(), with `status`
    int status = -1;
    int signal = 0;          // the signal that ended it, if one did
    bool timedOut = false;   // killed by us at its time limit, or for making no progress
    double longestStall = 0; // the capture tool's longest wait for a later frame, in seconds
    std::string ending;      // support::ChildProcess::ending()
    std::string out;
    std::string err;
};

// A program to start in the folder, with this process's environment so changed, its standard
// output and error captured.
support::ChildSetup childSetup(const std::vector<std::string>& argv, const std::string& cwd,
                               const support::EnvChanges& env = {});
// Waits for the child's end, killing it at the limit, and gives what it left.
RunResult finish(support::ChildProcess& child, double timeoutSeconds);

// Runs a program to its end. The default limit is a safety net for short runs, far above
// what they take on a slow machine.
RunResult run(const std::vector<std::string>& argv, const std::string& cwd,
              const support::EnvChanges& env = {}, double timeoutSeconds = 280.0);
// The capture tool, started in the show's folder (or `cwd`), is waited for as long as it
// advances: it is killed only when its standard error has named no later frame for
// toolStallSeconds. It writes a progress line with the frame it has reached every 10 s of its
// work; its longest stretches without one are finding the show's end before the parts start
// and joining the parts at the end. So its time limit follows from its own progress, however
// long the video and however slow the machine.
constexpr double toolStallSeconds = 120.0;
RunResult runTool(const std::vector<std::string>& args, const support::EnvChanges& env = {},
                  const std::string& cwd = support::showFolder);
// How a run ended, for a failure message, then its standard error.
std::string describe(const RunResult& result);

// Processes whose command line holds `marker` (e.g. a temporary folder's path), as
// "pid: command line" lines; each one found is killed, so that a test that finds a left-over
// fails without leaving it running.
std::vector<std::string> processesNaming(const std::string& marker);

// ffprobe's key=value lines for one stream ("v:0", "a:0") of a file; empty when there is none.
std::map<std::string, std::string> probeStream(const std::string& file, const std::string& stream);
// The container's duration in seconds, or -1.
double probeDuration(const std::string& file);
// One decoded video frame (0-based) as an image, empty on failure.
sf::Image videoFrame(const std::string& file, int frame, const support::TempFolder& scratch);

// One decoded video frame (0-based) as a player shows it: the Y'CbCr samples as decoded,
// turned into RGB by the matrix and range that the stream's tags name (BT.709 and limited
// range where they name none, as players take HD video). Empty on failure.
sf::Image videoFrameAsPlayed(const std::string& file, int frame, const support::TempFolder& scratch);

// The video's last frame, empty on failure.
sf::Image lastVideoFrame(const std::string& file, const support::TempFolder& scratch);

// Mean absolute difference per channel (RGB) over the area, 0..255; -1 when sizes differ.
double meanDifference(const sf::Image& a, const sf::Image& b, const sf::IntRect& area);
// Peak signal-to-noise ratio in dB of b against a over all pixels (RGB); -1 when sizes differ,
// 99 when they are the same.
double psnr(const sf::Image& a, const sf::Image& b);
// Mean brightness (RGB average) over the area.
double meanLevel(const sf::Image& image, const sf::IntRect& area);
// Mean of each channel (R, G, B) over the area.
std::vector<double> meanColour(const sf::Image& image, const sf::IntRect& area);

// The video's audio track decoded to 16-bit PCM at its own rate.
bool decodeAudio(const std::string& video, const support::TempFolder& scratch, support::RecordedSound& sound);

// The show's song as assets/music.json lists it.
struct Song {
    support::RecordedSound sound;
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
Alignment align(const support::RecordedSound& got, const std::vector<double>& expected, long maxLag);

} // namespace capture
