# Cross-builds the show for 64-bit Windows with Debian's MinGW-w64, its posix-threads
# compilers (the win32 ones have no std::thread):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# SFML finds its bundled FreeType, Ogg, Vorbis, FLAC and OpenAL in its own extlibs/ folder,
# which lies outside the MinGW root: libraries and headers are looked for both inside the root
# and where they are named. That would also let the build machine's own headers and libraries
# answer (Debian's /usr/include/freetype2 does, for one), so those folders are never searched.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_IGNORE_PREFIX_PATH /usr /usr/local)
set(CMAKE_IGNORE_PATH
    /usr/include /usr/include/freetype2 /usr/include/AL /usr/include/x86_64-linux-gnu
    /usr/lib /usr/lib/x86_64-linux-gnu /usr/local/include /usr/local/lib /lib /lib/x86_64-linux-gnu)
# The cross-built tests run under wine.
find_program(MORBEKU_WINE_PROGRAM wine)
if(MORBEKU_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORBEKU_WINE_PROGRAM})
endif()
