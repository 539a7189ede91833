// What the windows tests ask Windows itself, from inside the wine session of a test:
//   wine_probe.exe frame
//     prints the primary monitor's work area and the frame that Windows puts around a client
//     area of the show's windowed style (SFML's default: title bar, resizable frame, close
//     button), as "work LEFT TOP RIGHT BOTTOM frame LEFT TOP RIGHT BOTTOM";
//   wine_probe.exe box FILE [SECONDS]
//     waits (at most SECONDS, default 900) for a message box titled as the show's window,
//     writes its text to FILE in UTF-8, presses its OK button, and ends with status 0; with 3
//     when none came.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Found {
    HWND box = nullptr;
};

BOOL CALLBACK lookAt(HWND window, LPARAM data)
{
    wchar_t type[64] = {};
    wchar_t title[128] = {};
    GetClassNameW(window, type, 64);
    GetWindowTextW(window, title, 128);
    // The dialog class that message boxes are made of.
    if (IsWindowVisible(window) && std::wcscmp(type, L"#32770") == 0 &&
        std::wcscmp(title, L"Zembrak - MORBEKU") == 0) {
        reinterpret_cast<Found*>(data)->box = window;
        return FALSE;
    }
    return TRUE;
}

// The box's text: its static control that is not the icon, the one with the longest text.
BOOL CALLBACK readText(HWND child, LPARAM data)
{
    wchar_t type[64] = {};
    GetClassNameW(child, type, 64);
    if (_wcsicmp(type, L"Static") == 0) {
        const int length = GetWindowTextLengthW(child);
        std::wstring text(std::size_t(length) + 1, L'\0');
        GetWindowTextW(child, text.data(), length + 1);
        text.resize(std::size_t(length));
        auto& best = *reinterpret_cast<std::wstring*>(data);
        if (text.size() > best.size())
            best = text;
    }
    return TRUE;
}

int frame()
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const POINT origin{0, 0};
    if (!GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info))
        return 4;
    RECT rectangle{0, 0, 0, 0};
    AdjustWindowRectEx(&rectangle,
                       WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_SYSMENU,
                       FALSE, 0);
    std::printf("work %ld %ld %ld %ld frame %ld %ld %ld %ld\n", info.rcWork.left, info.rcWork.top,
                info.rcWork.right, info.rcWork.bottom, -rectangle.left, -rectangle.top, rectangle.right,
                rectangle.bottom);
    return 0;
}

int box(const wchar_t* file, double seconds)
{
    Found found;
    for (double waited = 0; found.box == nullptr; waited += 0.05) {
        if (waited > seconds)
            return 3;
        EnumWindows(lookAt, reinterpret_cast<LPARAM>(&found));
        if (found.box == nullptr)
            Sleep(50);
    }
    std::wstring text;
    EnumChildWindows(found.box, readText, reinterpret_cast<LPARAM>(&text));
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), length, nullptr,
                            nullptr);
    std::FILE* out = _wfopen(file, L"wb");
    if (out == nullptr)
        return 5;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    // OK, as the viewer presses it.
    SendMessageW(found.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(found.box, IDOK)));
    return 0;
}

} // namespace

int wmain(int count, wchar_t** arguments)
{
    if (count == 2 && std::wcscmp(arguments[1], L"frame") == 0)
        return frame();
    if ((count == 3 || count == 4) && std::wcscmp(arguments[1], L"box") == 0)
        return box(arguments[2], count == 4 ? std::wcstod(arguments[3], nullptr) : 900.0);
    std::fprintf(stderr, "usage: wine_probe.exe frame | box FILE [SECONDS]\n");
    return 2;
}
