#include "frame_watch.hpp"

#include "support/clock.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace e2e {

FrameWatch::FrameWatch(const std::string& displayName, support::XWindow window)
{
    connection = XOpenDisplay(displayName.c_str());
    marker = XOpenDisplay(displayName.c_str());
    if (connection == nullptr || marker == nullptr) {
        std::cerr << "FrameWatch: cannot connect to display " << displayName << "." << std::endl;
        return;
    }
    int damageError = 0;
    if (!XDamageQueryExtension(connection, &damageEvent, &damageError)) {
        std::cerr << "FrameWatch: the display has no DAMAGE extension." << std::endl;
        return;
    }
    int major = 1;
    int minor = 1;
    XDamageQueryVersion(connection, &major, &minor);
    // One report for every drawing into the window, however little it changes.
    damage = XDamageCreate(connection, window, XDamageReportRawRectangles);

    // A window of ours, never mapped, whose property the marker changes: the change comes back
    // to the reader with the server's time.
    markWindow = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
    markAtom = XInternAtom(connection, "MORBEKU_TEST_MARK", False);
    XSelectInput(connection, markWindow, PropertyChangeMask);
    XSync(connection, False);
    reader = std::thread(&FrameWatch::readEvents, this);
}

FrameWatch::~FrameWatch()
{
    stopping = true;
    if (reader.joinable())
        reader.join();
    if (connection != nullptr) {
        if (damage != 0)
            XDamageDestroy(connection, damage);
        if (markWindow != 0)
            XDestroyWindow(connection, markWindow);
        XCloseDisplay(connection);
    }
    if (marker != nullptr)
        XCloseDisplay(marker);
}

double FrameWatch::unwrap(unsigned long serverTime)
{
    // Server time is a 32-bit count of milliseconds that may wrap; only its steps are used.
    const auto stamp = static_cast<std::uint32_t>(serverTime);
    if (!haveBase) {
        haveBase = true;
        lastStamp = stamp;
        lastMs = 0;
    }
    lastMs += static_cast<double>(static_cast<std::uint32_t>(stamp - lastStamp));
    lastStamp = stamp;
    return lastMs;
}

void FrameWatch::readEvents()
{
    const int fd = ConnectionNumber(connection);
    while (!stopping) {
        if (XPending(connection) == 0) {
            pollfd waiting{fd, POLLIN, 0};
            poll(&waiting, 1, 20);
            if (XPending(connection) == 0)
                continue;
        }
        XEvent event;
        XNextEvent(connection, &event);
        std::lock_guard<std::mutex> guard(lock);
        if (event.type == damageEvent + XDamageNotify) {
            const auto& report = reinterpret_cast<const XDamageNotifyEvent&>(event);
            const double at = unwrap(report.timestamp);
            // One frame may reach the server as several rectangles or requests, all in the
            // same millisecond; frames themselves are milliseconds apart.
            if (seen.empty() || seen.back() != at)
                seen.push_back(at);
        } else if (event.type == PropertyNotify && event.xproperty.window == markWindow) {
            marks.push_back(unwrap(event.xproperty.time));
        }
    }
}

double FrameWatch::mark()
{
    if (!ready())
        return -1;
    std::size_t before = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        before = marks.size();
    }
    const unsigned char value = 1;
    XChangeProperty(marker, markWindow, markAtom, XA_INTEGER, 8, PropModeReplace, &value, 1);
    XSync(marker, False);
    // The reader sees the change within a poll of its own; the limit is a safety net.
    const double until = support::now() + 60.0;
    while (support::now() < until) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (marks.size() > before)
                return marks[before];
        }
        support::sleepFor(0.001);
    }
    std::cerr << "FrameWatch: the mark did not come back from the server." << std::endl;
    return -1;
}

std::vector<double> FrameWatch::frames() const
{
    std::lock_guard<std::mutex> guard(lock);
    return seen;
}

std::size_t FrameWatch::framesAfter(double markMs) const
{
    std::lock_guard<std::mutex> guard(lock);
    return std::size_t(std::count_if(seen.begin(), seen.end(), [&](double at) { return at > markMs; }));
}

double longestIntervals(const std::vector<double>& frames, std::size_t count)
{
    std::vector<double> intervals;
    for (std::size_t i = 1; i < frames.size(); ++i)
        intervals.push_back(frames[i] - frames[i - 1]);
    std::sort(intervals.begin(), intervals.end(), std::greater<double>());
    double sum = 0;
    for (std::size_t i = 0; i < intervals.size() && i < count; ++i)
        sum += intervals[i];
    return sum;
}

} // namespace e2e
