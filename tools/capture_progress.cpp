/*
 * Reports frames done, speed and time left on standard error, redrawing one line on a terminal and
 * adding lines to a log. The rate counts from construction or the last restartClock(), and
 * finish() forces a final report past the time limit.
 */
#include "tools/capture_progress.hpp"

#include "state/picture.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

Progress::Progress(std::int64_t total) : total(total), interactive(isatty(STDERR_FILENO) == 1) {}

void Progress::restartClock(std::int64_t done)
{
    doneAtStart = done;
    startSeconds = seconds();
}

void Progress::update(std::int64_t done, bool force)
{
    const float now = seconds();
    // In place on a terminal; in a log one line now and then.
    const float every = interactive ? 0.25f : 10.0f;
    // lastShown starts at -1, so a terminal gets its first line at once, a log after about nine
    // seconds.
    if (!force && now - lastShown < every)
        return;
    lastShown = now;
    std::string of;
    const std::int64_t whole = total > 0 ? total : estimate;
    if (total > 0)
        of = " of " + std::to_string(total);
    else if (estimate > 0)
        of = " of ~" + std::to_string(estimate);
    const double elapsed = now - startSeconds;
    const double rate = elapsed > 0.0 ? static_cast<double>(done - doneAtStart) / elapsed : 0.0;
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.2f", rate / framesPerSecond);
    std::string left;
    if (whole > done && rate > 0.0) {
        // Rounded to whole seconds: 900 frames left at 10 per second give 90, shown as 1:30.
        const long seconds = static_cast<long>(static_cast<double>(whole - done) / rate + 0.5);
        char text[32];
        std::snprintf(text, sizeof text, ", %ld:%02ld left", seconds / 60, seconds % 60);
        left = text;
    }
    // The trailing spaces cover what a longer earlier line left behind.
    std::cerr << (interactive ? "\r" : "") << "morbeku-capture: frame " << done << of << ", " << speed
              << "x real time" << left << (interactive ? "   " : "\n") << std::flush;
    shown = true;
}

void Progress::finish(std::int64_t done)
{
    update(done, true);
    if (interactive && shown)
        std::cerr << std::endl;
}
