#pragma once

// Before any work: the command line read and answered where that ends the run, and every check
// that can refuse the run, each with its line, so that nothing is started, made or loaded for
// a run that cannot succeed.

#include "capture/options.hpp"
#include "capture/tool_lines.hpp"

#include <string>

// Reads the command line into `options`. --help is answered (status 0), and arguments that
// make no sense are refused with the reason and a hint (status 2).
RunEnd readCommandLine(int argc, char** argv, CaptureOptions& options);

// False, with the reason, when the run cannot work: no assets/ folder here, no folder for a
// still, a video target that cannot take it, no ffmpeg on PATH for a video, no X display for
// OpenGL. `ffmpeg` gets ffmpeg's full path when a video needs it.
bool readyToWork(const CaptureOptions& options, std::string& ffmpeg);

// Takes the stop signals (capture/stop.hpp); false, with a line, when it cannot.
bool takeStopSignals();
