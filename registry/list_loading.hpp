#pragma once

// The loading steps that the three asset lists share, and the two lines that the settings
// reader shares with them. Only the registries and the settings reader include this.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <istream>
#include <string>

// One asset list as its registry sees it: the root key, the property every entry needs, the
// registry's own lines for the shared faults, and what it does with an entry that has the
// required property. A wrongly typed property thrown from processEntry costs that entry only.
struct AssetListShape {
    const char* rootKey;
    const char* requiredProperty;
    const char* cannotOpenLine; // followed by the path and "."; begins with the registry's name and ": "
    const char* parseFaultLine; // followed, on its own line, by the library's message
    const char* missingRootLine;
    const char* missingPropertyLine; // followed by the key and "]"
    const char* wrongTypeLine;       // followed by the key and "]", then the library's message
    const char* outOfRangeLine;      // followed by the key, "]: ", the property and its value
    void (*processEntry)(const std::string& key, const nlohmann::json& entry);
};

// Opens and parses the file and hands the document to loadAssetList; false when the file
// cannot be opened.
bool loadAssetFile(const AssetListShape& shape, const std::string& path);

// A list file as read, before anything is said about it: whether it could be opened, whether
// it starts with a UTF-16 mark, the document and, where the reading failed, the JSON library's
// message. The document holds what was read up to a fault.
struct ReadListFile {
    bool opened = false;
    bool utf16 = false;
    nlohmann::json document;
    bool parseFailed = false;
    std::string parseMessage;
};
// The first half of loadAssetFile: opens the file, reads it once and parses it, and prints
// nothing, so that it may run on a thread of its own. Exceptions other than the JSON
// library's pass through, as they do from loadAssetFile.
ReadListFile readListFile(const std::string& path);
// The second half: says what readListFile found wrong, as loadAssetFile does, and hands the
// document to loadAssetList. loadAssetFile is readListFile and then this.
bool loadReadListFile(const AssetListShape& shape, const std::string& path, ReadListFile read);
// False when the root key is missing; true otherwise, whatever became of the entries.
bool loadAssetList(const AssetListShape& shape, nlohmann::json document);

// The number property `property` of the entry being processed (`value` is its value), as a
// 32-bit integer: a fraction is cut towards zero, true is 1 and false 0. A number beyond the
// 32-bit range is held at the nearest end of the range, with the registry's out-of-range line
// when an entry is being processed. Anything else throws the library's type_error.
std::int32_t readInt32(const nlohmann::json& value, const char* property);
// The same as a 32-bit float: a number beyond the float's range (whose conversion C++ leaves
// undefined) is held at the nearest end, -FLT_MAX or FLT_MAX, with that line.
float readFloat(const nlohmann::json& value, const char* property);

// Whether the stream's next two bytes are a UTF-16 byte-order mark (FF FE or FE FF), as a
// text saved as UTF-16 starts (Notepad's "Unicode"); the stream is left where it was.
bool startsWithUtf16Mark(std::istream& stream);

// The line, without its speaker, that names the folder a file of this path (relative to the
// working folder, or absolute) was looked for in: Looked for in the folder "/home/me/show".
// (or "C:\Games\show\assets"), with ", which does not exist" before the full stop where
// the folder is not there.
std::string lookedForIn(const std::string& path);
