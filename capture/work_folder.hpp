#pragma once

// The video's private work folder beside its target, for the intermediate files, so that the
// finished file moves to its name in one rename and nothing is left under that name if the
// work stops. Its name says whose it is (".show.mp4.capture-PID-XXXXXX"), and its owner holds a
// lock on the file "owner" in it for as long as it lives: a capture that was killed before it
// could remove its folder leaves it unlocked, and the next capture into that folder removes it.

#include "capture/work_folder_names.hpp"

#include <cstdint>
#include <string>
#include <vector>

// Whether `path` names a folder (a link to one counts).
bool isFolder(const std::string& path);

// The folder's absolute path with every link resolved; "" when it cannot be resolved.
std::string absoluteFolder(const std::string& folder);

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
    std::string encodedSoundtrack() const { return location + "/soundtrack.m4a"; }
    std::string partList() const { return location + "/parts.txt"; }
    std::string finished() const { return location + "/video.mp4"; }
    void remove();

private:
    std::string location;
    int ownerFd = -1;
};

// The video's work folder beside `target` in `work`, once the work folders there of captures
// that have gone are removed, each with a line; false, with a line, when it cannot be made.
bool makeWorkFolder(const std::string& target, VideoWork& work);

// Moves the finished video to its name in one rename, and says so with its length and how long
// the run took since `startedSeconds` (steadySeconds()); false, with a line, when it cannot.
bool moveVideoToItsName(const VideoWork& work, const std::string& target, std::int64_t frames,
                        double startedSeconds);
