#pragma once

// The video's private work folder beside its target, for the intermediate files, so that the
// finished file moves to its name in one rename and nothing is left under that name if the
// work stops. Its name says whose it is (".show.mp4.capture-PID-XXXXXX"), and its owner holds a
// lock on the file "owner" in it for as long as it lives: a capture that was killed before it
// could remove its folder leaves it unlocked, and the next capture into that folder removes it.

#include <cstddef>
#include <string>
#include <vector>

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

// Why a video cannot be written under `target`, found before any work: "" when it can.
std::string videoTargetProblem(const std::string& target);

// Removes the work folders in `folder` that are ours (this user's, with an owner file) and
// whose owner has gone; a folder whose owner still runs, or that is not a work folder, stays.
// Returns the names of those removed.
std::vector<std::string> removeAbandonedWork(const std::string& folder);

class VideoWork {
public:
    VideoWork() = default;
    VideoWork(const VideoWork&) = delete;
    VideoWork& operator=(const VideoWork&) = delete;
    // Removes the folder and everything in it.
    ~VideoWork();

    // Makes the folder beside `target` and takes its owner lock; false, with the reason in
    // `error`, when it cannot.
    bool create(const std::string& target, std::string& error);
    const std::string& folder() const { return location; }
    std::string picture() const { return location + "/picture.mp4"; }
    std::string soundtrack() const { return location + "/soundtrack.wav"; }
    std::string partList() const { return location + "/parts.txt"; }
    std::string finished() const { return location + "/video.mp4"; }
    void remove();

private:
    std::string location;
    int ownerFd = -1;
};
