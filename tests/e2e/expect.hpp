#pragma once

// Small helpers shared by the e2e test files: waiting for the window's frames, and the JSON
// library's own messages, computed here with the same library the program uses.

#include "frame_watch.hpp"

#include "support/show_run.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace e2e {

// Waits, while the program runs, until the window has shown `count` frames since the watch
// began; false at the safety net's limit or when the program has ended.
inline bool waitForFrames(const FrameWatch& watch, support::ShowRun& run, std::size_t count,
                          double limit = support::windowLimit)
{
    for (const double until = support::now() + limit; support::now() < until; support::sleepFor(0.005)) {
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

} // namespace e2e
