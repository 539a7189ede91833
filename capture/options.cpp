/*
 * Turns the command line into a CaptureOptions and works out from it which frames are needed.
 * parseOptions walks the arguments from left to right, checking an option's values as it meets
 * them, then tests how the options go together, and last turns the video's times into frames. Text
 * that does not fit is refused with a message in `error`. lastFrameNeeded then bounds the pass
 * over the show, and videoEndFrame, which needs that pass's counts, settles where the video ends.
 */
#include "capture/options.hpp"

#include "app/show_driver.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace {

// The one reader of the tool's numbers: decimal digits as they are typed ("5", "5.25", ".5"),
// with nothing else before, between or after them: no space, no sign, no exponent, no
// hexadecimal, no "inf". A count takes no decimal point.
template <typename Number>
bool readNumber(const std::string& text, Number& value)
{
    const bool fraction = std::is_floating_point<Number>::value;
    if (text.empty())
        return false;
    // from_chars alone would take a minus sign, and for a double an exponent or "inf", so those
    // are turned away first.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && !(fraction && c == '.'))
            return false;
    const char* end = text.data() + text.size();
    const std::from_chars_result read = std::from_chars(text.data(), end, value);
    // "1.2.3" gets through the loop above, but from_chars stops at the second point, short of the
    // end; "." alone and numbers too large for the type come back as errors.
    return read.ec == std::errc() && read.ptr == end;
}

bool parseSeconds(const std::string& text, const std::string& option, double& seconds, std::string& error)
{
    double value = 0.0;
    // The cap is one day. With no sign let through, the value cannot be below 0, and the cap keeps
    // the product in frameAt small.
    if (!readNumber(text, value) || !std::isfinite(value) || value > 86400.0) {
        error = option + " wants a time in seconds from 0 on, not '" + text + "'";
        return false;
    }
    seconds = value;
    return true;
}

bool parseCount(const std::string& text, const std::string& option, std::int64_t low, std::int64_t high,
                std::int64_t& count, std::string& error, const std::string& what)
{
    long long value = 0;
    if (!readNumber(text, value) || value < low || value > high) {
        error = option + " wants " + what + ", not '" + text + "'";
        return false;
    }
    count = value;
    return true;
}

bool endsWithPng(const std::string& path)
{
    // Without this a shorter path would make the subtraction below wrap round.
    if (path.size() < 4)
        return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

} // namespace

std::int64_t frameAt(double seconds)
{
    // The nearest frame, not the one before: at 60 frames a second 0.99 s is 59.4 and gives frame
    // 59, while 0.995 s is 59.7 and gives 60.
    return static_cast<std::int64_t>(std::llround(seconds * framesPerSecond));
}

// On false `options` may be partly filled, since values are stored as they are read.
bool parseOptions(int argc, char** argv, CaptureOptions& options, std::string& error)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // How many values the option wants, and whether they are there.
        auto values = [&](std::size_t count) {
            // The values sit at i + 1 to i + count: with three arguments an option at 0 can take
            // two values, one at 1 cannot.
            if (i + count < args.size())
                return true;
            error = arg + " wants " +
                    (count == 1   ? "a value"
                     : count == 2 ? "two values"
                                  : std::to_string(count) + " values");
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--still") {
            if (!values(2))
                return false;
            StillRequest still;
            if (!parseSeconds(args[i + 1], arg, still.seconds, error))
                return false;
            still.path = args[i + 2];
            if (!endsWithPng(still.path)) {
                error = "a still is written as PNG: '" + still.path + "' must end in .png";
                return false;
            }
            still.frame = frameAt(still.seconds);
            options.stills.push_back(still);
            i += 2;
        } else if (arg == "--video") {
            if (!values(1))
                return false;
            // An empty name is refused below, so a path already there means the option was seen
            // before.
            if (!options.videoPath.empty()) {
                error = "--video is given twice";
                return false;
            }
            options.videoPath = args[i + 1];
            if (options.videoPath.empty()) {
                error = "--video wants a file name";
                return false;
            }
            i += 1;
        } else if (arg == "--from" || arg == "--to") {
            if (!values(1))
                return false;
            const bool from = arg == "--from";
            if ((from && options.hasFrom) || (!from && options.hasTo)) {
                error = arg + " is given twice";
                return false;
            }
            if (!parseSeconds(args[i + 1], arg, from ? options.fromSeconds : options.toSeconds, error))
                return false;
            (from ? options.hasFrom : options.hasTo) = true;
            i += 1;
        } else if (arg == "--jobs") {
            if (!values(1))
                return false;
            if (options.hasJobs) {
                error = "--jobs is given twice";
                return false;
            }
            std::int64_t jobs = 0;
            if (!parseCount(args[i + 1], arg, 1, maxJobs, jobs, error,
                            "a number of processes from 1 to " + std::to_string(maxJobs)))
                return false;
            options.jobs = static_cast<unsigned>(jobs);
            options.hasJobs = true;
            i += 1;
        } else if (arg == "--part") {
            if (!values(4))
                return false;
            const std::int64_t most = std::int64_t{86400} * framesPerSecond;
            if (!parseCount(args[i + 1], arg, 0, most, options.partFirstFrame, error, "frame numbers") ||
                !parseCount(args[i + 2], arg, 1, most, options.partEndFrame, error, "frame numbers") ||
                !parseCount(args[i + 3], arg, 1, 1024, options.partCores, error, "a number of cores"))
                return false;
            if (options.partEndFrame <= options.partFirstFrame || args[i + 4].empty()) {
                error = "--part wants FIRST END CORES FILE with END after FIRST";
                return false;
            }
            options.partPath = args[i + 4];
            options.part = true;
            i += 4;
        } else {
            error = "unknown argument '" + arg + "'";
            return false;
        }
    }
    // Help skips the tests of how options combine, so it works beside an otherwise incomplete
    // command.
    if (options.help)
        return true;

    if (options.part) {
        if (!options.stills.empty() || !options.videoPath.empty() || options.hasFrom || options.hasTo ||
            options.hasJobs) {
            error = "--part goes alone";
            return false;
        }
        return true;
    }
    if (options.hasJobs && options.videoPath.empty()) {
        error = "--jobs only splits a --video";
        return false;
    }
    if ((options.hasFrom || options.hasTo) && options.videoPath.empty()) {
        error = "--from and --to only limit a --video";
        return false;
    }
    // Without --from this is frame 0. Without --to the end is 0 too and means nothing, so hasTo
    // has to be asked before videoEndFrame is used.
    options.videoFirstFrame = frameAt(options.fromSeconds);
    options.videoEndFrame = frameAt(options.toSeconds);
    // Compared in frames, not seconds: 1.0 and 1.005 s both round to frame 60 and would leave an
    // empty video.
    if (options.hasTo && options.videoEndFrame <= options.videoFirstFrame) {
        error = "--to must come at least one frame (1/60 s) after --from";
        return false;
    }
    if (options.stills.empty() && options.videoPath.empty()) {
        error = "nothing to do: ask for --still or --video";
        return false;
    }
    return true;
}

std::int64_t lastFrameNeeded(const CaptureOptions& options)
{
    const bool video = !options.videoPath.empty();
    if (video && !options.hasTo)
        return -1;
    std::int64_t last = -1;
    for (const StillRequest& still : options.stills)
        last = std::max(last, still.frame);
    // The end is one past the last frame, hence the 1 less. A still at frame 300 beside a video
    // ending at 240 needs the frames up to 300.
    if (video)
        last = std::max(last, options.videoEndFrame - 1);
    return last;
}

std::int64_t videoEndFrame(const CaptureOptions& options, bool inParts, std::int64_t framesRun,
                           std::int64_t videoFramesWritten)
{
    if (!inParts)
        return options.videoFirstFrame + videoFramesWritten;
    // Frames count from 0, so framesRun is also one past the last frame run: --to at frame 600 in
    // a show of 450 frames gives 450.
    return options.hasTo ? std::min(options.videoEndFrame, framesRun) : framesRun;
}
