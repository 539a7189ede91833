// The capture never makes a sound: before anything else of the program starts, OpenAL Soft is
// sent to its silent device (ALSOFT_DRIVERS=null, which outranks any config file).
//
// It has to come before main(). The show's music player is one of its process-wide objects
// (state/show_state.cpp), built before main() in the order the show's design fixes, and building
// it opens the audio device. C++ orders the start-up of such objects only within one file, so
// this asks the compiler for a constructor of the first priority a program may use (101), which
// runs before every object of default priority, in whichever file it is.
//
// The plainer forms do not hold:
// - setting the variable in main(), or having main() run the tool again with it set: by then the
//   player has already opened the machine's real device once, and on a machine without one the
//   audio libraries have printed their errors ("ALSA lib ... cannot find card '0'", "Failed to
//   open the audio device") before the tool's first line;
// - an object of our own whose constructor sets it: where it starts beside the show's objects is
//   unspecified across files.
//
// This file is a source of the program itself, not of its library, so that the linker keeps it
// although nothing refers to it.

#include <cstdlib>

__attribute__((constructor(101))) static void useSilentAudio() { setenv("ALSOFT_DRIVERS", "null", 1); }
