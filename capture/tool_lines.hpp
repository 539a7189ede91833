#pragma once

// The tool's own lines on standard error, "morbeku-capture: ..." each, and how they stay apart
// from the show's: a part keeps the show's lines to itself (ShowLinesSilenced) but not these.

#include <cstdint>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

// Where the tool's lines go: std::cerr, or its buffer as it was while the show's lines are
// silenced.
std::ostream& toolLines();
// One line of the tool's: "morbeku-capture: " and the message.
void say(const std::string& message);

// How a step that can end the run ends it: the exit status (the step's line has said why), or
// none when the run goes on.
using RunEnd = std::optional<int>;

// Says that a stop signal ended the run (and, for a video, that none was written); the exit
// status for it, 128 + the signal's number.
int stoppedBySignal(bool video);

// How a video's run goes on after a step that may fail: on when it succeeded; otherwise it
// ends, through stoppedBySignal when a stop signal is why, or with the failure said.
RunEnd goesOnIf(bool succeeded, const std::string& failure);

// A moment of the show for a line: "12.345 s", and the same for a frame.
std::string secondsText(double seconds);
std::string frameTimeText(std::int64_t frame);

// While it lives, the show's own lines (its registries' on std::cerr, SFML's on sf::err()) go
// nowhere, and the tool's lines still go out.
class ShowLinesSilenced {
public:
    ShowLinesSilenced();
    ~ShowLinesSilenced();
    ShowLinesSilenced(const ShowLinesSilenced&) = delete;
    ShowLinesSilenced& operator=(const ShowLinesSilenced&) = delete;

private:
    // Takes what is written to it and throws it away.
    class Nowhere : public std::streambuf {
    protected:
        int overflow(int c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    };

    Nowhere nowhere;
    std::ostream ownLines;
    std::streambuf* cerrBuffer;
    std::streambuf* sfmlBuffer;
};
