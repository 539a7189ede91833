# The Windows build's libraries. SFML comes from its public repository at the release the
# show is built against, built here statically with the show; where the machine has no
# network, -DFETCHCONTENT_SOURCE_DIR_SFML=<folder> names a copy of that release.
include(FetchContent)

set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(SFML_USE_STATIC_STD_LIBS ON CACHE BOOL "" FORCE)
set(SFML_BUILD_NETWORK OFF CACHE BOOL "" FORCE)
set(SFML_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(SFML_BUILD_DOC OFF CACHE BOOL "" FORCE)
set(SFML_BUILD_TEST_SUITE OFF CACHE BOOL "" FORCE)
set(SFML_INSTALL_PKGCONFIG_FILES OFF CACHE BOOL "" FORCE)

FetchContent_Declare(SFML
  GIT_REPOSITORY https://github.com/SFML/SFML.git
  GIT_TAG 2.6.2
  GIT_SHALLOW TRUE)
# SFML's own tests and warnings are not the show's: its subproject is built as it ships.
FetchContent_MakeAvailable(SFML)

set(MORBEKU_SFML_SOURCE_DIR ${sfml_SOURCE_DIR})

# What SFML found for its bundled libraries must be its own extlibs/, never the build
# machine's Linux headers or libraries (the toolchain file keeps those folders out of every
# search; this says so plainly should one still answer).
foreach(var FREETYPE_INCLUDE_DIR_freetype2 FREETYPE_INCLUDE_DIR_ft2build FREETYPE_LIBRARY
            OPENAL_INCLUDE_DIR OPENAL_LIBRARY OGG_INCLUDE_DIR OGG_LIBRARY VORBIS_INCLUDE_DIR
            VORBIS_LIBRARY VORBISFILE_LIBRARY VORBISENC_LIBRARY FLAC_INCLUDE_DIR FLAC_LIBRARY)
  if(DEFINED ${var} AND "${${var}}" MATCHES "^/usr/(include|lib|local)")
    message(FATAL_ERROR "The Windows build found the build machine's ${var} (${${var}}); "
                        "it must use SFML's own extlibs.")
  endif()
endforeach()

# OpenAL: the music registry asks whether a sound device is open, through SFML's bundled
# OpenAL Soft, whose openal32.dll ships beside the exe.
set(OPENAL_INCLUDE_DIR ${sfml_SOURCE_DIR}/extlibs/headers)
set(OPENAL_LIBRARY ${sfml_SOURCE_DIR}/extlibs/libs-mingw/x64/libopenal32.a)
set(MORBEKU_OPENAL_DLL ${sfml_SOURCE_DIR}/extlibs/bin/x64/openal32.dll)

# nlohmann JSON is a header library: the Debian package's headers, reached through a folder
# of their own in the build, so that the rest of /usr/include stays off the cross compiler's
# path.
set(MORBEKU_NLOHMANN_JSON_DIR /usr/include/nlohmann CACHE PATH "The folder of nlohmann JSON's headers")
if(NOT EXISTS ${MORBEKU_NLOHMANN_JSON_DIR}/json.hpp)
  message(FATAL_ERROR "The Windows build takes nlohmann JSON's headers from ${MORBEKU_NLOHMANN_JSON_DIR} "
                      "(Debian: nlohmann-json3-dev).")
endif()
set(morbeku_nlohmann_root ${CMAKE_BINARY_DIR}/include/nlohmann_json)
file(MAKE_DIRECTORY ${morbeku_nlohmann_root})
file(CREATE_LINK ${MORBEKU_NLOHMANN_JSON_DIR} ${morbeku_nlohmann_root}/nlohmann SYMBOLIC)
add_library(morbeku_nlohmann_json INTERFACE)
target_include_directories(morbeku_nlohmann_json SYSTEM INTERFACE ${morbeku_nlohmann_root})
add_library(nlohmann_json::nlohmann_json ALIAS morbeku_nlohmann_json)

# A Windows program of the show: linked statically, so that no compiler runtime DLL is needed,
# with openal32.dll copied beside it; its C and C++ runtimes come from the exe itself.
function(morbeku_windows_program target)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MORBEKU_OPENAL_DLL} $<TARGET_FILE_DIR:${target}>)
endfunction()

# The exe's resources (packaging/windows/morbeku.rc.in): its icon and its version information,
# the version the project's, the copyright packaging/copyright's. The icon is drawn by the
# content generator, which runs on Linux like the rest of the content: MORBEKU_ICON_FILE names
# the morbeku.ico of a Linux build (build/icons/morbeku.ico; scripts/windows passes it).
enable_language(RC)
set(MORBEKU_ICON_FILE "" CACHE FILEPATH "morbeku.ico from a Linux build of the show (its icons/ folder)")
function(morbeku_windows_resources target)
  file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/copyright copyright REGEX "^Copyright: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^Copyright: *" "" morbeku_copyright "${copyright}")
  if(morbeku_copyright STREQUAL "")
    message(FATAL_ERROR "packaging/copyright has no Copyright: line for the exe's version information.")
  endif()
  # The binary version has four numbers: 1.0 is 1,0,0,0.
  set(parts)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND parts 0)
    else()
      list(APPEND parts ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN parts "," morbeku_version_commas)
  list(JOIN parts "." morbeku_version_dots)

  # Copied into the build, so that the resources are compiled again when a new one comes.
  set(morbeku_ico ${CMAKE_BINARY_DIR}/resources/morbeku.ico)
  if(MORBEKU_ICON_FILE)
    add_custom_command(OUTPUT ${morbeku_ico}
      COMMAND ${CMAKE_COMMAND} -E copy ${MORBEKU_ICON_FILE} ${morbeku_ico}
      DEPENDS ${MORBEKU_ICON_FILE})
  else()
    add_custom_command(OUTPUT ${morbeku_ico}
      COMMAND ${CMAKE_COMMAND} -E echo "The exe's icon comes from a Linux build: configure with -DMORBEKU_ICON_FILE=<build>/icons/morbeku.ico (scripts/windows does)."
      COMMAND ${CMAKE_COMMAND} -E false)
  endif()
  set(morbeku_manifest ${CMAKE_BINARY_DIR}/resources/morbeku.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/morbeku.manifest.in ${morbeku_manifest} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/resources/morbeku.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/morbeku.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${morbeku_ico};${morbeku_manifest}")
  target_sources(${target} PRIVATE ${rc} ${morbeku_ico})
endfunction()

# The exe as it ships carries no debug information: after each link its symbols and debug
# sections go to TARGET.debug beside it, and the exe keeps only a .gnu_debuglink naming that
# file (with its checksum), through which a debugger (gdb, for one) finds them to read a crash.
function(morbeku_windows_debug_file target)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "The Windows build needs MinGW-w64's objcopy (Debian: binutils-mingw-w64-x86-64).")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Keeping the debug information of ${target} in a file of its own beside it")
endfunction()
