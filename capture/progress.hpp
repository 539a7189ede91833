#pragma once

// The capture's progress line on standard error: frames done, of how many, the speed against
// the show's own clock and, once the total is known, the time left. Its clock starts when the
// object is made: make it when the frames it counts start.

#include <cstdint>
#include <functional>
#include <ostream>
#include <streambuf>

// Seconds on the process's steady clock.
double steadySeconds();

class Progress {
public:
    // Seconds on some steady clock.
    using Clock = std::function<double()>;

    // `interactive`: the line is rewritten in place (a terminal), otherwise one line now and
    // then (a log). By default on standard error, by the process's steady clock. The line goes
    // to the stream's buffer as it is when the object is made (so not through OtherLinesApart).
    explicit Progress(std::int64_t total);
    Progress(std::int64_t total, bool interactive, std::ostream& stream, Clock clock);

    void setTotal(std::int64_t frames) { total = frames; }
    // A rough total, shown with a "~", until the real one is known.
    void setEstimate(std::int64_t frames) { estimate = frames; }
    // Shows the line when it is due: the first once a frame is done and a line's interval has
    // passed since the start, so that the first speed shown is measured, then once an interval.
    void update(std::int64_t done, bool force = false);
    // Shows the last line (when a frame was done at all) and ends it.
    void finish(std::int64_t done);
    // Ends a line rewritten in place, so that another line can follow on a line of its own.
    void endLine();

private:
    std::int64_t total;
    std::int64_t estimate = 0;
    bool interactive;
    std::ostream out;
    Clock clock;
    double startSeconds;
    double lastShown;
    bool shown = false;
    bool lineOpen = false; // a line in place, not ended yet
};

// While it lives, whatever else is written to `stream` (std::cerr: the show's lines, the
// tool's own) starts on a line of its own when the progress line stands in place unended.
class OtherLinesApart : public std::streambuf {
public:
    OtherLinesApart(std::ostream& stream, Progress& progress);
    ~OtherLinesApart() override;
    OtherLinesApart(const OtherLinesApart&) = delete;
    OtherLinesApart& operator=(const OtherLinesApart&) = delete;

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::ostream& stream;
    Progress& progress;
    std::streambuf* inner;
};
