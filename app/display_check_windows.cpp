#include "app/display_check.hpp"
#include "state/picture.hpp"

#include "app/config.hpp"
#include "state/show_state.hpp"

#include <SFML/System/Err.hpp>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>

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

std::string withError(const char* what, DWORD error)
{
    return error != 0 ? std::string(what) + " (error " + std::to_string(error) + ")" : std::string(what);
}

} // namespace

// SFML's first act is a hidden window with an OpenGL context of its own, shared by every
// later one. Where the desktop gives no window (a session without an interactive desktop, or
// under wine a desktop that did not come up in time) or no OpenGL for it, SFML goes on without
// a context and the process dies in its first OpenGL call. So the same steps are tried here
// first, and undone: a hidden window, an OpenGL pixel format on it, a context made current
// that answers.
bool displayAvailable(std::string& why)
{
    why.clear();
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_DISABLED, 0, 0, 1, 1, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        why = withError("no window can be made on this desktop", GetLastError());
        return false;
    }
    const HDC device = GetDC(window);
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = device != nullptr ? ChoosePixelFormat(device, &format) : 0;
    const HGLRC context =
        chosen != 0 && SetPixelFormat(device, chosen, &format) ? wglCreateContext(device) : nullptr;
    const bool current = context != nullptr && wglMakeCurrent(device, context);
    const bool answers = current && glGetString(GL_VERSION) != nullptr;
    const DWORD error = GetLastError();
    if (current)
        wglMakeCurrent(nullptr, nullptr);
    if (context != nullptr)
        wglDeleteContext(context);
    if (device != nullptr)
        ReleaseDC(window, device);
    DestroyWindow(window);
    if (!answers)
        why = withError("no OpenGL context can be made on this desktop", error);
    return answers;
}

std::vector<Monitor> displayMonitors()
{
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

namespace {

// Whether this standard stream of the process already goes somewhere: to a file, a pipe or a
// console that the parent handed it (morbeku.exe 2> log.txt). A handle value that names
// nothing in this process, as a parent's may, goes nowhere.
bool streamBound(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// The lines kept for the viewer where they would go nowhere, the show's own (std::cerr) and
// SFML's (sf::err()), in the order written. Made once and never freed: the streams write into
// it until the process's very end.
std::stringbuf* keptLines = nullptr;

void keepLines()
{
    keptLines = new std::stringbuf;
    std::cerr.rdbuf(keptLines);
    sf::err().rdbuf(keptLines);
}

} // namespace

void useParentConsole()
{
    const bool outBound = streamBound(STD_OUTPUT_HANDLE);
    const bool errorBound = streamBound(STD_ERROR_HANDLE);
    if (outBound && errorBound)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!errorBound)
            keepLines();
        return;
    }
    // The C streams of a GUI program point nowhere; point those that go nowhere at the
    // console, and the C++ streams follow, since they write through them.
    std::FILE* stream = nullptr;
    if (!outBound)
        freopen_s(&stream, "CONOUT$", "w", stdout);
    if (!errorBound)
        freopen_s(&stream, "CONOUT$", "w", stderr);
}

namespace {

// At most this many lines in one box, so that it stays on the screen; the rest are counted.
constexpr std::size_t boxLines = 30;

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), length);
    // A key may hold a NUL, which would end the box's text there.
    for (wchar_t& c : result)
        if (c == L'\0')
            c = 0xFFFD;
    return result;
}

// The lines one after another, the first boxLines of them, with a count of any left out.
std::string shownLines(const std::string& lines)
{
    std::string shown;
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos)
            end = lines.size();
        if (count < boxLines)
            shown += lines.substr(start, end - start) + "\n";
        ++count;
        start = end + 1;
    }
    if (count > boxLines)
        shown += "... and " + std::to_string(count - boxLines) + " more lines.\n";
    return shown;
}

void messageBox(const std::string& text, UINT icon, HWND owner)
{
    MessageBoxW(owner, wide(text).c_str(), wide(windowTitle).c_str(), MB_OK | icon | MB_SETFOREGROUND);
}

} // namespace

void showKeptLines(KeptLines moment, sf::Window* owner)
{
    if (keptLines == nullptr)
        return;
    std::string lines = keptLines->str();
    keptLines->str(std::string());
    if (lines.empty())
        return;
    const HWND handle = owner != nullptr ? owner->getSystemHandle() : nullptr;
    switch (moment) {
    case KeptLines::beforeShow:
        messageBox(shownLines(lines) + "\nThe show plays on with what did load. Press OK to start it.",
                   MB_ICONWARNING, handle);
        break;
    case KeptLines::noWindow: {
        // The no-window line is the last one; any lines before it come first, in a box of
        // their own.
        const std::size_t last = lines.size() >= 2 ? lines.rfind('\n', lines.size() - 2) : std::string::npos;
        const std::string before = last == std::string::npos ? std::string() : lines.substr(0, last + 1);
        if (!before.empty())
            messageBox(shownLines(before), MB_ICONWARNING, handle);
        messageBox(lines.substr(before.size()), MB_ICONERROR, handle);
        break;
    }
    case KeptLines::afterShow:
        messageBox("While it played, the show wrote:\n\n" + shownLines(lines), MB_ICONWARNING, handle);
        break;
    }
}

void useProgramFolder()
{
    // The exe's own path, in a buffer that grows for a long path.
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
        if (length == 0)
            return;
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);
    }
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
    if (!takeProgramFolder(showFilesIn("."), showFilesIn(folder)))
        return;
    if (!SetCurrentDirectoryW(folder.c_str()))
        std::cerr << "The show's files are in the folder \"" << folder.u8string()
                  << "\", which it cannot make its working folder (error " << GetLastError() << ")."
                  << std::endl;
}

namespace {

// The frame that Windows puts around a client area of the window's style, at the window's
// DPI where this Windows can say (10, version 1607 on), else at the system's.
FrameExtents frameOf(HWND window)
{
    const DWORD style = DWORD(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD extendedStyle = DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE));
    RECT rectangle{0, 0, 0, 0};
    using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    using DpiOf = UINT(WINAPI*)(HWND);
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    const auto adjustForDpi = user != nullptr ? reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
                                                    GetProcAddress(user, "AdjustWindowRectExForDpi")))
                                              : nullptr;
    const auto dpiOf =
        user != nullptr
            ? reinterpret_cast<DpiOf>(reinterpret_cast<void*>(GetProcAddress(user, "GetDpiForWindow")))
            : nullptr;
    const UINT dpi = dpiOf != nullptr ? dpiOf(window) : 0;
    if (adjustForDpi == nullptr || dpi == 0 || !adjustForDpi(&rectangle, style, FALSE, extendedStyle, dpi))
        AdjustWindowRectEx(&rectangle, style, FALSE, extendedStyle);
    return FrameExtents{-rectangle.left, -rectangle.top, rectangle.right, rectangle.bottom};
}

} // namespace

// Places a windowed show's new window so that it stands whole, with its frame, in the work
// area of the monitor it opens on (that monitor less its taskbar), through
// windowedClientArea: 1920x1080 centred where that fits, else the largest 16:9 client that
// does, centred. False where Windows cannot say where the work area is.
static bool placeWindowInWorkArea(sf::Window& window)
{
    const HWND handle = window.getSystemHandle();
    RECT outer{};
    if (!GetWindowRect(handle, &outer))
        return false;
    // The monitor under the middle of the window as it opened: SFML opens it in the middle of
    // the primary one.
    const POINT middle{outer.left + (outer.right - outer.left) / 2,
                       outer.top + (outer.bottom - outer.top) / 2};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromPoint(middle, MONITOR_DEFAULTTOPRIMARY), &info))
        return false;
    const RECT& work = info.rcWork;
    const FrameExtents frame = frameOf(handle);
    const sf::IntRect client = windowedClientArea(
        sf::IntRect(work.left, work.top, work.right - work.left, work.bottom - work.top), frame);
    return SetWindowPos(handle, nullptr, client.left - frame.left, client.top - frame.top,
                        client.width + frame.left + frame.right, client.height + frame.top + frame.bottom,
                        SWP_NOZORDER | SWP_NOACTIVATE) != 0;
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

// Today's behaviour: SFML makes the window, and a windowed one is then centred on the primary
// monitor (held at its corner where the monitor is smaller).
void createShowWindow(sf::RenderWindow& window, const std::string& title, bool fullscreen)
{
    window.create(sf::VideoMode(pictureWidth, pictureHeight, 32), sf::String(title, std::locale()),
                  fullscreen ? sf::Style::Fullscreen : sf::Style::Default, sf::ContextSettings());
    // A windowed show is fitted, with its frame, to the work area of the monitor it opened on;
    // where Windows says nothing of that, it is centred on the primary monitor.
    if (!fullscreen && !placeWindowInWorkArea(window)) {
        const sf::VideoMode screen = sf::VideoMode::getDesktopMode();
        const sf::IntRect area = placementArea(displayMonitors(), sf::Vector2u(screen.width, screen.height));
        window.setPosition(centredPosition(area, window.getSize()));
    }
}

void closeShowWindow(sf::RenderWindow& window) { window.close(); }

bool showWindowCloseAsked() { return false; }
