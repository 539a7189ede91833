/*
 * Makes a new folder by writing random characters over the pattern's last six, in the caller's own
 * buffer, until _mkdir finds a free name.
 */
#include "posix_shim.hpp"

#include <direct.h>
#include <errno.h>
#include <string.h>

#include <random>

extern "C" char* mkdtemp(char* pattern)
{
    const size_t length = strlen(pattern);
    if (length < 6 || strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        // sizeof counts the closing NUL, so indexes run over 37 - 1 = 36 characters.
        for (size_t i = length - 6; i < length; ++i)
            pattern[i] = letters[random() % (sizeof(letters) - 1)];
        if (_mkdir(pattern) == 0)
            return pattern;
        // Only a taken name is worth another draw.
        if (errno != EEXIST)
            return nullptr;
    }
    // errno is still EEXIST from the hundredth _mkdir.
    return nullptr;
}
