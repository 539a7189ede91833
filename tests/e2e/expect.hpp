#pragma once

// Small helpers shared by the test files: the JSON library's own messages, computed here with
// the same library the program uses, and the usual way to run the program for one look.

#include "harness.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace e2e {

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
inline void runOneFrame(const VirtualDisplay& display, ShowRun& run, double timeout = 60.0)
{
    display.setEscape(true);
    ASSERT_TRUE(run.start());
    const bool ended = run.waitForExit(timeout);
    display.setEscape(false);
    ASSERT_TRUE(ended) << "the program did not end within " << timeout << " s";
}

// The process ended by itself with status 0.
inline void expectCleanExit(const ShowRun& run)
{
    EXPECT_TRUE(run.exitedNormally()) << "ended by signal " << run.signalNumber();
    EXPECT_EQ(run.exitStatus(), 0);
}

} // namespace e2e
