#include "capture/stop.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

namespace {

// Written by the signal handler, so it must not take a lock.
static_assert(std::atomic<int>::is_always_lock_free, "the stop flag is set from a signal handler");
std::atomic<int> stopSignal{0};
// The pipe is never read: once a byte is in it, its read end stays readable for every poll.
int wakeRead = -1;
int wakeWrite = -1;

void onStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    int none = 0;
    // The first signal is the one reported.
    stopSignal.compare_exchange_strong(none, signalNumber);
    const char byte = 1;
    if (::write(wakeWrite, &byte, 1) < 0) {
        // Full or gone: the pipe is readable already, or nobody waits on it.
    }
    errno = savedErrno;
}

} // namespace

namespace StopRequest {

bool install()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    wakeRead = fds[0];
    wakeWrite = fds[1];

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking call in the thread that takes the signal returns with EINTR.
    action.sa_flags = 0;
    bool ok = true;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ok = sigaction(signalNumber, &action, nullptr) == 0 && ok;
    signal(SIGPIPE, SIG_IGN);
    return ok;
}

int signalNumber() { return stopSignal.load(); }

int fd() { return wakeRead; }

} // namespace StopRequest
