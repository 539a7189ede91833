#include "registry/list_loading.hpp"

#include "registry/asset_list.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <utility>

namespace {

// The registry's name and ": ", with which its lines begin: the start of its cannot-open line.
std::string speakerOf(const AssetListShape& shape)
{
    const std::string line = shape.cannotOpenLine;
    const std::size_t colon = line.find(": ");
    return colon == std::string::npos ? std::string() : line.substr(0, colon + 2);
}

} // namespace

ReadListFile readListFile(const std::string& path)
{
    ReadListFile read;
    std::ifstream file(path);
    // A folder opens like a file but fails on the first read, and that failure would escape
    // the JSON reader as an exception of the standard library: it is a file that cannot be read.
    if (!file.is_open() || (file.peek(), file.bad()))
        return read;
    read.opened = true;
    read.utf16 = startsWithUtf16Mark(file);

    // The parser builds the document as it reads, so after a syntax error it still holds
    // everything read up to the fault; the list step runs on that.
    try {
        file >> read.document;
    } catch (const nlohmann::json::exception& error) {
        read.parseFailed = true;
        read.parseMessage = error.what();
    }
    return read;
}

bool loadReadListFile(const AssetListShape& shape, const std::string& path, ReadListFile read)
{
    if (!read.opened) {
        std::cerr << shape.cannotOpenLine << path << "." << std::endl;
        std::cerr << speakerOf(shape) << lookedForIn(path) << std::endl;
        return false;
    }
    if (read.parseFailed) {
        std::cerr << shape.parseFaultLine << std::endl;
        std::cerr << read.parseMessage << std::endl;
        if (read.utf16)
            std::cerr << speakerOf(shape) << path << " is saved as UTF-16; it must be saved as UTF-8."
                      << std::endl;
    }
    return loadAssetList(shape, std::move(read.document));
}

bool loadAssetFile(const AssetListShape& shape, const std::string& path)
{
    return loadReadListFile(shape, path, readListFile(path));
}

bool startsWithUtf16Mark(std::istream& stream)
{
    // Looked at through the buffer, which can put the first byte back even where the file
    // cannot seek (a pipe).
    std::streambuf* buffer = stream.rdbuf();
    if (buffer == nullptr)
        return false;
    const int first = buffer->sgetc();
    if (first != 0xFF && first != 0xFE)
        return false;
    const int second = buffer->snextc();
    buffer->sungetc();
    return second == (first == 0xFF ? 0xFE : 0xFF);
}

std::string lookedForIn(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::u8path(path), error);
    if (error)
        return "Looked for in the working folder, whose path cannot be read.";
    const fs::path folder = absolute.lexically_normal().parent_path();
    std::string line = "Looked for in the folder \"" + folder.u8string() + "\"";
    if (fs::status(folder, error).type() == fs::file_type::not_found)
        line += ", which does not exist";
    return line + ".";
}

namespace {

// What validateJson looks at: whether the root is an object, and its members' names. A copy
// of the whole document would recurse once per level of nesting, and a deeply nested list
// (a few hundred kilobytes of brackets) overflows the stack.
nlohmann::json rootNames(const nlohmann::json& document)
{
    if (!document.is_object())
        return nullptr;
    nlohmann::json names = nlohmann::json::object();
    for (const auto& item : document.items())
        names[item.key()] = nullptr;
    return names;
}

} // namespace

namespace {

// The entry being processed, for the out-of-range line; none outside loadAssetList.
const AssetListShape* processedShape = nullptr;
const std::string* processedKey = nullptr;

// Says that the property's value was beyond its type and what it is held at.
void sayHeld(const char* property, const nlohmann::json& value, const nlohmann::json& held)
{
    if (processedShape == nullptr || processedKey == nullptr)
        return;
    std::cerr << processedShape->outOfRangeLine << *processedKey << "]: \"" << property
              << "\": " << value.dump() << " is held at " << held.dump() << "." << std::endl;
}

template <typename T>
T heldAt(bool high, const char* property, const nlohmann::json& value)
{
    const T end = high ? std::numeric_limits<T>::max() : std::numeric_limits<T>::lowest();
    sayHeld(property, value, end);
    return end;
}

} // namespace

std::int32_t readInt32(const nlohmann::json& value, const char* property)
{
    using Limits = std::numeric_limits<std::int32_t>;
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(Limits::max()))
            return heldAt<std::int32_t>(true, property, value);
        return static_cast<std::int32_t>(number);
    }
    if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        if (number > Limits::max() || number < Limits::min())
            return heldAt<std::int32_t>(number > 0, property, value);
        return static_cast<std::int32_t>(number);
    }
    if (!value.is_number_float())
        return value.get<std::int32_t>();
    const double cut = std::trunc(value.get<double>());
    if (cut > static_cast<double>(Limits::max()) || cut < static_cast<double>(Limits::min()))
        return heldAt<std::int32_t>(cut > 0, property, value);
    return static_cast<std::int32_t>(cut);
}

float readFloat(const nlohmann::json& value, const char* property)
{
    if (!value.is_number())
        return value.get<float>();
    const double number = value.get<double>();
    const double most = static_cast<double>(std::numeric_limits<float>::max());
    if (number > most || number < -most)
        return heldAt<float>(number > 0, property, value);
    return static_cast<float>(number);
}

bool loadAssetList(const AssetListShape& shape, nlohmann::json document)
{
    if (!validateJson(rootNames(document), {shape.rootKey})) {
        std::cerr << shape.missingRootLine << std::endl;
        return false;
    }

    // items() walks an object's members sorted by name; an array yields "0", "1", ...; any
    // other value yields one entry under the empty key.
    const nlohmann::json& entries = document[shape.rootKey];
    for (const auto& item : entries.items()) {
        const nlohmann::json& entry = item.value();
        if (!entry.is_object() || !entry.contains(shape.requiredProperty)) {
            std::cerr << shape.missingPropertyLine << item.key() << "]" << std::endl;
            continue;
        }
        // Every property is read before anything is registered, so a wrongly typed one
        // leaves nothing of its entry behind.
        const std::string& key = item.key();
        processedShape = &shape;
        processedKey = &key;
        try {
            shape.processEntry(key, entry);
        } catch (const nlohmann::json::type_error& error) {
            std::cerr << shape.wrongTypeLine << item.key() << "]" << std::endl;
            std::cerr << error.what() << std::endl;
        }
        processedShape = nullptr;
        processedKey = nullptr;
    }
    return true;
}
