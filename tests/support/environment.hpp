#pragma once

// The environment a child process starts with: this process's own or an empty one, with names
// set and removed. It is built before fork, so that the child only execs.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// Names to set (a value) or to remove (no value), in order.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

class Environment {
public:
    static Environment inherited();
    static Environment clean();

    // Replaces any value the name had.
    Environment& set(const std::string& name, const std::string& value);
    Environment& remove(const std::string& name);
    // Every name that starts with the prefix, such as OpenAL Soft's ALSOFT_.
    Environment& removeStartingWith(const std::string& prefix);
    Environment& change(const EnvChanges& changes);

    // NAME=value items, as execve takes them.
    const std::vector<std::string>& entries() const { return items; }

private:
    std::vector<std::string> items;
};

} // namespace support
