/*
 * Builds a list of NAME=value strings, copied from this process's environ or empty, through edits
 * that chain by returning the object. Setting goes through removal, so the name ends up in the
 * list once, at its end.
 */
#include "support/environment.hpp"

#include <algorithm>

extern char** environ;

namespace support {

namespace {

std::string nameOf(const std::string& item) { return item.substr(0, item.find('=')); }

} // namespace

Environment Environment::inherited()
{
    Environment environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.items.emplace_back(*entry);
    return environment;
}

Environment Environment::clean() { return Environment(); }

Environment& Environment::set(const std::string& name, const std::string& value)
{
    remove(name);
    items.push_back(name + "=" + value);
    return *this;
}

Environment& Environment::remove(const std::string& name)
{
    // Compares the whole name, so removing ALSOFT_CONF would leave ALSOFT_CONFIG alone.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const std::string& item) { return nameOf(item) == name; }),
                items.end());
    return *this;
}

Environment& Environment::removeStartingWith(const std::string& prefix)
{
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const std::string& item) { return item.rfind(prefix, 0) == 0; }),
                items.end());
    return *this;
}

Environment& Environment::change(const EnvChanges& changes)
{
    for (const auto& change : changes) {
        if (change.second)
            set(change.first, *change.second);
        else
            remove(change.first);
    }
    return *this;
}

} // namespace support
