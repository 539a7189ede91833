// Opens the program named on its command line as Explorer does for a double-click: from a
// GUI program with no console and no standard handles, through the shell's "open" verb, in
// the working folder. Waits for it and ends with its exit status (120 when it could not be
// opened).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int)
{
    // wine hands this program the streams it was started with; Explorer has none to pass on.
    SetStdHandle(STD_INPUT_HANDLE, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = commandLine;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || info.hProcess == nullptr)
        return 120;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD status = 121;
    GetExitCodeProcess(info.hProcess, &status);
    CloseHandle(info.hProcess);
    return int(status);
}
