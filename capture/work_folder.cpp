/*
 * Keeps the private folder in which a video is put together, from the sweep of old ones to the
 * rename that takes the result out. makeWorkFolder clears folders left by dead captures with
 * removeAbandonedWork, then has VideoWork::create make a new one and lock its owner file.
 * moveVideoToItsName flushes and renames the finished video, and VideoWork::remove deletes what is
 * left. The two sides meet in the owner file's lock: the kernel drops it when its process ends,
 * however that happens, so ownerGone need only try to take it.
 */
#include "capture/work_folder.hpp"

#include "capture/progress.hpp"
#include "capture/tool_lines.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

const std::string ownerFile = "owner";

// Everything in the folder (not in folders inside it, which stay), then the folder itself.
void removeFolder(const std::string& path)
{
    // Nothing here reports a failure: a folder that cannot be listed still gets its rmdir, which
    // fails if something is left inside. A caller that needs the outcome has to look afterwards,
    // as removeAbandonedWork does.
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                ::unlink((path + "/" + name).c_str());
        }
        closedir(folder);
    }
    ::rmdir(path.c_str());
}

// Whether the work folder's owner has gone: its owner file exists, is not locked, and holds
// what its owner wrote after it took the lock (an empty one may be one being made just now).
bool ownerGone(const std::string& path)
{
    // O_NOFOLLOW makes a symbolic link under this name fail to open, and the folder then counts as
    // still owned and stays.
    const int fd = ::open((path + "/" + ownerFile).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool gone = false;
    struct stat info {};
    // LOCK_NB makes this fail at once while the owner lives, where a plain LOCK_EX would wait
    // until that capture ended.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        gone = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    ::close(fd);
    return gone;
}

} // namespace

bool isFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string absoluteFolder(const std::string& folder)
{
    // realpath needs room for PATH_MAX bytes when it is given a buffer.
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr)
        return "";
    return resolved;
}

std::string videoTargetProblem(const std::string& target)
{
    const std::string name = baseOf(target);
    const std::string folder = folderOf(target);
    if (name.empty() || name == "." || name == "..")
        return "--video wants a file name, not the folder " + target;
    if (!isFolder(folder))
        return "cannot write the video: no folder " + folder;
    if (isFolder(target))
        return "cannot write the video to " + target + ": it is a folder";
    // pathconf gives -1 both for no limit and for an error; NAME_MAX stands in for either.
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    const std::size_t longest = longestVideoName(nameMax);
    // The difference nameMax - longest is what the work folder's name adds. If longest were 220 of
    // 255, a name of 230 bytes would be refused with "needs 35 more".
    if (name.size() > longest)
        return "cannot write the video to " + target + ": its name is " + std::to_string(name.size()) +
               " bytes long, and the work folder beside it needs " + std::to_string(nameMax - longest) +
               " more, in names of at most " + std::to_string(nameMax) + " bytes: at most " +
               std::to_string(longest) + " bytes";
    return "";
}

std::vector<std::string> removeAbandonedWork(const std::string& folder)
{
    // The names are gathered before anything is deleted, so that no removal changes a listing
    // still being read.
    std::vector<std::string> candidates;
    if (DIR* listing = opendir(folder.c_str())) {
        while (dirent* entry = readdir(listing)) {
            if (isWorkFolderName(entry->d_name))
                candidates.push_back(entry->d_name);
        }
        closedir(listing);
    }
    std::vector<std::string> removed;
    for (const std::string& name : candidates) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        // lstat, unlike isFolder, does not follow links, so a link with a work folder's name is
        // passed over, as is another user's folder.
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
            continue;
        if (!ownerGone(path))
            continue;
        removeFolder(path);
        // removeFolder returns nothing, so the name is listed only if the folder has really gone;
        // one that holds a folder of its own stays and is not listed.
        if (!isFolder(path))
            removed.push_back(name);
    }
    return removed;
}

VideoWork::~VideoWork() { remove(); }

bool VideoWork::create(const std::string& target, std::string& error)
{
    const std::string folder = absoluteFolder(folderOf(target));
    // realpath also resolves a plain file, hence the second test. The absolute path keeps the work
    // folder's files reachable if the working folder changes later.
    if (folder.empty() || !isFolder(folder)) {
        error = "cannot write the video: no folder " + folderOf(target);
        return false;
    }
    const std::string pattern =
        folder + "/" + workFolderTemplate(baseOf(target), static_cast<long>(getpid()));
    // mkdtemp writes the chosen letters over the XXXXXX in place, so it needs a writable copy that
    // ends in a null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
        error = "cannot write the video into " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Set before the next step that can fail, because remove() deletes only the folder that
    // location names.
    location = name.data();
    // The lock first, then what it guards: a file with something in it is one whose owner
    // held the lock.
    ownerFd = ::open((location + "/" + ownerFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    char host[256] = "";
    // One byte less than the buffer, which starts all zero, so a host name cut short still ends in
    // a null byte.
    gethostname(host, sizeof host - 1);
    const std::string owner = "morbeku-capture " + std::to_string(getpid()) + " on " + host + "\n";
    if (ownerFd < 0 || flock(ownerFd, LOCK_EX) != 0 ||
        ::write(ownerFd, owner.data(), owner.size()) != static_cast<ssize_t>(owner.size())) {
        // The message is built before remove(), whose system calls can overwrite errno.
        error = "cannot write the video into " + folder + ": " + std::strerror(errno);
        remove();
        return false;
    }
    return true;
}

// May run more than once: after a failed create the destructor calls it again, and the cleared
// location and the -1 make that second call do nothing.
void VideoWork::remove()
{
    if (!location.empty()) {
        removeFolder(location);
        location.clear();
    }
    // The lock goes last, once the folder has.
    if (ownerFd >= 0) {
        ::close(ownerFd);
        ownerFd = -1;
    }
}

bool makeWorkFolder(const std::string& target, VideoWork& work)
{
    // The sweep runs before create, so this run's own folder is never among the candidates, and a
    // capture running at the same time is protected by its lock.
    for (const std::string& name : removeAbandonedWork(folderOf(target)))
        say("removed " + name + ", the work folder of a capture that ended without removing it");
    std::string error;
    if (!work.create(target, error)) {
        say(error);
        return false;
    }
    return true;
}

bool moveVideoToItsName(const VideoWork& work, const std::string& target, std::int64_t frames,
                        double startedSeconds)
{
    // The muxer's writes may sit in the cache yet: the disk has the last word on them.
    const int finished = ::open(work.finished().c_str(), O_RDONLY | O_CLOEXEC);
    // fsync flushes the file's data whoever wrote it, so a read-only descriptor opened here serves
    // for the muxer's bytes.
    if (finished < 0 || ::fsync(finished) != 0) {
        say("cannot write the video " + work.finished() + ": " + std::strerror(errno) + "; nothing written");
        if (finished >= 0)
            ::close(finished);
        return false;
    }
    ::close(finished);
    // The work folder lies beside the target, so this is a rename within one folder tree, not a
    // copy, and it replaces an older video in one step. If it fails, the video stays in the work
    // folder and goes with it.
    if (std::rename(work.finished().c_str(), target.c_str()) != 0) {
        say("cannot move the video to " + target + ": " + std::strerror(errno));
        return false;
    }
    // The time it took, always to a tenth of a second.
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", steadySeconds() - startedSeconds);
    std::cerr << "morbeku-capture: wrote " << target << ": " << frames << " frames, " << frameTimeText(frames)
              << ", in " << took << " s" << std::endl;
    return true;
}
