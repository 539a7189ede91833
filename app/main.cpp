#include "app/config.hpp"
#include "app/display_check.hpp"
#include "app/frame.hpp"
#include "app/screen_fit.hpp"
#include "registry/texture_manager.hpp"
#include "state/picture.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/System/Err.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <dlfcn.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const char* const helpText =
    "Usage: morbeku [--help | --version]\n"
    "\n"
    "Plays MORBEKU, a real-time audiovisual show by Zembrak: a looping song, two logos and\n"
    "121 names scrolling up a 1920x1080 picture, about three and a half minutes, then it ends\n"
    "by itself. Other arguments are ignored.\n"
    "\n"
    "It reads, from the folder it is started in:\n"
    "  config.json          the settings: {\"fullscreen\": false, \"vsync\": true}\n"
    "  assets/*.json        the asset lists (textures, sprites, music) and the files they name\n"
    "  assets/font.ttf      the font of the names\n"
    "The installed command starts in /usr/share/games/morbeku, whose config.json is\n"
    "/etc/morbeku/config.json.\n"
    "\n"
    "Keys: Escape, while the show's window has the keyboard focus, ends it; so does closing\n"
    "the window, and Ctrl+C, SIGTERM or SIGHUP.\n"
    "It needs an X display; faults are reported on standard error and the show plays on.\n"
    "\n"
    "More: man 6 morbeku\n";

// --help and --version, answered on standard output before anything else of the show starts.
// True when one was answered: the process then ends with status 0.
bool answerViewer(int argc, char** argv)
{
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(helpText, stdout);
            std::fflush(stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("morbeku " MORBEKU_VERSION "\n", stdout);
            std::fflush(stdout);
            return true;
        }
    }
    return false;
}

// SIGINT, SIGTERM and SIGHUP end the show as Escape does, so that the window is closed and the
// monitor gets its mode back; the process then ends by the same signal.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int number) { stopSignal = number; }

void catchStopSignals()
{
#ifdef _WIN32
    std::signal(SIGINT, noteStopSignal);
    std::signal(SIGTERM, noteStopSignal);
#else
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
#endif
}

// What SFML says while the music player is built before main(): without a sound device, that
// it could not open one, and a report for each OpenAL call that then fails. The show says it
// in a line of its own when it would play.
//
// Made on first use: the first use is in beforeTheShow, which runs before the program's
// objects are built (a plain object here would be built after it, and after the player), and
// so it is taken down after all of them, the player among them.
std::stringstream& soundLines()
{
    static std::stringstream lines;
    return lines;
}
std::streambuf* sfmlLines = nullptr;

// Whichever way main() returns, SFML's reports of the player's OpenAL calls that fail as it is
// taken down after main() go where those of its building went.
struct QuietPlayerEnd {
    bool noSoundDevice = false;
    ~QuietPlayerEnd()
    {
        if (noSoundDevice)
            sf::err().rdbuf(soundLines().rdbuf());
    }
};

#ifndef _WIN32
// The images decoded ahead and the textures llvmpipe makes for them are blocks of 8 MB each
// (1920 x 1080 RGBA). By glibc's defaults each such block is mapped apart, unmapped when it is
// freed, and faulted in page by page on first touch: most of the 3 ms that making a texture
// costs on llvmpipe. Kept in the heap, the block of an image freed once its texture has its
// pixels is taken by the next texture, its pages touched already. One arena, so that what the
// decoding threads allocate is in the heap the loading allocates from; set before any thread
// starts. Blocks of up to 32 MiB come from the heap, which keeps up to 64 MiB free at its top.
void keepLargeBlocksInTheHeap()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

extern "C" void dropAlsaLine(const char*, int, const char*, int, const char*, ...) {}

// Before every process-wide object of the show, whichever file it is in (the first priority a
// program may use, as the capture tool's silent sound): the music player among them opens the
// sound device as it is built. glibc hands such a constructor the program's arguments.
__attribute__((constructor(101))) void beforeTheShow(int argc, char** argv, char**)
{
    if (answerViewer(argc, argv))
        std::exit(0);
    keepLargeBlocksInTheHeap();
    // Without a sound device, ALSA and OpenAL Soft each write their own lines; OpenAL Soft's
    // stay where the viewer asked for them.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    using AlsaLines = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetAlsaLines = int (*)(AlsaLines);
    if (void* found = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
        reinterpret_cast<SetAlsaLines>(found)(dropAlsaLine);
    std::stringstream& lines = soundLines();
    sfmlLines = sf::err().rdbuf(lines.rdbuf());
}
#endif

} // namespace

int main(int argc, char** argv)
{
    useParentConsole();
    if (answerViewer(argc, argv))
        return 0;
    // SFML's lines are its own again; where building the player made some, there is no sound
    // device and taking the player down at the end would make more.
    if (sfmlLines != nullptr)
        sf::err().rdbuf(sfmlLines);
    const QuietPlayerEnd quietPlayerEnd{!soundLines().str().empty()};
    catchStopSignals();
    useProgramFolder();
    loadConfig();

    // SFML aborts when it cannot open the display; say so plainly instead, before anything
    // else is started.
    std::string why;
    if (!displayAvailable(why)) {
        std::cerr << "The show needs a display for its window and " << why << "." << std::endl;
        showKeptLines(KeptLines::noWindow, nullptr);
        return 1;
    }

    // Made first, the window object loads the GL driver. The texture list and its images are
    // read on threads of their own after that, while the window opens; loadShow takes them.
    // (Threads running beside the driver's loading slow it down by more than they save.)
    sf::RenderWindow window;
    TextureManager::readAhead("assets/textures.json");
    createShowWindow(window, windowTitle, fullscreenFlag);
    setWindowIcon(window);
    // A window that is not 1920x1080 (full screen on a monitor of another size, a window fitted
    // to a smaller work area) gets the picture fitted into it whole. At 1920x1080 the default
    // view stays, so the frames are the very same.
    if (window.getSize() != sf::Vector2u(pictureWidth, pictureHeight))
        window.setView(pictureView(window.getSize()));
    window.setVerticalSyncEnabled(vsyncFlag);
    window.setActive(true);
    window.setMouseCursorVisible(false);

    // The window stands black while the rest loads. The frame rate limit comes after this
    // frame, whose display would otherwise wait out the rest of a 1/60 s before the loading.
    window.clear(sf::Color(0, 0, 0, 255));
    window.display();
    window.setFramerateLimit(framesPerSecond);

    loadShow();
    // Where the show's lines have nowhere to go, the viewer reads them before it begins.
    showKeptLines(KeptLines::beforeShow, &window);

    sf::Clock clock;
    clock.restart();
    unsigned framesShown = 0;
    while (running) {
        const float frameTime = clock.restart().asSeconds();

        if (stopSignal != 0 || showWindowCloseAsked())
            running = false;

        sf::Event event;
        // Escape ends the show when it is pressed in the show's window: the key's press, which
        // only the window with the keyboard focus gets, however short it is. A resized window
        // (by a window manager fitting it, or by the viewer) gets the picture fitted again,
        // its aspect kept; at 1920x1080 that view is the default one. Every other event is
        // dropped.
        while (window.pollEvent(event)) {
            if (event.type == sf::Event::Closed)
                running = false;
            else if (event.type == sf::Event::KeyPressed && event.key.code == sf::Keyboard::Escape)
                running = false;
            else if (event.type == sf::Event::Resized)
                window.setView(pictureView(sf::Vector2u(event.size.width, event.size.height)));
        }

        frameStep(window, frameTime);
        // The first frame comes as soon as it can; the second has time to spare.
        if (++framesShown == 2)
            readySpriteDrawing(window);
        window.display();
    }

    closeShowWindow(window);
    showKeptLines(KeptLines::afterShow, nullptr);
    if (stopSignal != 0) {
        const int number = stopSignal;
        std::signal(number, SIG_DFL);
        std::raise(number);
    }
    return 0;
}
