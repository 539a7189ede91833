// Keeps wine's desktop up for the length of a test. wine starts its desktop (an explorer
// process) for the first program that wants a window, waits at most 10 s for it, and ends it a
// second after the last program on it has gone; so every program of a test would start it
// again, and on two busy cores that start has taken longer than 10 s, leaving the program
// that asked with no window at all. This program makes a hidden window, which brings the
// desktop up and keeps it, writes a file named "ready" in its working folder, and keeps the
// window until a file named "stop" appears there (or two hours have passed).
// Ends with status 0, or 2 when it got no window, so that the test may start it again.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int)
{
    const HWND window =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 2;
    const HANDLE ready =
        CreateFileW(L"ready", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 3;
    CloseHandle(ready);
    // Messages are answered meanwhile, so that nothing that sends one to every window waits on
    // this one.
    for (int i = 0; i < 2 * 3600 * 20 && GetFileAttributesW(L"stop") == INVALID_FILE_ATTRIBUTES; ++i) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    DestroyWindow(window);
    return 0;
}
