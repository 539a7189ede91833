#include "support/show_run.hpp"

#include "support/files.hpp"

#include <sstream>

namespace support {

Environment showEnvironment(const std::optional<std::string>& displayName, const std::string& alsoftConf)
{
    Environment environment = Environment::inherited();
    environment.remove("DISPLAY").removeStartingWith("ALSOFT_");
    if (displayName)
        environment.set("DISPLAY", *displayName);
    environment.set("ALSOFT_CONF", alsoftConf);
    return environment;
}

ShowRun::ShowRun(const VirtualDisplay& display, const WorkFolder& folder, SoundSetup sound,
                 unsigned outputRate)
    : display(display), folder(folder), sound(sound), outputRate(outputRate)
{}

std::string ShowRun::recordingPath() const { return folder.path() + "/out.wav"; }

bool ShowRun::start()
{
    if (!display.started() || !folder.ready())
        return false;

    // OpenAL Soft writes the mix to a WAV file in real time: 16-bit so that SFML reads it
    // back, no dither so that levels compare exactly. A wave backend without a file cannot
    // open, which leaves the program without an audio device.
    const std::string confPath = folder.path() + "/alsoft.conf";
    std::ostringstream conf;
    if (sound == SoundSetup::Wave)
        conf << "[general]\ndrivers = wave\nsample-type = int16\nchannels = stereo\nfrequency = "
             << outputRate << "\ndither = false\n[wave]\nfile = " << recordingPath() << "\n";
    else
        conf << "[general]\ndrivers = wave\n[wave]\nfile =\n";
    if (writeFile(confPath, conf.str()).empty())
        return false;

    ChildSetup setup;
    setup.argv = {MORBEKU_PROGRAM};
    setup.workingFolder = folder.showPath();
    setup.environment = showEnvironment(display.name(), confPath);
    setup.output = Stream::toFile(folder.path() + "/stdout.txt");
    setup.errors = Stream::toFile(folder.path() + "/stderr.txt");
    return process.start(setup);
}

XWindow ShowRun::waitForWindow(double timeoutSeconds)
{
    const XWindow window = display.waitForShowWindow(process, timeoutSeconds);
    if (window != 0)
        seenAt = elapsed();
    return window;
}

std::vector<std::string> ShowRun::ownErrorLines() const
{
    // Without an audio device SFML's sound source fails every OpenAL call it makes, when the
    // process-wide player is built and again when it is destroyed, and reports each in a block:
    // "An internal OpenAL call failed in <file>(<line>)." up to and including a blank line.
    // Such blocks are left out only for a run that has no device; with one they are faults.
    const std::vector<std::string> lines = splitLines(errorText());
    std::vector<std::string> own;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (sound == SoundSetup::NoDevice && lines[i].rfind("An internal OpenAL call failed in ", 0) == 0) {
            while (i < lines.size() && !lines[i].empty())
                ++i;
            continue;
        }
        if (!isLibraryLine(lines[i]))
            own.push_back(lines[i]);
    }
    return own;
}

bool isLibraryLine(const std::string& line)
{
    // SFML's and OpenAL Soft's own lines, as they read in SFML 2.5 and OpenAL Soft 1.19: the
    // vertical sync refusal under Xvfb, a sound device that cannot be opened, a full-screen
    // mode that the screen lacks, image and sound files that fail to open, and OpenAL Soft's
    // log prefix. Nothing of the program starts like these.
    static const char* const exact[] = {
        "Setting vertical sync not supported",
        "Failed to open the audio device", // the sound device of a run that has none
        // A full-screen window on a screen without a 1920x1080 mode: it takes the screen's size.
        "The requested video mode is not available, switching to a valid mode",
    };
    static const char* const prefixes[] = {
        "Failed to load image \"",      // sf::Image, with its "Reason: ..." on the same line
        "Failed to open sound file \"", // sf::InputSoundFile, with the cause in brackets
        "AL lib: ",                     // OpenAL Soft's log lines
    };
    for (const char* text : exact)
        if (line == text)
            return true;
    for (const char* prefix : prefixes)
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

void runOneFrame(const VirtualDisplay& display, ShowRun& run, double timeout)
{
    display.setEscape(true);
    ASSERT_TRUE(run.start());
    const bool ended = run.waitForExit(timeout);
    display.setEscape(false);
    ASSERT_TRUE(ended) << "the program did not end: " << run.ending();
}

bool holdEscapeUntilExit(const VirtualDisplay& display, ShowRun& run, double limit)
{
    display.setEscape(true);
    const bool ended = run.waitForExit(limit);
    display.setEscape(false);
    return ended;
}

void expectCleanExit(const ShowRun& run)
{
    EXPECT_TRUE(run.exitedNormally()) << run.ending();
    EXPECT_EQ(run.exitStatus(), 0) << run.ending();
}

} // namespace support
