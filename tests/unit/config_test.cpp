#include "app/config.hpp"
#include "state/show_state.hpp"

#include "support/cerr_capture.hpp"
#include "support/json_messages.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace {

struct ConfigCase {
    const char* name;
    const char* text; // nullptr: no config.json at all
    bool fullscreen;
    bool vsync;
    const char* errors;   // <folder>: the working folder
    std::size_t size = 0; // of the text, where it holds NUL bytes; 0: up to its first
};

// ctest names a case by its printed value: the case's name, not its bytes.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

const ConfigCase configCases[] = {
    {"Missing", nullptr, false, true,
     "Config.json missing.\nconfig.json: Looked for in the folder \"<folder>\".\n"},
    // <library> stands for the installed JSON library's own message for the case's text, where
    // its versions word it differently.
    {"Empty", "", false, true, "config.json: Error while parsing JSON.\n<library>\n"},
    {"EmptyObject", "{}", false, true, ""},
    {"BothSet", "{\"vsync\": false, \"fullscreen\": true}", true, false, ""},
    {"OnlyVsyncOff", "{\"vsync\": false}", false, false, ""},
    {"FullscreenWithOtherKeys", "{\"fullscreen\": true, \"title\": \"x\", \"fps\": [1, 2], \"Vsync\": false}",
     true, true, ""},
    {"KeyInOtherCase", "{\"Fullscreen\": true, \"VSYNC\": false}", false, true, ""},
    {"TextAfterTheObject", "{\"fullscreen\": true} {\"vsync\": false} words", true, true, ""},
    {"ArrayOfBooleans", "[true, false]", false, true, ""},
    {"TopLevelTrue", "true", false, true, ""},
    {"ByteOrderMark", "\xEF\xBB\xBF{\"vsync\": false}", false, false, ""},
    // Saved as UTF-16 (Notepad's "Unicode"), either byte order: the parse lines as for any other
    // unreadable text, and a line that names the encoding.
    {"Utf16LittleEndian", "\xFF\xFE{\0\"\0v\0s\0y\0n\0c\0\"\0:\0f\0a\0l\0s\0e\0}\0", false, true,
     "config.json: Error while parsing JSON.\n"
     "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing "
     "value - invalid literal; last read: '\xFF'\n"
     "config.json: The file is saved as UTF-16; it must be saved as UTF-8.\n",
     32},
    {"Utf16BigEndian", "\xFE\xFF\0{\0}", false, true,
     "config.json: Error while parsing JSON.\n"
     "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing "
     "value - invalid literal; last read: '\xFE'\n"
     "config.json: The file is saved as UTF-16; it must be saved as UTF-8.\n",
     6},
    // Two bytes that are no byte-order mark get no such line.
    {"TwoHighBytes", "\xFF\xFF{}", false, true,
     "config.json: Error while parsing JSON.\n"
     "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing "
     "value - invalid literal; last read: '\xFF'\n"},
    {"CommentBefore", "// settings\n{\"fullscreen\": true}", false, true,
     "config.json: Error while parsing JSON.\n"
     "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing "
     "value - invalid literal; last read: '/'\n"},
    // The key read before the fault is not applied: nothing is looked at after a parse error.
    {"CommentInside", "{\"fullscreen\": true, /* no */ \"vsync\": false}", false, true,
     "config.json: Error while parsing JSON.\n"
     "[json.exception.parse_error.101] parse error at line 1, column 22: syntax error while parsing "
     "object key - invalid literal; last read: '\"fullscreen\": true, /'; expected string literal\n"},
    {"CommentAfter", "{\"vsync\": false} // never read", false, false, ""},
    {"Truncated", "{\"fullscreen\": tr", false, true,
     "config.json: Error while parsing JSON.\n"
     "[json.exception.parse_error.101] parse error at line 1, column 18: syntax error while parsing "
     "value - invalid literal; last read: '\"fullscreen\": tr'\n"},
    // A wrongly typed value is reported; its flag keeps its start value and the other applies.
    {"NumberForFullscreen", "{\"fullscreen\": 1, \"vsync\": false}", false, false,
     "config.json: Wrong type for fullscreen.\n"
     "[json.exception.type_error.302] type must be boolean, but is number\n"},
    {"StringForVsync", "{\"fullscreen\": true, \"vsync\": \"false\"}", true, true,
     "config.json: Wrong type for vsync.\n"
     "[json.exception.type_error.302] type must be boolean, but is string\n"},
    {"NullForBoth", "{\"fullscreen\": null, \"vsync\": null}", false, true,
     "config.json: Wrong type for fullscreen.\n"
     "[json.exception.type_error.302] type must be boolean, but is null\n"
     "config.json: Wrong type for vsync.\n"
     "[json.exception.type_error.302] type must be boolean, but is null\n"},
};

class ConfigTest : public testing::TestWithParam<ConfigCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ready());
        // Remembered before the change of directory, since TearDown() has nothing else to go back
        // to.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        fullscreenFlag = false;
        vsyncFlag = true;
    }
    // Runs before the fixture's members are destroyed, so the process has left the folder by the
    // time folder goes.
    void TearDown() override { std::filesystem::current_path(previous); }
    support::TempFolder folder{"config"};
    std::filesystem::path previous;
};

TEST_P(ConfigTest, SetsFlagsAndReportsFaults)
{
    const ConfigCase& c = GetParam();
    if (c.text != nullptr) {
        std::ofstream file("config.json", std::ios::binary);
        file << std::string(c.text, c.size != 0 ? c.size : std::strlen(c.text));
    }
    std::string errors;
    {
        support::CerrCapture captured;
        loadConfig();
        errors = captured.text();
    }

    std::string expected = support::withJsonParseMessage(c.errors, c.text != nullptr ? c.text : "");
    const std::string token = "<folder>";
    if (const std::size_t at = expected.find(token); at != std::string::npos)
        expected.replace(at, token.size(), std::filesystem::current_path().u8string());
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(fullscreenFlag, c.fullscreen);
    EXPECT_EQ(vsyncFlag, c.vsync);
    // The settings file is read, never written.
    if (c.text == nullptr) {
        EXPECT_FALSE(std::filesystem::exists("config.json"));
    }
}

// The case's name becomes the last part of the test's name, so names must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Settings, ConfigTest, testing::ValuesIn(configCases),
                         [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

// Where the show takes its files from: the program's folder only when the working folder
// holds none of them and the program's folder holds some.
TEST(ProgramFolder, TakenOnlyForAnEmptyWorkingFolder)
{
    struct Case {
        const char* name;
        ShowFiles working;
        ShowFiles program;
        bool taken;
    };
    const Case cases[] = {
        {"ProgramHoldsBoth", {false, false}, {true, true}, true},
        {"ProgramHoldsSettingsOnly", {false, false}, {true, false}, true},
        {"ProgramHoldsAssetsOnly", {false, false}, {false, true}, true},
        {"NeitherHoldsAny", {false, false}, {false, false}, false},
        {"WorkingHoldsSettings", {true, false}, {true, true}, false},
        {"WorkingHoldsAssets", {false, true}, {true, true}, false},
        {"WorkingHoldsBoth", {true, true}, {false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(takeProgramFolder(c.working, c.program), c.taken);
    }
}

// What a folder is found to hold: config.json as any entry, assets/ only as a folder.
TEST(ProgramFolder, WhatAFolderHolds)
{
    support::TempFolder scratch("holds");
    ASSERT_TRUE(scratch.ready());
    namespace fs = std::filesystem;
    const fs::path root = scratch.path();
    const auto holds = [&](const char* folder) {
        const ShowFiles files = showFilesIn(root / folder);
        return std::string(files.config ? "config" : "-") + " " + (files.assets ? "assets" : "-");
    };
    fs::create_directories(root / "empty");
    fs::create_directories(root / "both/assets");
    std::ofstream(root / "both/config.json") << "{}";
    fs::create_directories(root / "settings");
    std::ofstream(root / "settings/config.json") << "";
    fs::create_directories(root / "assets file");
    std::ofstream(root / "assets file/assets") << "not a folder";
    fs::create_directories(root / "assets only/assets");
    EXPECT_EQ(holds("empty"), "- -");
    EXPECT_EQ(holds("both"), "config assets");
    EXPECT_EQ(holds("settings"), "config -");
    EXPECT_EQ(holds("assets file"), "- -");
    EXPECT_EQ(holds("assets only"), "- assets");
    EXPECT_EQ(holds("no such folder"), "- -");
}

} // namespace
