#include "capture/song_loop.hpp"

#include "app/show_driver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

std::int32_t playerMilliseconds(double milliseconds)
{
    const double low = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    const double high = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (std::isnan(milliseconds))
        return 0;
    const double cut = std::trunc(milliseconds);
    return static_cast<std::int32_t>(cut < low ? low : (cut > high ? high : cut));
}

std::uint64_t loopStartFrame(double loopToMs, unsigned sampleRate, unsigned channelCount,
                             std::uint64_t frameCount)
{
    // The library gets the loop point as whole milliseconds and turns it into a sample index
    // rounded to the nearest interleaved sample, then up to a whole frame. A point before the
    // start is refused (its sample index comes out negative).
    const std::int64_t ms = playerMilliseconds(loopToMs);
    if (ms < 0 || channelCount == 0)
        return 0;
    const std::uint64_t interleaved =
        (static_cast<std::uint64_t>(ms) * 1000u * sampleRate * channelCount + 500000u) / 1000000u;
    const std::uint64_t frame = (interleaved + channelCount - 1) / channelCount;
    return frame < frameCount ? frame : 0;
}

std::uint64_t loopedFrame(std::uint64_t position, std::uint64_t loopStart, std::uint64_t frameCount)
{
    if (position < frameCount)
        return position;
    return loopStart + (position - frameCount) % (frameCount - loopStart);
}

std::int64_t streamPosition(std::int64_t videoFrame, std::int64_t songStartFrame, unsigned sampleRate)
{
    return static_cast<std::int64_t>(
        std::llround(static_cast<double>(videoFrame - songStartFrame) * sampleRate / framesPerSecond));
}

float playerGain(std::int32_t volume)
{
    if (volume < 0)
        return 1.0f;
    return std::min(static_cast<float>(volume) * 0.01f, 1.0f);
}
