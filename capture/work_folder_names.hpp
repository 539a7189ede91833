#pragma once

// The names the capture tool gives its files: the folder and last part of a path, and the
// video's work folder beside it (capture/work_folder.hpp), ".NAME.capture-PID-XXXXXX", which
// says whose it is and is known again by the next capture.

#include <cstddef>
#include <string>

// The folder part of a path ("." for a bare name) and its last part.
std::string folderOf(const std::string& path);
std::string baseOf(const std::string& path);

// The work folder's name for a video file name and its owner's process id, as a template for
// mkdtemp (it ends in XXXXXX).
std::string workFolderTemplate(const std::string& videoName, long pid);
// Whether a folder entry's name is a work folder's, whatever its video and owner.
bool isWorkFolderName(const std::string& name);
// The longest video file name whose work folder's name still fits in `nameMax` bytes, for
// any process id.
std::size_t longestVideoName(std::size_t nameMax);
