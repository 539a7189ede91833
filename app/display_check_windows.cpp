#include "app/display_check.hpp"
#include "state/picture.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>
#include <locale>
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

// Today's behaviour: SFML makes the window, and a windowed one is then centred on the primary
// monitor (held at its corner where the monitor is smaller).
void createShowWindow(sf::RenderWindow& window, const std::string& title, bool fullscreen)
{
    window.create(sf::VideoMode(pictureWidth, pictureHeight, 32), sf::String(title, std::locale()),
                  fullscreen ? sf::Style::Fullscreen : sf::Style::Default, sf::ContextSettings());
    if (!fullscreen) {
        const sf::VideoMode screen = sf::VideoMode::getDesktopMode();
        const sf::IntRect area = placementArea(displayMonitors(), sf::Vector2u(screen.width, screen.height));
        window.setPosition(centredPosition(area, window.getSize()));
    }
}

void closeShowWindow(sf::RenderWindow& window) { window.close(); }

bool showWindowCloseAsked() { return false; }
