#pragma once

// Runs the built program the way a person does: in a working folder of its own, on a virtual
// X display of its own, with its sound written to a WAV file; and what the tests check of every
// such run.

#include "support/child_process.hpp"
#include "support/clock.hpp"
#include "support/environment.hpp"
#include "support/virtual_display.hpp"
#include "support/work_folder.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace support {

// Safety nets, not measurements: on an idle machine the window shows within a second of the
// start and the program ends within a second of being asked to. These limits only keep a hung
// program from holding up the run, so that no slow or busy machine reaches them; what the
// tests measure is counted in the show's own frames or its own sound.
constexpr double windowLimit = 180.0;
constexpr double exitLimit = 120.0;

// SFML writes a handful of lines when the sound device cannot be opened, at start, at the
// song's opening and at exit; a streaming thread that fails writes one on every buffer,
// thousands in a few seconds.
constexpr std::size_t floodLines = 64;

// How OpenAL Soft is set up for the program.
enum class SoundSetup { Wave, NoDevice };

// This process's environment for the program under test: DISPLAY and OpenAL Soft's settings
// (ALSOFT_*) are replaced by the test's own; no display name leaves DISPLAY unset.
Environment showEnvironment(const std::optional<std::string>& displayName, const std::string& alsoftConf);

class ShowRun {
public:
    ShowRun(const VirtualDisplay& display, const WorkFolder& folder, SoundSetup sound = SoundSetup::Wave,
            unsigned outputRate = 44100);
    ShowRun(const ShowRun&) = delete;
    ShowRun& operator=(const ShowRun&) = delete;

    bool start();
    // Seconds since start.
    double elapsed() const { return now() - process.startedAt(); }
    bool running() { return process.running(); }
    pid_t pid() const { return process.pid(); }
    // Waits for a viewable top-level window titled as the show's; 0 on time-out.
    XWindow waitForWindow(double timeoutSeconds);
    // Seconds from start to the first look that found the window viewable.
    double windowSeenAt() const { return seenAt; }
    // Waits for the process to end; on time-out it is killed and false returned.
    bool waitForExit(double timeoutSeconds) { return process.waitForExit(timeoutSeconds); }

    bool exitedNormally() const { return process.exitedNormally(); }
    int exitStatus() const { return process.exitStatus(); }
    int signalNumber() const { return process.signalNumber(); }
    std::string ending() const { return process.ending(); }
    // Seconds from start to the end of the process.
    double runSeconds() const { return process.runSeconds(); }

    std::string errorText() const { return process.errors(); }
    std::string outputText() const { return process.output(); }
    // The standard error lines that are the program's own (the libraries' lines left out).
    std::vector<std::string> ownErrorLines() const;
    std::string recordingPath() const;

private:
    const VirtualDisplay& display;
    const WorkFolder& folder;
    SoundSetup sound;
    unsigned outputRate;
    ChildProcess process;
    double seenAt = -1;
};

// True for a line that SFML or OpenAL writes, not the program.
bool isLibraryLine(const std::string& line);

// Starts the program with Escape held, so that it runs exactly one frame, and waits for it
// to end. The key stays held until the process has ended.
void runOneFrame(const VirtualDisplay& display, ShowRun& run, double timeout = windowLimit + exitLimit);

// Holds Escape until the program has ended (on a busy machine a slow frame can outlast a short
// press); false when it has not ended within the limit.
bool holdEscapeUntilExit(const VirtualDisplay& display, ShowRun& run, double limit = exitLimit);

// The process ended by itself with status 0.
void expectCleanExit(const ShowRun& run);

} // namespace support
