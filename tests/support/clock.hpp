#pragma once

// Time as the tests take it: seconds on a steady clock, which no change of the wall clock moves.

namespace support {

double now();
void sleepFor(double seconds);

} // namespace support
