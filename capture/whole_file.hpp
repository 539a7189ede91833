#pragma once

// A file that is whole under its name or not there at all: it is written under a temporary
// name beside its own, every write checked, flushed to the disk, and only then renamed. Any
// failure (a full disk, a folder that went away) leaves nothing under either name, and says
// why in the system's words. The capture tool and the content generator write every file so.

#include <cstddef>
#include <string>

class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    // A file not committed is removed.
    ~WholeFile();

    // Creates the temporary file beside `path`; false, with the reason in error(), when it cannot.
    bool open(const std::string& path);
    // Appends the bytes; false once any write has failed (the first failure's reason stays).
    bool write(const void* data, std::size_t size);
    // Flushes the file to the disk, closes it and gives it its name; false, with the reason, when
    // any step failed, and then nothing is left.
    bool commit();
    // Removes what was written.
    void discard();

    // Why it failed: the step and the system's words, e.g. "cannot write x.png: No space left
    // on device".
    const std::string& error() const { return why; }

private:
    void fail(const std::string& step, int errorNumber);

    std::string target;
    std::string temporary;
    int fd = -1;
    std::string why;
};

// Writes the bytes to `path` whole, as above; false, with the reason in `error`.
bool writeWholeFile(const std::string& path, const void* data, std::size_t size, std::string& error);
