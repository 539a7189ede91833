// bench-window: the baseline for start-up, pacing, memory and the live show's CPU. It opens
// the show's window the way the show does (same mode, title, style, frame rate limit,
// vertical sync request, cursor) and shows one black frame; with --seconds S it goes on
// clearing and showing black frames under the same 60 fps limit for S seconds. With --picture
// (run in the show's working folder) those frames carry the name scroller's picture drawn with
// bare SFML: the black background, a name released every 1.5 s rising at 200 pixels a second,
// the overlay at opacity 0. With --visible they carry the whole show's timeline drawn with
// bare SFML and only the layers that can be seen: each logo while it is not transparent (the
// intro's 17 s), then each name while it is on the screen (one text each,
// built once) and the overlay while the picture fades in from black. The black background is
// left out there: it paints the black that each frame is cleared to.

#include "scenes/names.hpp"
#include "state/picture.hpp"

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/Sprite.hpp>
#include <SFML/Graphics/Text.hpp>
#include <SFML/Graphics/Texture.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/Window/Event.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

struct Picture {
    sf::Font font;
    sf::Texture black;
    sf::Sprite background;
    sf::Sprite overlay;
    sf::Text text;
    std::vector<sf::String> names;
    std::vector<float> y;
    float releaseTimer = 0.0f;

    bool load()
    {
        if (!font.loadFromFile("assets/font.ttf") || !black.loadFromFile("assets/black.png"))
            return false;
        black.setRepeated(true);
        background.setTexture(black, true);
        background.setTextureRect(sf::IntRect(0, 0, pictureWidth, pictureHeight));
        overlay = background;
        overlay.setColor(sf::Color(255, 255, 255, 0));
        text.setFont(font);
        text.setFillColor(sf::Color(255, 255, 255, 255));
        text.setCharacterSize(64);
        return true;
    }

    void draw(sf::RenderTarget& target, float dt)
    {
        releaseTimer += dt;
        if (releaseTimer > 1.5f && names.size() < scrollerNames.size()) {
            releaseTimer = 0.0f;
            const char* name = scrollerNames[names.size()];
            names.push_back(sf::String::fromUtf8(name, name + std::strlen(name)));
            y.push_back(static_cast<float>(pictureHeight));
        }
        target.draw(background);
        for (std::size_t i = 0; i < names.size(); ++i) {
            y[i] = y[i] - dt * 200.0f;
            text.setString(names[i]);
            const sf::FloatRect bounds = text.getGlobalBounds();
            text.setPosition((static_cast<float>(pictureWidth) - bounds.width) * 0.5f, y[i]);
            target.draw(text);
        }
        target.draw(overlay);
    }
};

// The show's timeline, drawn with only what can be seen.
struct VisiblePicture {
    sf::Font font;
    sf::Texture black;
    sf::Texture firstLogo;
    sf::Texture secondLogo;
    sf::Sprite first;
    sf::Sprite second;
    sf::Sprite overlay;
    std::vector<sf::Text> names;
    std::vector<float> y;
    float seconds = 0.0f;
    float releaseTimer = 0.0f;

    bool load()
    {
        if (!font.loadFromFile("assets/font.ttf") || !black.loadFromFile("assets/black.png") ||
            !firstLogo.loadFromFile("assets/tulvo.png") || !secondLogo.loadFromFile("assets/morbeku.png"))
            return false;
        black.setRepeated(true);
        overlay.setTexture(black, true);
        overlay.setTextureRect(sf::IntRect(0, 0, pictureWidth, pictureHeight));
        first.setTexture(firstLogo, true);
        second.setTexture(secondLogo, true);
        return true;
    }

    // 0 before `from`, rising to 1 over 2 s, 1 until `until`, falling to 0 over 2 s.
    static float fade(float t, float from, float until)
    {
        if (t < from || t > until + 2.0f)
            return 0.0f;
        if (t < from + 2.0f)
            return (t - from) / 2.0f;
        if (t < until)
            return 1.0f;
        return 1.0f - (t - until) / 2.0f;
    }

    static void drawSeen(sf::RenderTarget& target, sf::Sprite& sprite, float opacity)
    {
        const sf::Uint8 alpha = static_cast<sf::Uint8>(static_cast<int>(opacity * 255.0f));
        if (alpha == 0)
            return;
        sprite.setColor(sf::Color(255, 255, 255, alpha));
        target.draw(sprite);
    }

    void draw(sf::RenderTarget& target, float dt)
    {
        seconds += dt;
        if (seconds < 17.0f) {
            drawSeen(target, first, fade(seconds, 2.0f, 7.0f));
            drawSeen(target, second, fade(seconds, 7.0f, 12.0f));
            return;
        }
        releaseTimer += dt;
        if (releaseTimer > 1.5f && names.size() < scrollerNames.size()) {
            releaseTimer = 0.0f;
            const char* name = scrollerNames[names.size()];
            sf::Text text(sf::String::fromUtf8(name, name + std::strlen(name)), font, 64);
            text.setFillColor(sf::Color(255, 255, 255, 255));
            names.push_back(text);
            y.push_back(static_cast<float>(pictureHeight));
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            y[i] = y[i] - dt * 200.0f;
            if (y[i] < -100.0f || y[i] >= static_cast<float>(pictureHeight))
                continue;
            names[i].setPosition((static_cast<float>(pictureWidth) - names[i].getGlobalBounds().width) * 0.5f,
                                 y[i]);
            target.draw(names[i]);
        }
        drawSeen(target, overlay, std::max(0.0f, 1.0f - (seconds - 17.0f) / 2.0f));
    }
};

int usage()
{
    std::cerr << "usage: bench-window [--seconds S [--picture | --visible]]" << std::endl;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    float seconds = 0.0f;
    bool picture = false;
    bool visible = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::strtof(argv[++i], nullptr);
        else if (std::strcmp(argv[i], "--picture") == 0)
            picture = true;
        else if (std::strcmp(argv[i], "--visible") == 0)
            visible = true;
        else
            return usage();
    }
    if (picture && visible)
        return usage();

    sf::RenderWindow window;
    window.create(sf::VideoMode(pictureWidth, pictureHeight, 32), "Zembrak - MORBEKU", sf::Style::Default,
                  sf::ContextSettings());
    window.setFramerateLimit(framesPerSecond);
    window.setVerticalSyncEnabled(true);
    window.setActive(true);
    window.setMouseCursorVisible(false);
    window.clear(sf::Color(0, 0, 0, 255));
    window.display();

    Picture scene;
    if (picture && !scene.load()) {
        std::cerr << "bench-window: --picture needs assets/font.ttf and assets/black.png" << std::endl;
        return 1;
    }
    VisiblePicture show;
    if (visible && !show.load()) {
        std::cerr
            << "bench-window: --visible needs assets/font.ttf and the images of black, tulvo and morbeku"
            << std::endl;
        return 1;
    }

    sf::Clock clock;
    sf::Clock frameClock;
    while (clock.getElapsedTime().asSeconds() < seconds) {
        const float dt = frameClock.restart().asSeconds();
        sf::Event event;
        while (window.pollEvent(event)) {
        }
        window.clear(sf::Color(0, 0, 0, 255));
        if (picture)
            scene.draw(window, dt);
        else if (visible)
            show.draw(window, dt);
        window.display();
    }
    window.close();
    return 0;
}
