#pragma once

// Small helpers shared by the test files: the JSON library's own messages, computed here with
// the same library the program uses, and the usual way to run the program for one look.

#include "frame_watch.hpp"
#include "harness.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace e2e {

// Safety nets, not measurements: on an idle machine the window shows within a second of the
// start and the program ends within a second of being asked to. These limits only keep a hung
// program from holding up the run, so that no slow or busy machine reaches them; what the
// tests measure is counted in the show's own frames (FrameWatch) or its own sound.
constexpr double windowLimit = 180.0;
constexpr double exitLimit = 120.0;

// Waits, while the program runs, until the window has shown `count` frames since the watch
// began; false at the safety net's limit or when the program has ended.
inline bool waitForFrames(const FrameWatch& watch, ShowRun& run, std::size_t count,
                          double limit = windowLimit)
{
    for (const double until = now() + limit; now() < until; sleepFor(0.005)) {
        if (watch.frames().size() >= count)
            return true;
        if (!run.running())
            return watch.frames().size() >= count;
    }
    return false;
}

// The library's what() text for reading this text as the program reads a file.
inline std::string parseMessage(const std::string& text)
{
    try {
        nlohmann::json value;
        std::istringstream in(text);
        in >> value;
    } catch (const nlohmann::json::exception& error) {
        return error.what();
    }
    return "(no parse error)";
}

// The library's what() text for reading this value as the given type.
template <typename T>
std::string typeMessage(const nlohmann::json& value)
{
    try {
        (void)value.get<T>();
    } catch (const nlohmann::json::exception& error) {
        return error.what();
    }
    return "(no type error)";
}

// Starts the program with Escape held, so that it runs exactly one frame, and waits for it
// to end. The key stays held until the process has ended.
inline void runOneFrame(const VirtualDisplay& display, ShowRun& run,
                        double timeout = windowLimit + exitLimit)
{
    display.setEscape(true);
    ASSERT_TRUE(run.start());
    const bool ended = run.waitForExit(timeout);
    display.setEscape(false);
    ASSERT_TRUE(ended) << "the program did not end: " << run.ending();
}

// Holds Escape until the program has ended (on a busy machine a slow frame can outlast a short
// press); false when it has not ended within the limit.
inline bool holdEscapeUntilExit(const VirtualDisplay& display, ShowRun& run, double limit = exitLimit)
{
    display.setEscape(true);
    const bool ended = run.waitForExit(limit);
    display.setEscape(false);
    return ended;
}

// The process ended by itself with status 0.
inline void expectCleanExit(const ShowRun& run)
{
    EXPECT_TRUE(run.exitedNormally()) << run.ending();
    EXPECT_EQ(run.exitStatus(), 0) << run.ending();
}

} // namespace e2e
