#include "app/config.hpp"
#include "app/display_check.hpp"
#include "app/frame.hpp"
#include "app/screen_fit.hpp"
#include "state/picture.hpp"
#include "state/show_state.hpp"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/System/Clock.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>

#include <iostream>
#include <locale>
#include <string>

int main(int, char**)
{
    useParentConsole();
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

    sf::RenderWindow window;
    // Style 8 is full screen; 7 is the default: title bar, resizable frame, close button.
    window.create(sf::VideoMode(pictureWidth, pictureHeight, 32), sf::String(windowTitle, std::locale()),
                  fullscreenFlag ? sf::Style::Fullscreen : sf::Style::Default, sf::ContextSettings());
    setWindowIcon(window);
    // SFML 2.5 centres a new window by the screen's width on both axes, which puts it off the
    // bottom of a 1920x1080 screen, and the screen of a desk with two monitors spans both, so
    // that its middle is the bezel: place it in the middle of the primary monitor, or of the
    // screen by its real size where the display names none. A window manager may still move it.
    if (!fullscreenFlag && !placeWindowInWorkArea(window)) {
        const sf::VideoMode screen = sf::VideoMode::getDesktopMode();
        const sf::IntRect area = placementArea(displayMonitors(), sf::Vector2u(screen.width, screen.height));
        window.setPosition(centredPosition(area, window.getSize()));
    }
    // A full-screen window takes the screen's size: the picture is fitted into it whole. At
    // 1920x1080 the default view stays, so the frames are the very same.
    if (window.getSize() != sf::Vector2u(pictureWidth, pictureHeight))
        window.setView(pictureView(window.getSize()));
    window.setFramerateLimit(framesPerSecond);
    window.setVerticalSyncEnabled(vsyncFlag);
    window.setActive(true);
    window.setMouseCursorVisible(false);

    // The window stands black while the rest loads.
    window.clear(sf::Color(0, 0, 0, 255));
    window.display();

    loadShow();
    // Where the show's lines have nowhere to go, the viewer reads them before it begins.
    showKeptLines(KeptLines::beforeShow, &window);

    sf::Clock clock;
    clock.restart();
    while (running) {
        const float frameTime = clock.restart().asSeconds();

        if (sf::Keyboard::isKeyPressed(sf::Keyboard::Escape))
            running = false;

        sf::Event event;
        // A resized window (by a window manager fitting it to a smaller screen, or by the
        // viewer) gets the picture fitted again, its aspect kept; at 1920x1080 that view is
        // the default one. Every other event is dropped.
        while (window.pollEvent(event)) {
            if (event.type == sf::Event::Closed)
                running = false;
            else if (event.type == sf::Event::Resized)
                window.setView(pictureView(sf::Vector2u(event.size.width, event.size.height)));
        }

        frameStep(window, frameTime);
        window.display();
    }

    window.close();
    showKeptLines(KeptLines::afterShow, nullptr);
    return 0;
}
