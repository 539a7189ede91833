#pragma once

// A stop asked for by a signal (SIGINT, SIGTERM, SIGHUP), which every wait of the tool sees.
// The handler only records the signal and writes a byte to a pipe: a wait that polls the
// pipe's read end wakes at once, whichever thread the signal came to, and a wait on a
// condition variable looks at the flag at least every few milliseconds.

namespace StopRequest {

// Installs the handlers and ignores SIGPIPE (a dead child shows up as a failed write, not as
// the end of the tool). Call once, before any thread or child is started.
bool install();
// The signal that asked for the stop, or 0.
int signalNumber();
inline bool requested() { return signalNumber() != 0; }
// A descriptor that is readable from the moment a stop is asked for, for poll(); -1 before
// install().
int fd();

} // namespace StopRequest
