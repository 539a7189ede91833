#include "capture/whole_file.hpp"

#include "capture/work_folder_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

WholeFile::~WholeFile() { discard(); }

void WholeFile::fail(const std::string& step, int errorNumber)
{
    if (why.empty())
        why = step + " " + target + ": " + std::strerror(errorNumber);
}

bool WholeFile::open(const std::string& path)
{
    discard();
    why.clear();
    target = path;
    // Hidden, and named by the process, so that two writers never share one.
    const std::string pattern =
        folderOf(path) + "/." + baseOf(path) + "." + std::to_string(getpid()) + ".XXXXXX";
    std::string name = pattern;
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("cannot write", errno);
        return false;
    }
    temporary = name;
    // mkostemp makes the file readable by its owner alone; a finished file is as any other.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        fail("cannot write", errno);
        discard();
        return false;
    }
    return true;
}

bool WholeFile::write(const void* data, std::size_t size)
{
    if (fd < 0) {
        if (why.empty())
            why = "cannot write " + target + ": it is not open";
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes nothing and says nothing is a full disk too.
            fail("cannot write", written < 0 ? errno : ENOSPC);
            discard();
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WholeFile::commit()
{
    if (fd < 0) {
        if (why.empty())
            why = "cannot write " + target + ": it is not open";
        return false;
    }
    // A disk that takes the bytes into its cache may still refuse them on the way down:
    // fsync and close say so.
    if (::fsync(fd) != 0) {
        fail("cannot write", errno);
        discard();
        return false;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        fail("cannot write", errno);
        discard();
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        fail("cannot write", errno);
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

void WholeFile::discard()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        temporary.clear();
    }
}

bool writeWholeFile(const std::string& path, const void* data, std::size_t size, std::string& error)
{
    WholeFile file;
    if (file.open(path) && file.write(data, size) && file.commit())
        return true;
    error = file.error();
    return false;
}
