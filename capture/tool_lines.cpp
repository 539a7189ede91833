/*
 * Writes the tool's messages through one switchable stream and turns failures and stop signals
 * into exit statuses. ShowLinesSilenced points that stream at the real error buffer while
 * std::cerr and sf::err() discard their output, and its destructor undoes both.
 */
#include "capture/tool_lines.hpp"

#include "app/show_driver.hpp"
#include "capture/stop.hpp"

#include <SFML/System/Err.hpp>

#include <cstdio>
#include <iostream>

namespace {

std::ostream* currentToolLines = &std::cerr;

} // namespace

std::ostream& toolLines() { return *currentToolLines; }

void say(const std::string& message) { toolLines() << "morbeku-capture: " << message << std::endl; }

int stoppedBySignal(bool video)
{
    const int signalNumber = StopRequest::signalNumber();
    say("stopped by signal " + std::to_string(signalNumber) + (video ? "; no video written" : ""));
    return 128 + signalNumber;
}

RunEnd goesOnIf(bool succeeded, const std::string& failure)
{
    if (succeeded)
        return std::nullopt;
    // A step cut short by a signal also reports failure, so the signal is checked before the
    // failure is said.
    if (StopRequest::requested())
        return stoppedBySignal(true);
    say(failure);
    return 1;
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string frameTimeText(std::int64_t frame)
{
    return secondsText(static_cast<double>(frame) / framesPerSecond);
}

// ownLines must take the real buffer before the body replaces it. Only one may live at a time: a
// second would take the first's discarding buffer.
ShowLinesSilenced::ShowLinesSilenced()
    : ownLines(std::cerr.rdbuf()), cerrBuffer(std::cerr.rdbuf()), sfmlBuffer(sf::err().rdbuf())
{
    currentToolLines = &ownLines;
    std::cerr.rdbuf(&nowhere);
    sf::err().rdbuf(&nowhere);
}

ShowLinesSilenced::~ShowLinesSilenced()
{
    std::cerr.rdbuf(cerrBuffer);
    sf::err().rdbuf(sfmlBuffer);
    currentToolLines = &std::cerr;
}
