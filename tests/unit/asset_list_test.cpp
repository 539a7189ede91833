/*
 * Checks how asset lists are read and what is printed when they are wrong, comparing both the
 * result and the whole error text byte for byte. It first tries validateJson by itself, then runs
 * the same cases through loadFile of the texture, sprite and music registries, and last tries the
 * UTF-16 check on a bare stream. Table rows are templates: expand fills in one registry's words,
 * the text goes to a scratch file, loadFile reads it under a capture, and the captured text must
 * equal the expanded expectation. The missing-file test also changes the working folder of the
 * whole process and puts it back at its end.
 */
#include "registry/asset_list.hpp"
#include "registry/music_manager.hpp"
#include "registry/sprite_manager.hpp"
#include "registry/texture_manager.hpp"
#include "registry_test_support.hpp"
#include "support/json_messages.hpp"

#include "registry/list_loading.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One call of validateJson: the document is parsed first, so it must be valid JSON, and the names
// are asked for in the order given.
struct ValidateCase {
    const char* name;
    const char* document;
    std::vector<std::string> names;
    bool result;
    const char* errors;
};

// A name counts as present whatever its value, so null passes in AllPresent. The check ends at the
// first name not found: in StopsAtFirstMissing both b and d are absent, but only b is printed. A
// root that is not an object has no properties, so an array or string holding "a" still fails for
// a, while an empty list of names passes even on null.
const ValidateCase validateCases[] = {
    {"AllPresent", R"({"a": 1, "b": null, "c": {}})", {"a", "b", "c"}, true, ""},
    {"NoNames", "null", {}, true, ""},
    {"StopsAtFirstMissing",
     R"({"a": 1, "c": 2})",
     {"a", "b", "c", "d"},
     false,
     "validateJson: Missing prop: b.\n"},
    {"ByteForByte", R"({"Textures": {}})", {"textures"}, false, "validateJson: Missing prop: textures.\n"},
    {"ArrayRoot", R"(["a"])", {"a"}, false, "validateJson: Missing prop: a.\n"},
    {"StringRoot", R"("a")", {"a"}, false, "validateJson: Missing prop: a.\n"},
    {"NullRoot", "null", {"a"}, false, "validateJson: Missing prop: a.\n"},
    {"EmptyName", R"({"": 0})", {""}, true, ""},
};

TEST(ValidateJson, Cases)
{
    for (const ValidateCase& c : validateCases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so one case's lines cannot turn up in the next one's text.
        support::CerrCapture capture;
        EXPECT_EQ(validateJson(nlohmann::json::parse(c.document), c.names), c.result);
        EXPECT_EQ(capture.text(), c.errors);
    }
}

// The shared shape, run through each registry with its own lines.
struct Registry {
    const char* name;
    // A plain function pointer called without an object, so each loadFile must be a static member
    // with this signature.
    bool (*loadFile)(const std::string&);
    const char* rootKey;
    const char* required;
    const char* requiredInCapitals;
    // Only the start of the line: the test adds the path and a full stop. It must contain ": ",
    // because speaker cuts the registry's name from it.
    const char* openLine;
    const char* parseLine;
    const char* rootLine;
    const char* propertyLine;
    const char* typeLine;
};

// Each registry is one row, and the tests below loop over the rows. The strings are compared with
// the output whole, so a change of wording in a registry has to be made here too.
const Registry registries[] = {
    {"Textures", TextureManager::loadFile, "textures", "file", "FILE", "TextureManager: Unable to open file ",
     "TextureManager: Error while parsing JSON.", "TextureManager: Missing properties in texturesfile.",
     "TextureManager: Missing FILE property for [", "TextureManager: Wrong property type for ["},
    {"Sprites", SpriteManager::loadFile, "sprites", "texture", "TEXTURE",
     "SpriteManager: Unable to open file ", "SpriteManager: Error while parsing JSON.",
     "SpriteManager: Missing properties in spritesfile.", "SpriteManager: Missing TEXTURE property for [",
     "SpriteManager: Wrong property type for ["},
    {"Music", MusicManager::loadFile, "music", "file", "FILE", "MusicManager: Unable to open file ",
     "MusicManager: Error while parsing JSON.", "MusicManager: Missing properties in musicfile.",
     "MusicManager: Missing FILE property for [", "MusicManager: Wrong property type for ["},
};

// In the texts below, <key> and <req> stand for the registry's root key and required
// property, <REQ> for that property in capitals, and <parse>, <root>, <prop> and <type> for
// its lines (<prop> and <type> end in "[", so "<prop>]" is the line for the empty key);
// <library> stands for the installed JSON library's own message for the case's text, where
// its versions word it differently.
std::string expand(std::string text, const Registry& registry)
{
    const std::pair<const char*, const char*> tokens[] = {
        {"<key>", registry.rootKey},
        {"<req>", registry.required},
        {"<REQ>", registry.requiredInCapitals},
        {"<parse>", registry.parseLine},
        {"<root>", registry.rootLine},
        {"<prop>", registry.propertyLine},
        {"<type>", registry.typeLine},
    };
    // Tokens not in the table stay as they are, which is how <library> gets through to
    // withJsonParseMessage.
    for (const auto& [token, value] : tokens) {
        for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
            text.replace(at, std::string(token).size(), value);
            // Steps over the text just put in. Searching it again would never end if a value held
            // its own token.
            at += std::string(value).size();
        }
    }
    return text;
}

// Both text and errors are templates for expand. The result tells only whether the root key was
// found: faults in single entries are printed, yet loadFile still returns true.
struct EnvelopeCase {
    const char* name;
    const char* text;
    bool result;
    const char* errors;
};

// Printed lines follow the order of the work: parsing, the root key, then the entries. After a
// parse error the part already read is still used, so the result is false only if the root key was
// not reached. In NumberTooLarge, "big" is left holding null and gets a type line, while "next"
// comes after the fault and is never mentioned. A string under the root key is walked as one entry
// with an empty key, an array as entries 0, 1, 2, and null as none.
const EnvelopeCase envelopeCases[] = {
    {"EmptyFile", "", false,
     "<parse>\n"
     "<library>\n"
     "validateJson: Missing prop: <key>.\n"
     "<root>\n"},
    {"OnlyWhiteSpace", " \n\t", false,
     "<parse>\n"
     "<library>\n"
     "validateJson: Missing prop: <key>.\n"
     "<root>\n"},
    {"CommentBeforeRoot", "// list\n{\"<key>\": {}}", false,
     "<parse>\n"
     "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - "
     "invalid literal; last read: '/'\n"
     "validateJson: Missing prop: <key>.\n"
     "<root>\n"},
    {"RootArray", R"([{"<key>": {}}])", false, "validateJson: Missing prop: <key>.\n<root>\n"},
    {"RootString", R"("<key>")", false, "validateJson: Missing prop: <key>.\n<root>\n"},
    {"RootNumber", "42", false, "validateJson: Missing prop: <key>.\n<root>\n"},
    {"RootWithoutKey", R"({"other": {"a": {"<req>": "x"}}})", false,
     "validateJson: Missing prop: <key>.\n<root>\n"},
    {"RootKeyNull", R"({"<key>": null})", true, ""},
    {"RootKeyEmpty", R"({"<key>": {}})", true, ""},
    {"RootKeyString", R"({"<key>": "x"})", true, "<prop>]\n"},
    {"RootKeyArray", R"({"<key>": [{"x": 1}, 5, {}]})", true, "<prop>0]\n<prop>1]\n<prop>2]\n"},
    {"EntriesInByteOrder", R"({"<key>": {"b": {}, "A": {}, "a": 5, "item2": [], "item10": null}})", true,
     "<prop>A]\n<prop>a]\n<prop>b]\n<prop>item10]\n<prop>item2]\n"},
    {"RequiredOfOtherCase", R"({"<key>": {"k": {"<REQ>": "x"}}})", true, "<prop>k]\n"},
    {"RequiredHoldsNull", R"({"<key>": {"n": {"<req>": null}}})", true,
     "<type>n]\n[json.exception.type_error.302] type must be string, but is null\n"},
    // The entries read before the fault are walked; the third holds the null left for its value.
    {"SyntaxErrorInThirdEntry", "{\"<key>\": {\"e1\": {}, \"e2\": {\"x\": 1},\n\"e3\": oops}, \"e4\": {}}",
     true,
     "<parse>\n"
     "[json.exception.parse_error.101] parse error at line 2, column 7: syntax error while parsing value - "
     "invalid literal; last read: '\"e3\": o'\n"
     "<prop>e1]\n<prop>e2]\n<prop>e3]\n"},
    {"NumberTooLarge", R"({"<key>": {"big": {"<req>": 1e999}, "next": {}}})", true,
     "<parse>\n"
     "[json.exception.out_of_range.406] number overflow parsing '1e999'\n"
     "<type>big]\n[json.exception.type_error.302] type must be string, but is null\n"},
    {"ByteOrderMarkAndTrailingText", "\xEF\xBB\xBF{\"<key>\": {\"t\": {}}} {\"<key>\": oops", true,
     "<prop>t]\n"},
};

TEST(AssetListEnvelope, EachRegistry)
{
    support::TempFolder scratch("registry");
    ASSERT_TRUE(scratch.ready()) << "mkdtemp failed";
    for (const Registry& registry : registries) {
        for (const EnvelopeCase& c : envelopeCases) {
            SCOPED_TRACE(std::string(registry.name) + "/" + c.name);
            // Registry and case name together give every run its own file, such as
            // TexturesEmptyFile.json.
            const std::string path = support::writeFile(
                scratch.file(std::string(registry.name) + c.name + ".json"), expand(c.text, registry));
            support::CerrCapture capture;
            EXPECT_EQ(registry.loadFile(path), c.result);
            EXPECT_EQ(capture.text(),
                      support::withJsonParseMessage(expand(c.errors, registry), expand(c.text, registry)));
        }
    }
}

// The registry's name and ": ", with which its lines begin.
std::string speaker(const Registry& registry)
{
    // For "TextureManager: Unable to open file " the colon is at 14, so the first 16 characters
    // are kept. In a line without ": " the sum would wrap round to 1 and leave a single letter.
    const std::string line = registry.openLine;
    return line.substr(0, line.find(": ") + 2);
}

// A missing list: the registry's line with the path, then the folder it was looked for in,
// absolute, and whether that folder is there at all.
TEST(AssetListEnvelope, MissingFile)
{
    support::TempFolder scratch("registry");
    ASSERT_TRUE(scratch.ready()) << "mkdtemp failed";
    namespace fs = std::filesystem;
    const fs::path root = fs::path(scratch.path()).lexically_normal();
    // Only assets is made, and no list is put in it; absent must stay missing for the cases that
    // expect "which does not exist".
    fs::create_directories(root / "assets");
    const fs::path previous = fs::current_path();
    // The relative paths in the cases are looked up from here, so the expected absolute folders
    // all begin with root.
    fs::current_path(root);
    struct Case {
        const char* name;
        std::string path;
        std::string folderLine;
    };
    const Case cases[] = {
        {"InAFolderThatIsThere", "assets/list.json",
         "Looked for in the folder \"" + (root / "assets").u8string() + "\"."},
        {"InAFolderThatIsNot", "absent/list.json",
         "Looked for in the folder \"" + (root / "absent").u8string() + "\", which does not exist."},
        {"ByItsFullPath", (root / "absent" / "list.json").u8string(),
         "Looked for in the folder \"" + (root / "absent").u8string() + "\", which does not exist."},
        {"InTheWorkingFolder", "list.json", "Looked for in the folder \"" + root.u8string() + "\"."},
    };
    for (const Registry& registry : registries) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(registry.name) + "/" + c.name);
            support::CerrCapture capture;
            // EXPECT rather than ASSERT matters here: an ASSERT that failed would leave the test
            // before the working folder is restored.
            EXPECT_FALSE(registry.loadFile(c.path));
            EXPECT_EQ(capture.text(), std::string(registry.openLine) + c.path + ".\n" + speaker(registry) +
                                          c.folderLine + "\n");
        }
    }
    // Without this, later tests in the same process would resolve relative paths inside the
    // scratch folder.
    fs::current_path(previous);
}

// A list saved as UTF-16 (Notepad's "Unicode"), in either byte order: the parse lines as for
// any other unreadable text, a line that names the encoding, then the list step's lines.
TEST(AssetListEnvelope, Utf16IsNamed)
{
    support::TempFolder scratch("registry");
    ASSERT_TRUE(scratch.ready()) << "mkdtemp failed";
    struct Case {
        const char* name;
        std::string bytes;
        const char* lastRead;
        bool named;
    };
    // The lengths are given because the texts contain zero bytes, at which a plain C string would
    // end. NoMark begins with FE twice, which is no byte order mark: parsing fails in the same
    // way, but no line may name UTF-16.
    const Case cases[] = {
        {"LittleEndian", std::string("\xFF\xFE{\0}\0", 6), "\xFF", true},
        {"BigEndian", std::string("\xFE\xFF\0{\0}", 6), "\xFE", true},
        {"NoMark", std::string("\xFE\xFE{}", 4), "\xFE", false},
    };
    for (const Registry& registry : registries) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(registry.name) + "/" + c.name);
            const std::string path =
                support::writeFile(scratch.file(std::string(registry.name) + c.name + ".json"), c.bytes);
            support::CerrCapture capture;
            EXPECT_FALSE(registry.loadFile(path));
            std::string expected =
                std::string(registry.parseLine) +
                "\n[json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
                "while parsing value - invalid literal; last read: '" +
                c.lastRead + "'\n";
            // The naming line belongs between the parser's message and the missing root key, as
            // the comparison covers the order of lines too.
            if (c.named)
                expected += speaker(registry) + path + " is saved as UTF-16; it must be saved as UTF-8.\n";
            expected += "validateJson: Missing prop: " + std::string(registry.rootKey) + ".\n" +
                        registry.rootLine + "\n";
            EXPECT_EQ(capture.text(), expected);
        }
    }
}

// The look at the first two bytes leaves the stream where it was, for the JSON reader.
TEST(Utf16Mark, FoundAndTheStreamLeftWhole)
{
    // Both bytes of a mark are needed, in either order, and nothing has to follow them. Streams of
    // one byte or none must give false and still be left unread, and the UTF-8 mark EF BB BF does
    // not count.
    const std::pair<std::string, bool> cases[] = {
        {std::string("\xFF\xFE{\0", 4), true},
        {std::string("\xFE\xFF\0{", 4), true},
        {"\xFF\xFE", true},
        {"\xFF\xFF", false},
        {"\xFE\xFE", false},
        {"\xFF", false},
        {"\xFE", false},
        {"", false},
        {"\xEF\xBB\xBF{}", false},
        {"{}", false},
        {"\xFE\xFFx", true},
    };
    for (const auto& [bytes, mark] : cases) {
        // The bytes are mostly unprintable, so PrintToString escapes them for the failure message.
        SCOPED_TRACE(testing::PrintToString(bytes));
        std::istringstream stream(bytes);
        EXPECT_EQ(startsWithUtf16Mark(stream), mark);
        // Reads what is left in the stream's buffer from its present position, so a byte taken and
        // not given back shows as a difference. The extra parentheses keep the line from being
        // parsed as a function declaration.
        const std::string rest((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, bytes);
    }
}

} // namespace
