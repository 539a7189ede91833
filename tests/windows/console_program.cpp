// A console program, for the test that looks for console windows: it runs until a file named
// "stop" appears in its working folder (or ten minutes have passed), then ends with status 7.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main()
{
    for (int i = 0; i < 600 * 20; ++i) {
        if (GetFileAttributesW(L"stop") != INVALID_FILE_ATTRIBUTES)
            return 7;
        Sleep(50);
    }
    return 8;
}
