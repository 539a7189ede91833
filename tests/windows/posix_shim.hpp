#pragma once

// The two POSIX calls that the tests' support library makes and MinGW's C library lacks or
// declares elsewhere, for the unit tests cross-built for Windows. Included before each of
// their sources by the cross build only.

#include <io.h>

#ifdef __cplusplus
extern "C" {
#endif
// Replaces the trailing XXXXXX of pattern and makes that folder; returns pattern, or null.
char* mkdtemp(char* pattern);
#ifdef __cplusplus
}
#endif
