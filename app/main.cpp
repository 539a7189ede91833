#include "app/config.hpp"
#include "app/frame.hpp"
#include "app/globals.hpp"
#include "scenes/shared_state.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>

#include <locale>

int main(int, char**)
{
    loadConfig();

    sf::RenderWindow window;
    // Style 8 is full screen; 7 is the default: title bar, resizable frame, close button.
    window.create(sf::VideoMode(1920, 1080, 32), sf::String(windowTitle, std::locale()),
                  fullscreenFlag ? sf::Style::Fullscreen : sf::Style::Default, sf::ContextSettings());
    window.setFramerateLimit(60);
    window.setVerticalSyncEnabled(vsyncFlag);
    window.setActive(true);
    window.setMouseCursorVisible(false);

    // The window stands black while the rest loads.
    window.clear(sf::Color(0, 0, 0, 255));
    window.display();

    loadShow();

    sf::Clock clock;
    clock.restart();
    while (running) {
        const float frameTime = clock.restart().asSeconds();

        if (sf::Keyboard::isKeyPressed(sf::Keyboard::Escape))
            running = false;

        sf::Event event;
        while (window.pollEvent(event)) {
            if (event.type == sf::Event::Closed)
                running = false;
        }

        frameStep(window, frameTime);
        window.display();
    }

    window.close();
    return 0;
}
