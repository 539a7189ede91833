#include "app/display_check.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace {

BOOL CALLBACK addMonitor(HMONITOR handle, HDC, LPRECT, LPARAM data)
{
    auto& monitors = *reinterpret_cast<std::vector<Monitor>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(handle, &info)) {
        const RECT& r = info.rcMonitor;
        monitors.push_back({sf::IntRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
                            (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    return TRUE;
}

} // namespace

// A Windows desktop is there whenever a program with a window runs.
bool displayAvailable(std::string& why)
{
    why.clear();
    return true;
}

std::vector<Monitor> displayMonitors()
{
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

namespace {

// Whether this standard stream of the process already goes somewhere: to a file or a pipe
// that the parent handed it (morbeku.exe 2> log.txt).
bool streamBound(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void useParentConsole()
{
    const bool outBound = streamBound(STD_OUTPUT_HANDLE);
    const bool errorBound = streamBound(STD_ERROR_HANDLE);
    if (outBound && errorBound)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // The C streams of a GUI program point nowhere; point those that go nowhere at the
    // console, and the C++ streams follow, since they write through them.
    std::FILE* stream = nullptr;
    if (!outBound)
        freopen_s(&stream, "CONOUT$", "w", stdout);
    if (!errorBound)
        freopen_s(&stream, "CONOUT$", "w", stderr);
}

// The exe's icon resource (packaging/windows/morbeku.rc names it 1).
void setWindowIcon(sf::Window& window)
{
    const HWND handle = window.getSystemHandle();
    const HINSTANCE module = GetModuleHandleW(nullptr);
    const struct {
        WPARAM which;
        int width, height;
    } sizes[] = {{ICON_BIG, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)},
                 {ICON_SMALL, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)}};
    for (const auto& size : sizes) {
        // Kept for the process's life, as the window shows it until it closes.
        const HANDLE icon =
            LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size.width, size.height, LR_DEFAULTCOLOR);
        if (icon != nullptr)
            SendMessageW(handle, WM_SETICON, size.which, reinterpret_cast<LPARAM>(icon));
    }
}
