// The Windows zip's show under wine, looked at with the tools that look at the Linux build: its
// full-screen picture against the capture tool's still, its recorded sound against the song,
// and its lines on the console of the cmd that started it. Each test unpacks the zip into a
// folder whose name has a space and plays morbeku.exe from there under wine, on a virtual
// display of its own, in a wine prefix that it makes once for its run. No test expects a frame
// rate: the picture is taken where the show's timeline holds it still, and found by looking.

#include "frame_watch.hpp"
#include "picture.hpp"
#include "song_match.hpp"

#include "support/child_process.hpp"
#include "support/clock.hpp"
#include "support/files.hpp"
#include "support/recorded_sound.hpp"
#include "support/show.hpp"
#include "support/show_run.hpp"
#include "support/temp_folder.hpp"
#include "support/virtual_display.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

#ifndef MORBEKU_WINDOWS_ZIP
#error "MORBEKU_WINDOWS_ZIP must name the zip that the build test makes"
#endif

namespace {

using namespace e2e;
using namespace support;

// The folder the zip holds, named with the project's version.
const std::string zipName = MORBEKU_ZIP_FOLDER;

// Safety nets for a hung tool only: unpacking, making a wine prefix and waiting for wine's
// server to end take seconds.
constexpr double toolLimit = 600.0;
// And for a program under wine, whose start brings up wine's own services first: seconds on an
// idle machine, but on two busy cores wine's server has been seen runnable and unscheduled for
// seconds at a time, and the window minutes late.
constexpr double wineLimit = 900.0;

// Every test here: a virtual display, the zip unpacked into a folder whose name has a space,
// and a wine prefix of the test's own, with wine's own lines left out.
class Windows : public ::testing::Test {
protected:
    // The test's display: 1920x1080 unless a test's fixture asks for another (a bigger screen,
    // one without OpenGL), with the work area that a desktop's panel would leave, as
    // "LEFT, TOP, WIDTH, HEIGHT" for the root's _NET_WORKAREA, where one is given.
    explicit Windows(const ServerSetup& setup = ServerSetup{}, std::string workArea = std::string())
        : display(setup), panelWorkArea(std::move(workArea))
    {}

    void SetUp() override
    {
        ASSERT_TRUE(display.ready()) << "no virtual display";
        ASSERT_TRUE(work.ready());
        ASSERT_TRUE(exists(MORBEKU_WINDOWS_ZIP))
            << "no " << MORBEKU_WINDOWS_ZIP << " (the build test makes it)";
        ASSERT_FALSE(writeFile(work.file("silent.conf"), "[general]\ndrivers = null\n").empty());
        ASSERT_TRUE(runTool({"mkdir", "-p", work.file("un packed")}, ""));
        ASSERT_TRUE(runTool({"unzip", "-q", MORBEKU_WINDOWS_ZIP}, work.file("un packed")));
        show = work.file("un packed/" + zipName);
        ASSERT_TRUE(exists(show + "/morbeku.exe"));
        // One wine session for the whole test: a server that stays until the test ends it, and
        // the prefix made in it before the show, so that wine's own services start once, with
        // wineboot, whose streams are discarded, and every program of the test joins them. On
        // two busy cores each start of those services has taken minutes.
        // wine reads the work area as its session starts.
        if (!panelWorkArea.empty()) {
            ASSERT_TRUE(runTool(
                {"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", panelWorkArea},
                ""));
            ASSERT_TRUE(runTool(
                {"xprop", "-root", "-f", "_NET_SUPPORTED", "32a", "-set", "_NET_SUPPORTED", "_NET_WORKAREA"},
                ""));
        }
        ASSERT_TRUE(runTool({"mkdir", "-p", work.file("prefix")}, ""));
        ASSERT_TRUE(runTool({"wineserver", "-p"}, ""));
        // Its services write where wineboot does: a file, shown should the test fail.
        ASSERT_TRUE(runTool({"wineboot", "--init"}, "", Stream::toFile(work.file("wine.log"))));
        ASSERT_TRUE(keepDesktop());
    }

    void TearDown() override
    {
        if (keeper) {
            writeFile(keeperFolder() + "/stop", "");
            if (!keeper->waitForExit(toolLimit))
                keeper->killNow();
        }
        // wine's server and its services stay until they are told to go; they end while the
        // display is still there.
        runTool({"wineserver", "-k"}, "", Stream::discarded());
        runTool({"wineserver", "-w"}, "", Stream::discarded());
        if (HasFailure())
            std::cout << "what wine's services wrote:\n"
                      << readFile(work.file("wine.log")) << "\nand its desktop:\n"
                      << readFile(work.file("desktop.log")) << std::endl;
    }

    // This process's environment with the display, wine's prefix and OpenAL Soft's settings
    // of the test. wine's own lines are left out, unless MORBEKU_WINEDEBUG names the channels
    // to look at (+seh: every exception and where it was raised).
    Environment wineEnvironment(const std::string& alsoftConf) const
    {
        Environment environment = showEnvironment(display.name(), alsoftConf);
        const char* channels = std::getenv("MORBEKU_WINEDEBUG");
        environment.set("WINEPREFIX", work.file("prefix"))
            .set("WINEDEBUG", channels != nullptr ? channels : "-all")
            .set("WINEDLLOVERRIDES", "mscoree,mshtml=");
        return environment;
    }

    std::string keeperFolder() const { return work.file("desktop keeper"); }

    // wine's desktop, brought up once and kept until the test ends, so that no program of the
    // test waits on its start (desktop_keeper.cpp says why). A keeper that got no window, the
    // desktop having come too late for it, is started again: the desktop that it started is
    // then there, or nearly.
    bool keepDesktop()
    {
        const std::string folder = keeperFolder();
        if (!runTool({"mkdir", "-p", folder}, ""))
            return false;
        int tries = 0;
        for (const double until = now() + wineLimit; now() < until;) {
            ChildSetup setup;
            setup.argv = {"wine", MORBEKU_DESKTOP_KEEPER};
            setup.workingFolder = folder;
            setup.environment = wineEnvironment(work.file("silent.conf"));
            setup.output = Stream::discarded();
            // And the desktop that it starts writes where it does.
            setup.errors = Stream::toFile(work.file("desktop.log"));
            keeper = std::make_unique<ChildProcess>();
            ++tries;
            if (!keeper->start(setup)) {
                ADD_FAILURE() << "the desktop keeper did not start";
                return false;
            }
            while (keeper->running() && !exists(folder + "/ready") && now() < until)
                sleepFor(0.05);
            if (exists(folder + "/ready"))
                return true;
            if (keeper->running())
                break;
            if (!keeper->exitedNormally() || keeper->exitStatus() != 2) {
                ADD_FAILURE() << "the desktop keeper: " << keeper->ending();
                return false;
            }
        }
        ADD_FAILURE() << "wine's desktop did not come up (" << tries << " tries)";
        return false;
    }

    // Runs a tool to its end; true when it ended with status 0.
    bool runTool(const std::vector<std::string>& argv, const std::string& folder,
                 const Stream& errors = Stream::captured())
    {
        return runTool(argv, folder, wineEnvironment(work.file("silent.conf")), errors);
    }

    bool runTool(const std::vector<std::string>& argv, const std::string& folder,
                 const Environment& environment, const Stream& errors = Stream::captured())
    {
        ChildSetup setup;
        setup.argv = argv;
        setup.workingFolder = folder;
        setup.environment = environment;
        setup.output = Stream::discarded();
        setup.errors = errors;
        ChildProcess tool;
        if (!tool.start(setup) || !tool.waitForExit(toolLimit) || !tool.exitedNormally() ||
            tool.exitStatus() != 0) {
            ADD_FAILURE() << argv[0] << ": " << tool.ending() << "\n" << tool.errors();
            return false;
        }
        return true;
    }

    // Starts morbeku.exe from the unpacked folder under wine (or in another working folder),
    // its streams to files.
    bool startShow(ChildProcess& process, const std::string& alsoftConf, const std::string& folder = "")
    {
        ChildSetup setup;
        setup.argv = {"wine", show + "/morbeku.exe"};
        setup.workingFolder = folder.empty() ? show : folder;
        setup.environment = wineEnvironment(alsoftConf);
        setup.output = Stream::toFile(work.file("stdout.txt"));
        setup.errors = Stream::toFile(work.file("stderr.txt"));
        return process.start(setup);
    }

    // Asks the show's window to close, as a window manager does for its close button, and
    // expects the show to end with status 0.
    void closeAndExpectCleanExit(ChildProcess& process, XWindow window)
    {
        display.sendCloseRequest(window);
        ASSERT_TRUE(process.waitForExit(wineLimit)) << process.ending();
        EXPECT_TRUE(process.exitedNormally() && process.exitStatus() == 0)
            << process.ending() << "\n"
            << readFile(work.file("stderr.txt"));
    }

    void writeConfig(const std::string& text)
    {
        ASSERT_FALSE(writeFile(show + "/config.json", text).empty());
    }

    // The two logos as the shipped lists give them, to tell which of them the screen shows.
    void loadLogos(LogoModel& logos)
    {
        sf::Image first;
        sf::Image second;
        std::string properties;
        ASSERT_TRUE(first.loadFromFile(shippedSpriteFile("tulvo", properties)));
        ASSERT_TRUE(second.loadFromFile(shippedSpriteFile("morbeku", properties)));
        ASSERT_TRUE(logos.load(first, second));
    }

    sf::Image screen() const { return display.screenshot(display.root(), sf::IntRect(0, 0, 1920, 1080)); }

    // The viewable windows besides the given one that a viewer would see, by title and size:
    // wine keeps a 1x1 window of its own off the screen's corner, which is left out.
    std::vector<std::string> otherWindows(XWindow except) const
    {
        std::vector<std::string> seen;
        for (const XWindow other : display.viewableWindows()) {
            const WindowFacts facts = display.facts(other);
            if (other != except && (facts.width > 1 || facts.height > 1))
                seen.push_back("\"" + facts.wmName + "\" " + std::to_string(facts.width) + "x" +
                               std::to_string(facts.height));
        }
        return seen;
    }

    // Opens the program (a path from the folder, .\name) as Explorer does for a double-click,
    // under wine.
    bool openLikeExplorer(ChildProcess& process, const std::string& folder, const std::string& program)
    {
        ChildSetup setup;
        setup.argv = {"wine", MORBEKU_OPEN_LIKE_EXPLORER, program};
        setup.workingFolder = folder;
        setup.environment = wineEnvironment(work.file("silent.conf"));
        return process.start(setup);
    }

    // Reads the next message box titled as the show's window (wine_probe.exe box), presses
    // its OK and gives its text, line ends aside; empty when none came.
    std::string readMessageBox(const std::string& label)
    {
        const std::string file = work.file("box " + label + ".txt");
        if (!runTool({"wine", MORBEKU_WINE_PROBE, "box", file, std::to_string(int(wineLimit))}, work.path()))
            return std::string();
        std::string text = readFile(file);
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }

    // The primary monitor's work area and the frame of the show's windowed style, as Windows
    // (wine) gives them: wine_probe.exe frame.
    bool workAreaAndFrame(sf::IntRect& area, int frame[4])
    {
        ChildSetup setup;
        setup.argv = {"wine", MORBEKU_WINE_PROBE, "frame"};
        setup.workingFolder = work.path();
        setup.environment = wineEnvironment(work.file("silent.conf"));
        ChildProcess probe;
        if (!probe.start(setup) || !probe.waitForExit(toolLimit) || !probe.exitedNormally() ||
            probe.exitStatus() != 0)
            return false;
        int l = 0, t = 0, r = 0, b = 0;
        if (std::sscanf(probe.output().c_str(), "work %d %d %d %d frame %d %d %d %d", &l, &t, &r, &b,
                        &frame[0], &frame[1], &frame[2], &frame[3]) != 8)
            return false;
        area = sf::IntRect(l, t, r - l, b - t);
        return true;
    }

    VirtualDisplay display; // goes last, after wine's server has ended
    std::string panelWorkArea;
    TempFolder work{"wine"};
    std::string show;
    std::unique_ptr<ChildProcess> keeper;
};

// How two pictures of the same size differ, channel by channel (alpha aside).
struct Difference {
    std::size_t pixels = 0; // that differ in any channel
    int largest = 0;        // channel difference, 0..255
    double mean = 0;        // channel difference over every channel of every pixel
};

Difference differenceOf(const sf::Image& a, const sf::Image& b)
{
    Difference d;
    const sf::Uint8* p = a.getPixelsPtr();
    const sf::Uint8* q = b.getPixelsPtr();
    const std::size_t count = std::size_t(a.getSize().x) * a.getSize().y;
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool differs = false;
        for (int c = 0; c < 3; ++c) {
            const int step = std::abs(int(p[i * 4 + c]) - int(q[i * 4 + c]));
            sum += step;
            d.largest = std::max(d.largest, step);
            differs = differs || step != 0;
        }
        d.pixels += differs ? 1 : 0;
    }
    d.mean = count ? sum / (3.0 * count) : 0;
    return d;
}

bool samePixels(const sf::Image& a, const sf::Image& b)
{
    return a.getSize() == b.getSize() &&
           std::equal(a.getPixelsPtr(), a.getPixelsPtr() + std::size_t(a.getSize().x) * a.getSize().y * 4,
                      b.getPixelsPtr());
}

// Waits until the watched window has shown `wanted` frames after this moment, the process
// ends, or wine's safety net runs out; returns the frames shown.
std::size_t framesFromNow(FrameWatch& watch, ChildProcess& process, std::size_t wanted)
{
    const double mark = watch.mark();
    for (const double until = now() + wineLimit;
         watch.framesAfter(mark) < wanted && now() < until && process.running();)
        sleepFor(0.02);
    return watch.framesAfter(mark);
}

// Full screen, the first logo stands still from the end of its fade-in at 4 s to the start of
// the cross-fade at 7 s. The capture tool draws the frame at 5.5 s; the screen under wine is
// taken once it stays the same across frames of the show with that logo on it.
// Started in an empty folder, as a shortcut whose "Start in" is elsewhere starts it: the show
// takes its files from the exe's folder, says nothing, and shows the same picture.
TEST_F(Windows, FullScreenFromAnotherFolderIsTheCaptureStill)
{
    LogoModel logos;
    loadLogos(logos);
    if (HasFatalFailure())
        return;

    // The capture tool in the unpacked folder, which holds the very content it reads.
    const std::string stillFile = work.file("still.png");
    {
        ChildSetup setup;
        setup.argv = {MORBEKU_CAPTURE, "--still", "5.5", stillFile};
        setup.workingFolder = show;
        setup.environment = showEnvironment(display.name(), work.file("silent.conf"));
        ChildProcess capture;
        ASSERT_TRUE(capture.start(setup));
        ASSERT_TRUE(capture.waitForExit(toolLimit)) << capture.ending();
        ASSERT_TRUE(capture.exitedNormally() && capture.exitStatus() == 0) << capture.ending() << "\n"
                                                                           << capture.errors();
    }
    sf::Image still;
    ASSERT_TRUE(still.loadFromFile(stillFile));
    ASSERT_EQ(still.getSize(), sf::Vector2u(1920, 1080));
    const LogoModel::Fit stillFit = logos.fit(still);
    ASSERT_GT(stillFit.first, 0.98) << "the still at 5.5 s is not the first logo";

    writeConfig("{ \"fullscreen\": true, \"vsync\": true }\n");
    const std::string elsewhere = work.file("started elsewhere");
    ASSERT_TRUE(runTool({"mkdir", "-p", elsewhere}, ""));
    ChildProcess process;
    ASSERT_TRUE(startShow(process, work.file("silent.conf"), elsewhere));
    const XWindow window = display.waitForShowWindow(process, wineLimit);
    ASSERT_NE(window, 0u) << process.ending() << "\n" << readFile(work.file("stderr.txt"));
    FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());

    // Two looks with the show's frames drawn between them: the same picture in both, with the
    // first logo alone on it, is the logo standing still.
    sf::Image shot;
    LogoModel::Fit fit;
    bool standing = false;
    int looks = 0;
    for (const double until = now() + wineLimit; !standing && now() < until && process.running();) {
        const sf::Image before = screen();
        const double mark = watch.mark();
        while (watch.framesAfter(mark) < 2 && now() < until && process.running())
            sleepFor(0.01);
        shot = screen();
        ++looks;
        fit = logos.fit(shot);
        standing = samePixels(before, shot) && fit.first > 0.9 && fit.second < 0.1;
    }
    ASSERT_TRUE(standing) << "the first logo never stood still on the screen (" << looks
                          << " looks, last fit " << fit.first << " / " << fit.second << ")\n"
                          << readFile(work.file("stderr.txt"));
    const std::vector<double> frames = watch.frames();
    const Difference d = differenceOf(shot, still);
    std::cout << "still after " << looks << " looks, " << frames.size() << " frames seen; fit " << fit.first
              << " / " << fit.second << "; against the capture tool's still: " << d.pixels
              << " pixels differ, largest channel difference " << d.largest << ", mean " << d.mean
              << std::endl;
    if (std::getenv("MORBEKU_E2E_KEEP")) {
        work.keep();
        shot.saveToFile(work.file("screen.png"));
    }
    EXPECT_EQ(d.pixels, 0u) << "the screen under wine is not the capture tool's still (largest difference "
                            << d.largest << ")";
    closeAndExpectCleanExit(process, window);
    EXPECT_EQ(readFile(work.file("stderr.txt")), "") << "started elsewhere, the show found fault";
}

// OpenAL Soft's WAV writer records the mix from the moment the device opens; the song starts
// with the show's first frame, so it lies in the recording after a stretch of silence.
TEST_F(Windows, RecordedSoundIsTheSongFromItsStart)
{
    LogoModel logos;
    loadLogos(logos);
    if (HasFatalFailure())
        return;
    RecordedSound song;
    double volume = 0;
    ASSERT_TRUE(readShippedSong(show, song, volume));
    ASSERT_EQ(song.channels, 2u) << "the comparison below expects a stereo song";

    // A Unix path, as wine hands it to the program's C library (drive Z: is the root).
    const std::string recordingFile = work.file("out.wav");
    ASSERT_FALSE(
        writeFile(work.file("wave.conf"), "[general]\ndrivers = wave\nsample-type = int16\nchannels = "
                                          "stereo\nfrequency = " +
                                              std::to_string(song.rate) +
                                              "\ndither = false\n[wave]\nfile = " + recordingFile + "\n")
            .empty());
    writeConfig("{ \"fullscreen\": true, \"vsync\": true }\n");
    ChildProcess process;
    ASSERT_TRUE(startShow(process, work.file("wave.conf")));
    const XWindow window = display.waitForShowWindow(process, wineLimit);
    ASSERT_NE(window, 0u) << process.ending() << "\n" << readFile(work.file("stderr.txt"));
    // Until the second logo shows, past 7 s of the show: by then the song has played as long.
    LogoModel::Fit fit;
    for (const double until = now() + wineLimit; now() < until && process.running(); sleepFor(0.2)) {
        fit = logos.fit(screen());
        if (fit.second > 0.2)
            break;
    }
    ASSERT_GT(fit.second, 0.2) << "the second logo never showed\n" << readFile(work.file("stderr.txt"));
    closeAndExpectCleanExit(process, window);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(readFile(work.file("stderr.txt")), "");

    // The writer's file is whole once the device has closed, at the program's end.
    RecordedSound recording;
    ASSERT_TRUE(readSound(recordingFile, recording)) << "no readable recording";
    ASSERT_EQ(recording.channels, 2u);
    ASSERT_EQ(recording.rate, song.rate);
    const long heard = firstSound(recording);
    ASSERT_GE(heard, 0) << "the recording is silent";
    const std::size_t rate = song.rate;
    const long start = findSong(recording, song, rate / 10, rate / 4, heard - long(rate / 5), heard + 100);
    ASSERT_GE(start, 0) << "the song is not in the recording";

    // From the song's first frame: its first seconds against the recording, sample by sample.
    const std::size_t frames = rate * 5;
    ASSERT_GE(recording.frames(), std::size_t(start) + frames) << "the recording is too short";
    const double gain = gainOf(recording, std::size_t(start), song, 0, frames);
    const double off = mismatch(recording, std::size_t(start), song, 0, frames, volume / 100.0);
    int largest = 0;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        const double expected = volume / 100.0 * song.samples[i];
        largest = std::max(
            largest, int(std::lround(std::abs(recording.samples[std::size_t(start) * 2 + i] - expected))));
    }
    std::cout << "recording of " << double(recording.frames()) / rate << " s; first sound at frame " << heard
              << ", song from frame " << start << " (" << double(start) / rate << " s); over its first "
              << frames / rate << " s: gain " << gain << " for volume " << volume << ", mismatch " << off
              << ", largest sample difference " << largest << std::endl;
    EXPECT_LE(start, heard) << "the song's first frame comes after the first sound";
    EXPECT_GT(rms(recording, std::size_t(start), frames), 300.0) << "the song is (nearly) silent";
    EXPECT_NEAR(gain, volume / 100.0, 0.01);
    EXPECT_LT(off, 0.02);
    // The mixer rounds each sample of the song at its volume; a gap or a click is far more.
    EXPECT_LE(largest, 4);
}

// The text a terminal shows for what was written to it: printable characters, carriage
// returns and line feeds, with the control sequences that wine's console writes (cursor shown
// and hidden, moved right, the rest of a line cleared, cursor placed, window title) applied.
std::vector<std::string> terminalLines(const std::string& output)
{
    std::map<int, std::string> rows;
    int row = 0;
    int column = 0;
    auto at = [&]() -> std::string& {
        std::string& line = rows[row];
        if (int(line.size()) < column)
            line.resize(std::size_t(column), ' ');
        return line;
    };
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
        } else if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < output.size() && !(output[end] >= 0x40 && output[end] <= 0x7e))
                ++end;
            if (end >= output.size())
                break;
            const std::string parameters = output.substr(i + 2, end - i - 2);
            const int n =
                parameters.empty() || parameters[0] == '?' ? 1 : std::max(1, std::atoi(parameters.c_str()));
            switch (output[end]) {
            case 'C': column += n; break;
            case 'K': at().resize(std::size_t(column), ' '); break;
            case 'H': {
                const std::size_t semicolon = parameters.find(';');
                row = std::max(1, std::atoi(parameters.c_str())) - 1;
                column = semicolon == std::string::npos
                             ? 0
                             : std::max(1, std::atoi(parameters.c_str() + semicolon + 1)) - 1;
                break;
            }
            default: break; // shown or hidden cursor, colours
            }
            i = end;
        } else if (c == '\x1b' && i + 1 < output.size() && output[i + 1] == ']') {
            // A window title, up to its BEL or ESC backslash.
            std::size_t end = output.find_first_of("\a\x1b", i + 2);
            if (end == std::string::npos)
                break;
            i = output[end] == '\x1b' ? end + 1 : end;
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            std::string& line = at();
            if (int(line.size()) == column)
                line += c;
            else
                line[std::size_t(column)] = c;
            ++column;
        }
    }
    std::vector<std::string> lines;
    for (const auto& [number, text] : rows) {
        while (int(lines.size()) < number)
            lines.emplace_back();
        lines.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// A Unix path as wine names it on drive Z:, without the drive.
std::string windowsPath(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The lines with the folder named in them written <folder>, and the path after it in a line
// that says where a file was looked for with slashes, to hold the lines of a Windows and a
// Linux run in folders of their own side by side.
std::vector<std::string> folderNamed(std::vector<std::string> lines, const std::string& folder)
{
    for (std::string& line : lines) {
        for (std::size_t at = line.find(folder); at != std::string::npos; at = line.find(folder, at))
            line.replace(at, folder.size(), "<folder>");
        if (line.find("Looked for in the folder \"<folder>") != std::string::npos)
            std::replace(line.begin(), line.end(), '\\', '/');
    }
    return lines;
}

// Started from cmd in a console (a terminal, no redirection), in a folder without its assets:
// the show's lines appear in that console, as the Linux build writes them in such a folder.
TEST_F(Windows, LinesReachTheConsoleOfCmd)
{
    const std::string folder = work.file("no assets");
    ASSERT_TRUE(runTool({"mkdir", "-p", folder}, ""));
    ASSERT_TRUE(runTool({"cp", show + "/morbeku.exe", show + "/openal32.dll", folder}, ""));

    // script gives wine a terminal of its own, wide and tall enough that no line wraps or
    // scrolls, and writes what appeared on it to its standard output.
    ChildSetup setup;
    setup.argv = {"script",   "-q", "-e", "-c", "stty cols 400 rows 200 && exec wine cmd /c morbeku.exe",
                  "/dev/null"};
    setup.workingFolder = folder;
    setup.environment = wineEnvironment(work.file("silent.conf"));
    ChildProcess process;
    ASSERT_TRUE(process.start(setup));
    const XWindow window = display.waitForShowWindow(process, wineLimit);
    ASSERT_NE(window, 0u) << process.ending() << "\n" << process.output();
    display.sendCloseRequest(window);
    ASSERT_TRUE(process.waitForExit(wineLimit)) << process.ending();
    EXPECT_TRUE(process.exitedNormally() && process.exitStatus() == 0) << process.ending();
    const std::vector<std::string> shown = terminalLines(process.output());

    // The Linux build in an empty folder, but for the line that only SFML's GLX context on
    // Xvfb writes: it cannot set vertical sync there, wine's WGL context can.
    const std::string linuxFolder = work.file("linux empty");
    ASSERT_TRUE(runTool({"mkdir", "-p", linuxFolder}, ""));
    ChildSetup linuxSetup;
    linuxSetup.argv = {MORBEKU_LINUX_PROGRAM};
    linuxSetup.workingFolder = linuxFolder;
    linuxSetup.environment = showEnvironment(display.name(), work.file("silent.conf"));
    ChildProcess linuxRun;
    ASSERT_TRUE(linuxRun.start(linuxSetup));
    const XWindow linuxWindow = display.waitForShowWindow(linuxRun, windowLimit);
    ASSERT_NE(linuxWindow, 0u) << linuxRun.ending() << "\n" << linuxRun.errors();
    display.sendCloseRequest(linuxWindow);
    ASSERT_TRUE(linuxRun.waitForExit(exitLimit)) << linuxRun.ending();
    EXPECT_TRUE(linuxRun.exitedNormally() && linuxRun.exitStatus() == 0) << linuxRun.ending();
    std::vector<std::string> expected;
    for (const std::string& line : splitLines(linuxRun.errors()))
        if (line != "Setting vertical sync not supported")
            expected.push_back(line);
    ASSERT_FALSE(expected.empty()) << "the Linux build wrote no lines in an empty folder";

    std::cout << shown.size() << " lines on cmd's console, the Linux build's " << expected.size()
              << std::endl;
    // The lines that name the folder a file was looked for in name each run's own.
    EXPECT_EQ(joinLines(folderNamed(shown, "Z:" + windowsPath(folder))),
              joinLines(folderNamed(expected, linuxFolder)))
        << "what the console showed:\n"
        << process.output();
}

// With no X display, wine gives a program no window at all, as Windows does in a session
// without a desktop. The show says so and ends with status 1, as the Linux build does without
// a display, rather than going on into SFML, which crashes on its first OpenGL call when its
// first window could not be made.
TEST_F(Windows, NoWindowGivesItsLineAndStatus1)
{
    const std::string prefix = work.file("prefix without a display");
    Environment environment = wineEnvironment(work.file("silent.conf"));
    environment.remove("DISPLAY").set("WINEPREFIX", prefix);
    ASSERT_TRUE(runTool({"mkdir", "-p", prefix}, ""));
    ASSERT_TRUE(runTool({"wineboot", "--init"}, "", environment, Stream::discarded()));
    ChildSetup setup;
    setup.argv = {"wine", show + "/morbeku.exe"};
    setup.workingFolder = show;
    setup.environment = environment;
    ChildProcess process;
    ASSERT_TRUE(process.start(setup));
    const bool ended = process.waitForExit(wineLimit);
    runTool({"wineserver", "-k"}, "", environment, Stream::discarded());
    runTool({"wineserver", "-w"}, "", environment, Stream::discarded());
    ASSERT_TRUE(ended) << process.ending();
    EXPECT_TRUE(process.exitedNormally() && process.exitStatus() == 1) << process.ending() << "\n"
                                                                       << process.errors();
    std::string lines = process.errors(); // line ends aside
    lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
    // The line, with Windows' error code where it gives one: wine 8 gives none there, wine 10
    // gives 1400 (ERROR_INVALID_WINDOW_HANDLE).
    const std::string line =
        "The show needs a display for its window and no window can be made on this desktop";
    EXPECT_EQ(lines.substr(0, line.size()), line) << lines;
    const std::string rest = lines.size() >= line.size() ? lines.substr(line.size()) : std::string();
    const bool plain = rest == ".\n";
    const bool withCode = rest.size() > 11 && rest.compare(0, 8, " (error ") == 0 &&
                          rest.compare(rest.size() - 3, 3, ").\n") == 0 &&
                          rest.find_first_not_of("0123456789", 8) == rest.size() - 3;
    EXPECT_TRUE(plain || withCode) << "the line ends \"" << rest << "\"";
    EXPECT_EQ(process.output(), "");
}

// A double-click: Explorer opens the program through the shell's "open" verb, from a GUI
// process that has no console. A console program opened so gets a console window of its own
// (wine draws one titled with the program's path); the show, a GUI program, opens its own
// window and nothing beside it, and its exit status comes back to the opener.
TEST_F(Windows, DoubleClickOpensNoConsoleWindow)
{
    // A console program first: the window that the check below looks for.
    const std::string stand = work.file("console program");
    ASSERT_TRUE(runTool({"mkdir", "-p", stand}, ""));
    ASSERT_TRUE(runTool({"cp", MORBEKU_CONSOLE_PROGRAM, stand}, ""));
    {
        ChildProcess opener;
        ASSERT_TRUE(openLikeExplorer(opener, stand, ".\\console_program.exe"));
        std::vector<std::string> console;
        for (const double until = now() + wineLimit; console.empty() && now() < until && opener.running();
             sleepFor(0.05))
            console = otherWindows(0);
        ASSERT_EQ(console.size(), 1u)
            << "no console window for a console program; " << opener.ending() << "\n"
            << opener.errors();
        std::cout << "a console program opened so shows a window " << console[0] << std::endl;
        EXPECT_NE(console[0].find("console_program.exe"), std::string::npos) << console[0];
        ASSERT_FALSE(writeFile(stand + "/stop", "").empty());
        ASSERT_TRUE(opener.waitForExit(wineLimit)) << opener.ending();
        EXPECT_TRUE(opener.exitedNormally() && opener.exitStatus() == 7) << opener.ending();
    }

    ChildProcess opener;
    ASSERT_TRUE(openLikeExplorer(opener, show, ".\\morbeku.exe"));
    const XWindow window = display.waitForShowWindow(opener, wineLimit);
    ASSERT_NE(window, 0u) << opener.ending() << "\n" << opener.errors();
    // Looked at again after some of the show's frames, should a console come late.
    EXPECT_EQ(otherWindows(window), std::vector<std::string>{});
    FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());
    EXPECT_GE(framesFromNow(watch, opener, 30), 30u);
    EXPECT_EQ(otherWindows(window), std::vector<std::string>{});
    display.sendCloseRequest(window);
    ASSERT_TRUE(opener.waitForExit(wineLimit)) << opener.ending();
    EXPECT_TRUE(opener.exitedNormally() && opener.exitStatus() == 0) << opener.ending() << "\n"
                                                                     << opener.errors();
}

// A double-click on the exe of a folder whose config.json is broken: before the show begins
// its lines come in a message box titled as its window; on OK the show plays, as it does from
// a prompt, and its status comes back.
TEST_F(Windows, DoubleClickShowsTheStartUpLinesInABox)
{
    writeConfig("{ \"fullscreen\": false, }\n");
    ChildProcess opener;
    ASSERT_TRUE(openLikeExplorer(opener, show, ".\\morbeku.exe"));
    const std::string box = readMessageBox("start-up");
    std::cout << "the message box says:\n" << box << std::endl;
    EXPECT_EQ(box,
              "config.json: Error while parsing JSON.\n"
              "[json.exception.parse_error.101] parse error at line 1, column 24: syntax error while parsing "
              "object key - unexpected '}'; expected string literal\n"
              "\nThe show plays on with what did load. Press OK to start it.");
    const XWindow window = display.waitForShowWindow(opener, wineLimit);
    ASSERT_NE(window, 0u) << opener.ending();
    FrameWatch watch(display.name(), window);
    ASSERT_TRUE(watch.ready());
    EXPECT_GE(framesFromNow(watch, opener, 30), 30u) << "the show does not play after OK";
    EXPECT_EQ(otherWindows(window), std::vector<std::string>{});
    display.sendCloseRequest(window);
    ASSERT_TRUE(opener.waitForExit(wineLimit)) << opener.ending();
    EXPECT_TRUE(opener.exitedNormally() && opener.exitStatus() == 0) << opener.ending();
}

// The windowed show's window with the frame Windows gives it stands inside the work area:
// there 1920x1080 and the frame do not fit, so the largest 16:9 client that does, centred.
// Where a panel takes the bottom 40 rows, above the panel; on a bigger screen, 1920x1080
// centred.
class WindowsScreen : public Windows {
protected:
    explicit WindowsScreen(unsigned width, unsigned height, std::string workArea = std::string())
        : Windows(screenOf(width, height), std::move(workArea))
    {}
    static ServerSetup screenOf(unsigned width, unsigned height)
    {
        ServerSetup setup;
        setup.width = width;
        setup.height = height;
        return setup;
    }

    // Plays windowed and looks at the window: its client area, the frame around it, the area.
    // expectedSize is the picture's 1920x1080 where that fits, else any smaller size: the
    // largest that fits is then asked for (with wine 8's frame, 1872x1053 on 1920x1080 and
    // 1792x1008 above a 40-row panel).
    void expectWindowInWorkArea(sf::Vector2i expectedSize)
    {
        sf::IntRect area;
        int frame[4] = {};
        ASSERT_TRUE(workAreaAndFrame(area, frame));
        writeConfig("{ \"fullscreen\": false }\n");
        ChildProcess process;
        ASSERT_TRUE(startShow(process, work.file("silent.conf")));
        const XWindow window = display.waitForShowWindow(process, wineLimit);
        ASSERT_NE(window, 0u) << process.ending() << "\n" << readFile(work.file("stderr.txt"));
        FrameWatch watch(display.name(), window);
        ASSERT_TRUE(watch.ready());
        framesFromNow(watch, process, 2);
        // Without a window manager wine's X window is the client area; the frame is Windows'.
        const WindowFacts facts = display.facts(window);
        const int left = facts.x - frame[0];
        const int top = facts.y - frame[1];
        const int right = facts.x + facts.width + frame[2];
        const int bottom = facts.y + facts.height + frame[3];
        std::cout << "work area " << area.left << "," << area.top << " " << area.width << "x" << area.height
                  << ", frame " << frame[0] << " " << frame[1] << " " << frame[2] << " " << frame[3]
                  << ": client " << facts.width << "x" << facts.height << " at " << facts.x << "," << facts.y
                  << std::endl;
        EXPECT_GE(left, area.left);
        EXPECT_GE(top, area.top);
        EXPECT_LE(right, area.left + area.width);
        EXPECT_LE(bottom, area.top + area.height);
        EXPECT_EQ(facts.width * 9, facts.height * 16) << "the client is not 16:9";
        // The largest such: the next 16:9 size with the frame would not fit. The frame is wine's
        // own and differs between its versions (a title bar of 23 rows in wine 8, 30 in wine
        // 10), so the size follows from the frame measured here, not from a copy of one.
        if (expectedSize == sf::Vector2i(1920, 1080))
            EXPECT_EQ(sf::Vector2i(facts.width, facts.height), expectedSize);
        else
            EXPECT_TRUE(facts.width + 16 + frame[0] + frame[2] > area.width ||
                        facts.height + 9 + frame[1] + frame[3] > area.height)
                << "a larger 16:9 client would fit";
        // Centred: the room on either side differs by a pixel at most.
        EXPECT_LE(std::abs((left - area.left) - (area.left + area.width - right)), 1);
        EXPECT_LE(std::abs((top - area.top) - (area.top + area.height - bottom)), 1);
        closeAndExpectCleanExit(process, window);
        EXPECT_EQ(readFile(work.file("stderr.txt")), "");
    }
};

class WindowsScreen1920x1080 : public WindowsScreen {
protected:
    WindowsScreen1920x1080() : WindowsScreen(1920, 1080) {}
};
class WindowsScreenWithAPanel : public WindowsScreen {
protected:
    WindowsScreenWithAPanel() : WindowsScreen(1920, 1080, "0, 0, 1920, 1040") {}
};
class WindowsScreen2560x1440 : public WindowsScreen {
protected:
    WindowsScreen2560x1440() : WindowsScreen(2560, 1440) {}
};

// The sizes: the largest multiple of 16x9 whose window fits; wine's frame is 4 pixels at the
// sides and bottom, 23 at the top (the probe says so, and the checks above use its figures).
TEST_F(WindowsScreen1920x1080, WindowFitsTheScreen) { expectWindowInWorkArea(sf::Vector2i(1872, 1053)); }
TEST_F(WindowsScreenWithAPanel, WindowFitsAboveThePanel) { expectWindowInWorkArea(sf::Vector2i(1792, 1008)); }
TEST_F(WindowsScreen2560x1440, WindowIsThePicturesSize) { expectWindowInWorkArea(sf::Vector2i(1920, 1080)); }

// A desktop without OpenGL (an X server without GLX, as a machine without a graphics driver):
// a double-click in a folder without config.json shows that line and the folder in one box,
// then the no-window line in a box of its own, and the show ends with status 1.
class WindowsWithoutOpenGl : public Windows {
protected:
    WindowsWithoutOpenGl() : Windows(withoutGlx()) {}
    static ServerSetup withoutGlx()
    {
        ServerSetup setup;
        setup.options = {"-extension", "GLX"};
        return setup;
    }
};

TEST_F(WindowsWithoutOpenGl, DoubleClickShowsTheNoWindowLineInABoxOfItsOwn)
{
    ASSERT_TRUE(runTool({"rm", show + "/config.json"}, ""));
    ChildProcess opener;
    ASSERT_TRUE(openLikeExplorer(opener, show, ".\\morbeku.exe"));
    const std::string first = readMessageBox("settings");
    const std::string second = readMessageBox("no window");
    std::cout << "the first box says:\n" << first << "\nthe second:\n" << second << std::endl;
    EXPECT_EQ(first, "Config.json missing.\nconfig.json: Looked for in the folder \"Z:" + windowsPath(show) +
                         "\".\n");
    const std::string line =
        "The show needs a display for its window and no OpenGL context can be made on this desktop";
    EXPECT_EQ(second.substr(0, line.size()), line);
    EXPECT_EQ(second.find('\n'), second.size() - 1) << "the no-window box holds more than its line";
    ASSERT_TRUE(opener.waitForExit(wineLimit)) << opener.ending();
    EXPECT_TRUE(opener.exitedNormally() && opener.exitStatus() == 1) << opener.ending();
}

} // namespace
