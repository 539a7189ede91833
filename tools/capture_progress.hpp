#pragma once

// The capture's progress line on standard error: frames done, of how many, the speed against
// the show's own clock and, once the total is known, the time left.

#include <SFML/System/Clock.hpp>

#include <cstdint>

class Progress {
public:
    explicit Progress(std::int64_t total);

    void setTotal(std::int64_t frames) { total = frames; }
    // A rough total, shown with a "~", until the real one is known.
    void setEstimate(std::int64_t frames) { estimate = frames; }
    // Frames from now on count from here for the speed (e.g. after a pass that finds the end).
    void restartClock(std::int64_t done);
    void update(std::int64_t done, bool force = false);
    void finish(std::int64_t done);
    float seconds() const { return clock.getElapsedTime().asSeconds(); }

private:
    std::int64_t total;
    std::int64_t estimate = 0;
    std::int64_t doneAtStart = 0;
    float startSeconds = 0.0f;
    bool interactive;
    bool shown = false;
    float lastShown = -1.0f;
    sf::Clock clock;
};
