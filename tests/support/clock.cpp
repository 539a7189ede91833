/*
 * Reads the steady clock in fractional seconds and sleeps for such spans; only differences between
 * readings mean anything.
 */
#include "support/clock.hpp"

#include <chrono>
#include <thread>

namespace support {

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleepFor(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace support
