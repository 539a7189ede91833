#include "app/pixel_format.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Double-buffered formats by colour, depth, stencil and samples; single() is one that is not.
PixelFormat format(int colour, int depth, int stencil, int samples = 0)
{
    return PixelFormat{true, colour, depth, stencil, samples};
}
PixelFormat single(int colour, int depth, int stencil)
{
    return PixelFormat{false, colour, depth, stencil, 0};
}

struct FormatCase {
    const char* name;
    std::vector<PixelFormat> formats;
    int chosen;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class ClosestPixelFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ClosestPixelFormat, TakesTheOneSfmlWouldForA32BitWindow)
{
    EXPECT_EQ(closestPixelFormat(GetParam().formats, 32), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ClosestPixelFormat,
    ::testing::Values(
        // Xvfb's default visual comes first and has a depth and a stencil buffer.
        FormatCase{
            "NoDepthOrStencilOverTheDefault", {format(32, 24, 8), format(32, 0, 0), format(32, 24, 0)}, 1},
        FormatCase{"NoneWithoutDoubleBuffering", {single(32, 0, 0), single(32, 24, 8)}, -1},
        FormatCase{"NoneAtAll", {}, -1},
        FormatCase{"DoubleBufferingFirst", {single(32, 0, 0), format(32, 24, 8)}, 1},
        // Too few colour bits weigh more than any buffer too many.
        FormatCase{"FullColourOverNoBuffers", {format(24, 0, 0), format(32, 24, 8)}, 1},
        FormatCase{"FewestSurplusBits", {format(32, 24, 8), format(32, 16, 0), format(32, 0, 8)}, 2},
        FormatCase{"NoMultisampling", {format(32, 0, 0, 4), format(32, 0, 0)}, 1},
        FormatCase{"TheFirstOfEquals", {format(32, 24, 0), format(32, 0, 24), format(32, 24, 0)}, 0}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The first exact format ends the search for one: nothing later can be closer.
TEST(ExactPixelFormat, OnlyWhatTheDefaultSettingsAsk)
{
    EXPECT_TRUE(exactPixelFormat(format(32, 0, 0), 32));
    EXPECT_FALSE(exactPixelFormat(single(32, 0, 0), 32));
    EXPECT_FALSE(exactPixelFormat(format(24, 0, 0), 32));
    EXPECT_FALSE(exactPixelFormat(format(32, 24, 0), 32));
    EXPECT_FALSE(exactPixelFormat(format(32, 0, 8), 32));
    EXPECT_FALSE(exactPixelFormat(format(32, 0, 0, 4), 32));
}

} // namespace
