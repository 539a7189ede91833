#include "app/config.hpp"
#include "state/show_state.hpp"

#include "support/cerr_capture.hpp"
#include "support/json_messages.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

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
    const char* errors;
};

// ctest names a case by its printed value: the case's name, not its bytes.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

const ConfigCase configCases[] = {
    {"Missing", nullptr, false, true, "Config.json missing.\n"},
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
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        fullscreenFlag = false;
        vsyncFlag = true;
    }
    void TearDown() override { std::filesystem::current_path(previous); }
    support::TempFolder folder{"config"};
    std::filesystem::path previous;
};

TEST_P(ConfigTest, SetsFlagsAndReportsFaults)
{
    const ConfigCase& c = GetParam();
    if (c.text != nullptr) {
        std::ofstream file("config.json", std::ios::binary);
        file << c.text;
    }
    std::string errors;
    {
        support::CerrCapture captured;
        loadConfig();
        errors = captured.text();
    }

    EXPECT_EQ(errors, support::withJsonParseMessage(c.errors, c.text != nullptr ? c.text : ""));
    EXPECT_EQ(fullscreenFlag, c.fullscreen);
    EXPECT_EQ(vsyncFlag, c.vsync);
    // The settings file is read, never written.
    if (c.text == nullptr) {
        EXPECT_FALSE(std::filesystem::exists("config.json"));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, ConfigTest, testing::ValuesIn(configCases),
                         [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

} // namespace
