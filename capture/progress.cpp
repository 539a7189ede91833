/*
 * Turns a running frame count into a line with speed and time left, and keeps other output from
 * being glued to it. The line goes straight to the buffer the stream had when Progress was made,
 * while OtherLinesApart later takes that stream over and ends an open line before passing text on.
 * So the Progress has to exist first and outlive the filter.
 */
#include "capture/progress.hpp"

#include "app/show_driver.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Progress::Progress(std::int64_t total) : Progress(total, isatty(STDERR_FILENO) == 1, std::cerr, steadySeconds)
{}

// The parameter has been moved from by the time the start is read, hence this->clock; that also
// relies on the clock member being declared before startSeconds.
Progress::Progress(std::int64_t total, bool interactive, std::ostream& stream, Clock clock)
    : total(total), interactive(interactive), out(stream.rdbuf()), clock(std::move(clock)),
      startSeconds(this->clock()), lastShown(startSeconds)
{}

void Progress::update(std::int64_t done, bool force)
{
    const double now = clock();
    // In place on a terminal; in a log one line now and then.
    const double every = interactive ? 0.25 : 10.0;
    if (done <= 0 || (!force && now - lastShown < every))
        return;
    lastShown = now;
    std::string of;
    // A total of 0 or less means unknown, and the estimate stands in for it.
    const std::int64_t whole = total > 0 ? total : estimate;
    if (total > 0)
        of = " of " + std::to_string(total);
    else if (estimate > 0)
        of = " of ~" + std::to_string(estimate);
    const double elapsed = now - startSeconds;
    // With 60 frames per second, 300 frames done in 2.5 s give a rate of 120, shown as 2.00x; of
    // 10800 frames, 10500 remain, which rounds to 88 s, shown as 1:28 left.
    const double rate = elapsed > 0.0 ? static_cast<double>(done) / elapsed : 0.0;
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.2f", rate / framesPerSecond);
    std::string left;
    if (whole > done && rate > 0.0) {
        const long seconds = static_cast<long>(static_cast<double>(whole - done) / rate + 0.5);
        char text[32];
        std::snprintf(text, sizeof text, ", %ld:%02ld left", seconds / 60, seconds % 60);
        left = text;
    }
    // The trailing spaces wipe what a slightly longer earlier line left behind.
    out << (interactive ? "\r" : "") << "morbeku-capture: frame " << done << of << ", " << speed
        << "x real time" << left << (interactive ? "   " : "\n") << std::flush;
    shown = true;
    lineOpen = interactive;
}

void Progress::finish(std::int64_t done)
{
    update(done, true);
    endLine();
}

void Progress::endLine()
{
    if (lineOpen)
        out << std::endl;
    lineOpen = false;
}

OtherLinesApart::OtherLinesApart(std::ostream& stream, Progress& progress)
    : stream(stream), progress(progress), inner(stream.rdbuf())
{
    stream.rdbuf(this);
}

OtherLinesApart::~OtherLinesApart() { stream.rdbuf(inner); }

// The filter sets up no buffer of its own, so single characters arrive here one by one; an
// end-of-file value carries no character and leaves the line open.
int OtherLinesApart::overflow(int c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    progress.endLine();
    return inner->sputc(traits_type::to_char_type(c));
}

std::streamsize OtherLinesApart::xsputn(const char* text, std::streamsize count)
{
    progress.endLine();
    return inner->sputn(text, count);
}

// A flush alone writes no text, so it does not end the progress line.
int OtherLinesApart::sync() { return inner->pubsync(); }
