#pragma once

// The frames that a window shows, as the X server sees them: the GL driver puts each finished
// frame into the window, and every such drawing is reported by the server's DAMAGE extension
// with the server's own time stamp. Tests measure the program's timing against these frames
// rather than against a clock that a busy machine stretches. The X headers stay in the .cpp.

#include "support/virtual_display.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class FrameWatch {
public:
    // Watches the window from now on, on a connection of its own to the display.
    FrameWatch(const std::string& displayName, support::XWindow window);
    ~FrameWatch();
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    bool ready() const { return reader.joinable(); }

    // Notes the server's present time, after every request sent to the server so far (by any
    // client) has been handled; returns it in the frames' milliseconds.
    double mark();

    // The server times (milliseconds, counted from the first report) at which frames were
    // put into the window so far.
    std::vector<double> frames() const;
    // How many frames were put into the window after the given mark.
    std::size_t framesAfter(double markMs) const;

private:
    void readEvents();
    double unwrap(unsigned long serverTime);

    _XDisplay* connection = nullptr; // the reader's own
    _XDisplay* marker = nullptr;     // used by mark() only, from the test's thread
    unsigned long damage = 0;
    unsigned long markWindow = 0;
    unsigned long markAtom = 0;
    int damageEvent = 0;
    std::thread reader;
    std::atomic<bool> stopping{false};

    mutable std::mutex lock;
    std::vector<double> seen;
    std::vector<double> marks;
    bool haveBase = false;
    std::uint32_t lastStamp = 0;
    double lastMs = 0;
};

// The window's first reports may come before the show's first frame after loading: the
// window's first paint and its black frame (two or three reports in our runs). From this index
// on, every report is one of the show's own frames, whenever the watch began.
constexpr std::size_t firstShowFrame = 4;

// The sum, in milliseconds, of the longest `count` intervals between consecutive frames (of all
// of them when there are fewer).
double longestIntervals(const std::vector<double>& frames, std::size_t count);

} // namespace e2e
