// Preloaded into a program (LD_PRELOAD) to log the moment of every buffer swap: one line
// "swap BEFORE AFTER" per glXSwapBuffers call, in nanoseconds of CLOCK_MONOTONIC, appended
// to the file named by MORBEKU_SWAP_LOG. The line is written with one write() right after
// the swap returns, so the program's own pacing is disturbed by a system call of a few
// microseconds and nothing else.

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using SwapFunction = void (*)(void*, unsigned long);

SwapFunction realSwap = nullptr;
int logFile = -1;
bool opened = false;

long long nowNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void openOnce()
{
    if (opened)
        return;
    opened = true;
    void* symbol = dlsym(RTLD_NEXT, "glXSwapBuffers");
    std::memcpy(&realSwap, &symbol, sizeof realSwap);
    const char* path = std::getenv("MORBEKU_SWAP_LOG");
    if (path != nullptr && *path != '\0')
        logFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

} // namespace

// The GLX types are opaque here: Display* and an XID.
extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(void* display, unsigned long drawable)
{
    openOnce();
    const long long before = nowNanoseconds();
    if (realSwap != nullptr)
        realSwap(display, drawable);
    const long long after = nowNanoseconds();
    if (logFile >= 0) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "swap %lld %lld\n", before, after);
        if (length > 0 && write(logFile, line, static_cast<size_t>(length)) < 0) {
            close(logFile);
            logFile = -1;
        }
    }
}
