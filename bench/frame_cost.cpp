// bench-frame: the CPU cost of one frame in the show's heaviest part, when all 121 names are
// active and drawn, against the same picture drawn with bare SFML calls.
//
// It loads the show from the working folder and plays it off-screen at 1/60 s a frame (on a
// tiny target, so that it gets there quickly) until the last name has
// been released. Then, on a 1920 x 1080 target, it times each frame's drawing work alone on
// the main thread; the render texture's display and a glFinish follow outside the timed part,
// so the rasteriser's deferred work never piles up into the next frame.
//
//   --mode show      frameStep, the show's own frame
//   --mode bare      the same picture from bare SFML: one sf::Text for all names, its string
//                    set per name (as the show does), a background and an overlay sprite
//   --mode prebuilt  the same picture from 121 sf::Text objects built once: the floor of what
//                    SFML can do, for reference
//   --check          draws one frame each way from the same state and counts differing pixels
//   --parts          times the pieces of the show's start-up in this process: decoding each
//                    logo image alone, the whole loading, the first frame and the one after
//                    it (each drawn, shown and finished on the 1920 x 1080 target)
//   --render S       draws the first S seconds of the show at 1920 x 1080, every frame shown
//                    and read back as the capture tool does for a video, and prints the rate:
//                    what the show's picture costs a capture before any encoding
//   --frames N       frames to measure (default 300; the heavy part lasts about 390)
//   --warm-up N      frames drawn on the full target before measuring (default 20)
//
// Under valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no it collects the
// instructions of the timed parts only, and prints nothing but the frame count.

#include "app/frame.hpp"
#ifdef MORBEKU_PNG_DECODE
#include "registry/png_decode.hpp"
#endif
#include "scenes/name_scroller.hpp"
#include "state/picture.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Image.hpp>
#include <SFML/Graphics/RenderTexture.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/OpenGL.hpp>

#ifdef MORBEKU_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

const float frameTime = 1.0f / framesPerSecond;
const unsigned width = pictureWidth;
const unsigned height = pictureHeight;

double microseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The same picture as the show's heaviest frames, drawn with nothing but SFML.
class BarePicture {
public:
    bool create(bool prebuilt)
    {
        this->prebuilt = prebuilt;
        if (!font.loadFromFile("assets/font.ttf") || !black.loadFromFile("assets/black.png")) {
            std::cerr << "bench-frame: cannot load assets/font.ttf or assets/black.png" << std::endl;
            return false;
        }
        black.setRepeated(true);
        background.setTexture(black, true);
        background.setTextureRect(sf::IntRect(0, 0, width, height));
        overlay = background;
        text.setFont(font);
        text.setFillColor(sf::Color(255, 255, 255, 255));
        text.setCharacterSize(64);
        for (const ScrollerEntry& entry : scrollerList) {
            names.push_back(sf::String::fromUtf8(entry.text.begin(), entry.text.end()));
            y.push_back(entry.y);
            if (prebuilt) {
                sf::Text one(names.back(), font, 64);
                one.setFillColor(sf::Color(255, 255, 255, 255));
                x.push_back((static_cast<float>(width) - one.getGlobalBounds().width) * 0.5f);
                texts.push_back(one);
            }
        }
        return true;
    }

    // Takes the names' heights and the overlay's opacity from the show as it stands.
    void follow()
    {
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] = scrollerList[i].y;
        overlay.setColor(sf::Color(255, 255, 255, opacityToAlpha(fader.alpha)));
    }

    void draw(sf::RenderTarget& target, float dt)
    {
        target.clear(sf::Color(0, 0, 0, 255));
        target.draw(background);
        for (std::size_t i = 0; i < y.size(); ++i) {
            y[i] = y[i] - dt * 200.0f;
            if (prebuilt) {
                texts[i].setPosition(x[i], y[i]);
                target.draw(texts[i]);
            } else {
                text.setString(names[i]);
                const sf::FloatRect bounds = text.getGlobalBounds();
                text.setPosition((static_cast<float>(width) - bounds.width) * 0.5f, y[i]);
                target.draw(text);
            }
        }
        target.draw(overlay);
    }

private:
    bool prebuilt = false;
    sf::Font font;
    sf::Texture black;
    sf::Sprite background;
    sf::Sprite overlay;
    sf::Text text;
    std::vector<sf::String> names;
    std::vector<float> y;
    std::vector<float> x;
    std::vector<sf::Text> texts;
};

bool allActive() { return !scrollerList.empty() && scrollerList.back().active; }

void readPixels(sf::RenderTexture& target, std::vector<sf::Uint8>& pixels)
{
    target.display();
    pixels.resize(std::size_t{width} * height * 4);
    target.setActive(true);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

std::vector<sf::Uint8> pixelsOf(sf::RenderTexture& target)
{
    std::vector<sf::Uint8> pixels;
    readPixels(target, pixels);
    return pixels;
}

long differingPixels(const std::vector<sf::Uint8>& a, const std::vector<sf::Uint8>& b)
{
    long count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        count += std::memcmp(&a[i], &b[i], 4) != 0 ? 1 : 0;
    return count;
}

long litPixels(const std::vector<sf::Uint8>& a)
{
    long count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        count += (a[i] | a[i + 1] | a[i + 2]) != 0 ? 1 : 0;
    return count;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

int usage()
{
    std::cerr << "usage: bench-frame --mode show|bare|prebuilt [--frames N] [--warm-up N] | --check | "
                 "--parts | --render S"
              << std::endl;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode;
    int frames = 300;
    int warmUpFrames = 20;
    bool check = false;
    bool parts = false;
    double renderSeconds = 0.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc)
            mode = argv[++i];
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--warm-up") == 0 && i + 1 < argc)
            warmUpFrames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strcmp(argv[i], "--parts") == 0)
            parts = true;
        else if (std::strcmp(argv[i], "--render") == 0 && i + 1 < argc)
            renderSeconds = std::atof(argv[++i]);
        else
            return usage();
    }
    if (!check && !parts && renderSeconds <= 0.0 && mode != "show" && mode != "bare" && mode != "prebuilt")
        return usage();
    if (frames < 1 || warmUpFrames < 0)
        return usage();

    sf::RenderTexture small;
    sf::RenderTexture full;
    if (!small.create(64, 36) || !full.create(width, height)) {
        std::cerr << "bench-frame: cannot create the off-screen targets" << std::endl;
        return 1;
    }
    if (parts) {
        // Decoding alone, as sf::Texture::loadFromFile does it first; the files are in the
        // page cache by now, as they are when the show starts.
        for (const char* file : {"assets/tulvo.png", "assets/morbeku.png"}) {
            sf::Image image;
            const double before = microseconds(CLOCK_MONOTONIC);
            image.loadFromFile(file);
            std::cout << "decode_ms " << file << " " << (microseconds(CLOCK_MONOTONIC) - before) / 1e3
                      << "\n";
        }
#ifdef MORBEKU_PNG_DECODE
        // The same by the show's own decoder, with which it decodes them ahead.
        for (const char* file : {"assets/tulvo.png", "assets/morbeku.png"}) {
            std::unique_ptr<std::uint8_t[]> pixels;
            const PixelStore store = [&pixels](unsigned, unsigned, std::size_t bytes) {
                pixels.reset(new std::uint8_t[bytes]);
                return pixels.get();
            };
            const double before = microseconds(CLOCK_MONOTONIC);
            decodePng(file, store);
            std::cout << "own_decode_ms " << file << " " << (microseconds(CLOCK_MONOTONIC) - before) / 1e3
                      << "\n";
        }
#endif
        const double before = microseconds(CLOCK_MONOTONIC);
        loadShow();
        const double loaded = microseconds(CLOCK_MONOTONIC);
        frameStep(full, 0.0f);
        full.display();
        glFinish();
        const double first = microseconds(CLOCK_MONOTONIC);
        frameStep(full, frameTime);
        full.display();
        glFinish();
        const double second = microseconds(CLOCK_MONOTONIC);
        std::cout << "load_show_ms " << (loaded - before) / 1e3 << "\n"
                  << "first_frame_ms " << (first - loaded) / 1e3 << "\n"
                  << "second_frame_ms " << (second - first) / 1e3 << std::endl;
        return 0;
    }

    if (renderSeconds > 0.0) {
        loadShow();
        const long total = static_cast<long>(renderSeconds * framesPerSecond);
        const double before = microseconds(CLOCK_MONOTONIC);
        long frame = 0;
        std::vector<sf::Uint8> pixels;
        for (; frame < total && running; ++frame) {
            frameStep(full, frame == 0 ? 0.0f : frameTime);
            readPixels(full, pixels);
        }
        const double seconds = (microseconds(CLOCK_MONOTONIC) - before) / 1e6;
        std::cout << "render_frames " << frame << "\n"
                  << "render_seconds " << seconds << "\n"
                  << "render_fps " << static_cast<double>(frame) / seconds << std::endl;
        return 0;
    }

    const double startedAt = microseconds(CLOCK_MONOTONIC);
    loadShow();
    const double loadedAt = microseconds(CLOCK_MONOTONIC);

    // The way to the heaviest part is played without a font: the display text then draws
    // nothing, while the scenes' timers and the names' heights advance exactly as they do
    // live (an entry's x is worked out when it is drawn and never kept). This keeps the seek
    // short, also under valgrind.
    displayText = sf::Text();
    long seekFrames = 0;
    while (running && !allActive()) {
        frameStep(small, frameTime);
        ++seekFrames;
    }
    std::cerr << "bench-frame: show loaded in " << (loadedAt - startedAt) / 1e6 << " s, " << seekFrames
              << " frames to the heaviest part in " << (microseconds(CLOCK_MONOTONIC) - loadedAt) / 1e6
              << " s" << std::endl;
    displayText.setFont(font);
    displayText.setFillColor(sf::Color(255, 255, 255, 255));
    displayText.setCharacterSize(64);
    if (!allActive()) {
        std::cerr << "bench-frame: the show ended before its last name was released" << std::endl;
        return 1;
    }

    if (check) {
        BarePicture bare;
        BarePicture prebuilt;
        if (!bare.create(false) || !prebuilt.create(true))
            return 1;
        bare.follow();
        prebuilt.follow();
        frameStep(full, frameTime);
        const std::vector<sf::Uint8> shown = pixelsOf(full);
        bare.draw(full, frameTime);
        const std::vector<sf::Uint8> drawnBare = pixelsOf(full);
        prebuilt.draw(full, frameTime);
        const std::vector<sf::Uint8> drawnPrebuilt = pixelsOf(full);
        std::cout << "check_frame " << seekFrames << "\n"
                  << "check_lit_pixels " << litPixels(shown) << "\n"
                  << "check_bare_differing " << differingPixels(shown, drawnBare) << "\n"
                  << "check_prebuilt_differing " << differingPixels(shown, drawnPrebuilt) << std::endl;
        return 0;
    }

    BarePicture bare;
    if (mode != "show" && !bare.create(mode == "prebuilt"))
        return 1;

    auto drawFrame = [&]() {
        if (mode == "show") {
            frameStep(full, frameTime);
        } else {
            bare.draw(full, frameTime);
        }
    };
    auto finishFrame = [&]() {
        full.display();
        glFinish();
    };

    for (int i = 0; i < warmUpFrames && running; ++i) {
        drawFrame();
        finishFrame();
    }
    if (mode != "show")
        bare.follow();

    std::vector<double> work;
    std::vector<double> whole;
    CALLGRIND_START_INSTRUMENTATION;
    for (int i = 0; i < frames && running; ++i) {
        const double processStart = microseconds(CLOCK_PROCESS_CPUTIME_ID);
        const double start = microseconds(CLOCK_THREAD_CPUTIME_ID);
        CALLGRIND_TOGGLE_COLLECT;
        drawFrame();
        CALLGRIND_TOGGLE_COLLECT;
        const double end = microseconds(CLOCK_THREAD_CPUTIME_ID);
        finishFrame();
        const double processEnd = microseconds(CLOCK_PROCESS_CPUTIME_ID);
        work.push_back(end - start);
        whole.push_back(processEnd - processStart);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    if (work.size() < static_cast<std::size_t>(frames))
        std::cerr << "bench-frame: the show ended after " << work.size() << " measured frames" << std::endl;

    double sum = 0.0;
    for (double value : work)
        sum += value;
    std::cout << "mode " << mode << "\n"
              << "seek_frames " << seekFrames << "\n"
              << "frames " << work.size() << "\n"
              << "work_cpu_us_median " << median(work) << "\n"
              << "work_cpu_us_mean " << sum / static_cast<double>(work.size()) << "\n"
              << "whole_cpu_us_median " << median(whole) << std::endl;
    return 0;
}
