/*
 * Holds the easing curves to exact bit patterns first and to their general shape afterwards. Calls
 * go through easeAs(), which runs the dispatcher on a tween with unrelated fields, and bitsOf()
 * makes the exact comparisons. The reference tests use tables: a few times per curve, a digest
 * over a fine sweep, and Linear's row again for type numbers that name no curve. The later tests
 * need no table: they check ends, middle, overshoot, direction, mirroring and a NaN. A reordered
 * calculation may pass those and still fail the reference tests.
 */
#include "tween/easing.hpp"
#include "tween/tween.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// Comparing bits is stricter than ==, which takes 0.0f and -0.0f as equal although they differ in
// the sign bit. Copying with memcpy is the defined way to read a float's bytes as an integer; a
// cast pointer would break the aliasing rules.
std::uint32_t bitsOf(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Through the dispatcher, on a tween whose own fields differ from the arguments: the curve
// must depend on the easing type alone.
float easeAs(EasingType easing, float t, float b, float c, float d)
{
    Tween tween;
    // None of these values serves as b, c or d in the tables below, so a curve that read the
    // tween's fields instead of its arguments would give other results.
    tween.setup(-8.0f, 40.0f, 0.25f, 3.0f, easing);
    return tween.ease(t, b, c, d);
}

// A new curve has to be added here and to both reference tables by hand, since nothing compares
// the lists with each other; a curve left out is simply not tested.
const EasingType allCurves[] = {
    EasingType::Linear,    EasingType::SineIn,    EasingType::BounceOut,  EasingType::BounceIn,
    EasingType::CubicIn,   EasingType::CubicOut,  EasingType::CubicInOut, EasingType::BounceInOut,
    EasingType::BackIn,    EasingType::BackOut,   EasingType::BackInOut,  EasingType::CircIn,
    EasingType::CircOut,   EasingType::CircInOut, EasingType::ExpoIn,     EasingType::ExpoOut,
    EasingType::ExpoInOut, EasingType::SineOut,   EasingType::SineInOut,
};

// The curves made of two halves that meet at d/2, where the value has to be b + c/2. EndsAndMiddle
// checks that joint for them in addition to the ends.
const EasingType inOutCurves[] = {
    EasingType::CubicInOut, EasingType::BackInOut,   EasingType::CircInOut,
    EasingType::ExpoInOut,  EasingType::BounceInOut, EasingType::SineInOut,
};

// Picks the curves that must end on exactly b + c; EndsAndMiddle allows the others a small
// rounding error there.
bool isExpo(EasingType easing)
{
    return easing == EasingType::ExpoIn || easing == EasingType::ExpoOut || easing == EasingType::ExpoInOut;
}

// Used in messages, so that a failure shows which type it concerns as a plain number.
int number(EasingType easing) { return static_cast<int>(easing); }

// Expected values worked out apart from this code by easing_reference.py, beside this file,
// which follows each curve's float and double steps in Python; the tables below are its output,
// pasted as printed by `python3 tests/unit/easing_reference.py` (run from the repository root).
constexpr std::size_t timesPerCase = 11;

struct ReferenceCase {
    // The curve starts at b, changes by c and takes the time d, so it ends at b + c. A negative c
    // runs downwards: 3.25 with -7.5 ends at -4.25.
    float b, c, d;
    std::array<float, timesPerCase> t; // 0, then fractions of d reaching every piece, then d
};

// clang-format off
const ReferenceCase referenceCases[] = {
    {0.0f, 1.0f, 1.0f, {0.0f, 0.02f, 0.1f, 0.2f, 0.4f, 0.5f, 0.6f, 0.8f, 0.95f, 0.99f, 1.0f}},
    {3.25f, -7.5f, 1.7f, {0.0f, 0.034f, 0.17f, 0.34f, 0.68f, 0.85f, 1.02f, 1.36f, 1.615f, 1.6830001f, 1.7f}},
    {100.0f, 0.3125f, 0.8f, {0.0f, 0.016f, 0.08f, 0.16f, 0.32f, 0.4f, 0.48000002f, 0.64f, 0.76f, 0.792f, 0.8f}},
};
// clang-format on

struct ReferenceBits {
    // bits[k][i] belongs to referenceCases[k] at its time t[i], so rows and columns must keep the
    // order of that table.
    EasingType easing;
    // The number of rows follows referenceCases. A case added there without new rows still
    // compiles: the missing rows are filled with zeros and fail in the test, so the script's
    // output has to be pasted again.
    std::array<std::array<std::uint32_t, timesPerCase>, std::size(referenceCases)> bits;
};

// clang-format off
const ReferenceBits referenceBits[] = {
    {EasingType::Linear, {{
        {0x00000000, 0x3ca3d70a, 0x3dcccccd, 0x3e4ccccd, 0x3ecccccd, 0x3f000000,
         0x3f19999a, 0x3f4ccccd, 0x3f733333, 0x3f7d70a4, 0x3f800000},
        {0x40500000, 0x40466666, 0x40200000, 0x3fe00001, 0x3e800008, 0xbf000000,
         0xbf9ffffc, 0xc02ffffe, 0xc0780000, 0xc085999a, 0xc0880000},
        {0x42c80000, 0x42c80333, 0x42c81000, 0x42c82000, 0x42c84000, 0x42c85000,
         0x42c86000, 0x42c88000, 0x42c89800, 0x42c89e66, 0x42c8a000},
    }}},
    {EasingType::SineIn, {{
        {0x00000000, 0x3a015c00, 0x3c49b6c0, 0x3d4878f0, 0x3e43910c, 0x3e95f61a,
         0x3ed30dd0, 0x3f30e444, 0x3f6bea1b, 0x3f7bfa9c, 0x3f800000},
        {0x40500000, 0x404fc35c, 0x404a1726, 0x403881d4, 0x3fe8a804, 0x3f86d290,
         0x3e2230e0, 0xbff75800, 0xc06a56f2, 0xc0843af2, 0xc0880001},
        {0x42c80000, 0x42c80014, 0x42c801f8, 0x42c807d5, 0x42c81e8f, 0x42c82edd,
         0x42c841f4, 0x42c86e8f, 0x42c89372, 0x42c89d7d, 0x42c8a000},
    }}},
    {EasingType::BounceOut, {{
        {0x00000000, 0x3b463f13, 0x3d9ae148, 0x3e9ae148, 0x3f68f5c2, 0x3f440000,
         0x3f45c290, 0x3f70a3d7, 0x3f7c0a3d, 0x3f7e6f01, 0x3f800000},
        {0x40500000, 0x404e8c4a, 0x402bb333, 0x3f7b3332, 0xc064cccc, 0xc01f8000,
         0xc022cccc, 0xc0733333, 0xc084499a, 0xc0868810, 0xc0880000},
        {0x42c80000, 0x42c8007c, 0x42c80c1a, 0x42c83066, 0x42c8919a, 0x42c87a80,
         0x42c87b9a, 0x42c89666, 0x42c89d86, 0x42c89f05, 0x42c8a000},
    }}},
    {EasingType::BounceIn, {{
        {0x00000000, 0x3c2fb800, 0x3c428f80, 0x3d75c290, 0x3e68f5c0, 0x3e700000,
         0x3db851e8, 0x3f328f5d, 0x3f7b28f6, 0x3f7fce70, 0x3f800000},
        {0x40500000, 0x404ada1c, 0x404a4cce, 0x40333334, 0x3fc59998, 0x3fbf0000,
         0x4024ccca, 0xbffd9998, 0xc0837666, 0xc087d189, 0xc0880000},
        {0x42c80000, 0x42c801b7, 0x42c801e6, 0x42c8099a, 0x42c82466, 0x42c82580,
         0x42c80e66, 0x42c86f9a, 0x42c89cfa, 0x42c89fe1, 0x42c8a000},
    }}},
    {EasingType::CubicIn, {{
        {0x00000000, 0x370637bd, 0x3a83126f, 0x3c03126f, 0x3d83126f, 0x3e000000,
         0x3e5d2f1c, 0x3f03126f, 0x3f5b7ced, 0x3f786585, 0x3f800000},
        {0x40500000, 0x404fff04, 0x404f851f, 0x404c28f6, 0x403147ae, 0x40140000,
         0x3fd0a3da, 0xbf170a40, 0xc04b8a3c, 0xc080df2d, 0xc0880000},
        {0x42c80000, 0x42c80000, 0x42c80029, 0x42c80148, 0x42c80a3d, 0x42c81400,
         0x42c8228f, 0x42c851ec, 0x42c8892e, 0x42c89b3f, 0x42c8a000},
    }}},
    {EasingType::CubicOut, {{
        {0x00000000, 0x3d70e090, 0x3e8ac086, 0x3ef9db22, 0x3f48b439, 0x3f600000,
         0x3f6f9db2, 0x3f7df3b6, 0x3f7ff7cf, 0x3f7fffef, 0x3f800000},
        {0x40500000, 0x4033c5af, 0x3f9bd704, 0xbed1eb80, 0xc02851ea, 0xc0540000,
         0xc07147ae, 0xc086147b, 0xc087f852, 0xc087fff0, 0xc0880000},
        {0x42c80000, 0x42c80969, 0x42c82b5c, 0x42c84e14, 0x42c87d71, 0x42c88c00,
         0x42c895c3, 0x42c89eb8, 0x42c89ffb, 0x42c8a000, 0x42c8a000},
    }}},
    {EasingType::CubicInOut, {{
        {0x00000000, 0x380637bd, 0x3b83126f, 0x3d03126f, 0x3e83126f, 0x3f000000,
         0x3f3e76ca, 0x3f77ced9, 0x3f7fdf3b, 0x3f7fffbd, 0x3f800000},
        {0x40500000, 0x404ffc11, 0x404e147b, 0x4040a3d7, 0x3faa3d70, 0xbf000000,
         0xc0151eb8, 0xc08051eb, 0xc087e147, 0xc087ffc1, 0xc0880000},
        {0x42c80000, 0x42c80001, 0x42c800a4, 0x42c8051f, 0x42c828f6, 0x42c85000,
         0x42c8770a, 0x42c89ae1, 0x42c89fec, 0x42c8a000, 0x42c8a000},
    }}},
    {EasingType::BounceInOut, {{
        {0x00000000, 0x3bfc5040, 0x3cf5c290, 0x3de8f5c0, 0x3eb28f5d, 0x3f000000,
         0x3f26b853, 0x3f62e148, 0x3f7e7ae1, 0x3f7ea090, 0x3f800000},
        {0x40500000, 0x404c4dd3, 0x4041999a, 0x40196666, 0x3f226668, 0xbf000000,
         0xbfd1332e, 0xc0596666, 0xc0869333, 0xc086b687, 0xc0880000},
        {0x42c80000, 0x42c8013b, 0x42c804cd, 0x42c81233, 0x42c837cd, 0x42c85000,
         0x42c86833, 0x42c88dcd, 0x42c89f0d, 0x42c89f24, 0x42c8a000},
    }}},
    {EasingType::BackIn, {{
        {0x00000000, 0xba2cc20a, 0xbc6a8632, 0xbd3e42f2, 0xbdcb78e5, 0xbdb39ac0,
         0xbcedcb1a, 0x3e96a11a, 0x3f47d4d1, 0x3f742092, 0x3f800000},
        {0x40500000, 0x405050fb, 0x4056deee, 0x40664bd8, 0x407fb056, 0x407a1845,
         0x405deee8, 0x3f8591f0, 0xc026af06, 0xc079bd12, 0xc0880000},
        {0x42c80000, 0x42c7ffe5, 0x42c7fdb6, 0x42c7f891, 0x42c7f01b, 0x42c7f1f8,
         0x42c7fb5b, 0x42c82f12, 0x42c87ce5, 0x42c89894, 0x42c8a000},
    }}},
    {EasingType::BackOut, {{
        {0x00000000, 0x3dbb6020, 0x3ed151ea, 0x3f34af73, 0x3f83b72c, 0x3f8b39ac,
         0x3f8cb78e, 0x3f85f218, 0x3f808054, 0x3f80057d, 0x3f800000},
        {0x40500000, 0x40241578, 0x3e3c3350, 0xc002c8f8, 0xc08ef772, 0xc09d0c22,
         0xc09fd82a, 0xc09325ed, 0xc088f09e, 0xc0880a4a, 0xc0880000},
        {0x42c80000, 0x42c80ea4, 0x42c8416a, 0x42c870ee, 0x42c8a4a5, 0x42c8ae08,
         0x42c8afe5, 0x42c8a76f, 0x42c8a0a0, 0x42c8a007, 0x42c8a000},
    }}},
    {EasingType::BackInOut, {{
        {0x00000000, 0xbb008248, 0xbd19ad0e, 0xbdbd8dd2, 0x3db82b0b, 0x3f000000,
         0x3f68faa0, 0x3f8bd8dd, 0x3f816e40, 0x3f801089, 0x3f800000},
        {0x40500000, 0x4050f0f4, 0x40620248, 0x407c6d3d, 0x4024d5ea, 0xbf000000,
         0xc064d5e8, 0xc09e369e, 0xc08aaeb8, 0xc0881f01, 0xc0880000},
        {0x42c80000, 0x42c7ffb0, 0x42c7f9ff, 0x42c7f131, 0x42c80e63, 0x42c85000,
         0x42c8919d, 0x42c8aecf, 0x42c8a1ca, 0x42c8a015, 0x42c8a000},
    }}},
    {EasingType::CircIn, {{
        {0x00000000, 0x3951c000, 0x3ba44080, 0x3ca58320, 0x3daafa20, 0x3e0930a4,
         0x3e4ccccc, 0x3eccccce, 0x3f301064, 0x3f5be304, 0x3f800000},
        {0x40500000, 0x404fe76c, 0x404d980e, 0x40464d51, 0x4027ed60, 0x400fb133,
         0x3fe00001, 0x3e7ffff0, 0xbff43d78, 0xc04c49a8, 0xc0880000},
        {0x42c80000, 0x42c80008, 0x42c800cd, 0x42c8033c, 0x42c80d5c, 0x42c81570,
         0x42c82000, 0x42c84000, 0x42c86e0a, 0x42c8896e, 0x42c8a000},
    }}},
    {EasingType::CircOut, {{
        {0x00000000, 0x3e4bc5f8, 0x3edf2cf8, 0x3f199999, 0x3f4ccccd, 0x3f5db3d7,
         0x3f6aa0bd, 0x3f7ad3e7, 0x3f7fae07, 0x3f7ffcb9, 0x3f800000},
        {0x40500000, 0x3fe0f668, 0xbc9d1400, 0xbf9ffffc, 0xc0300000, 0xc04fb134,
         0xc067ed60, 0xc08326a9, 0xc087b327, 0xc087fced, 0xc0880000},
        {0x42c80000, 0x42c81fd7, 0x42c845be, 0x42c86000, 0x42c88000, 0x42c88a90,
         0x42c892a4, 0x42c89cc4, 0x42c89fcd, 0x42c89ffe, 0x42c8a000},
    }}},
    {EasingType::CircInOut, {{
        {0x00000000, 0x39d1cc00, 0x3c258320, 0x3d2afa20, 0x3e4cccce, 0x3f000000,
         0x3f4cccce, 0x3f75505e, 0x3f7f5bc0, 0x3f7ff972, 0x3f800000},
        {0x40500000, 0x404fced4, 0x404b26a9, 0x403bf6b0, 0x3fdfffff, 0xbf000000,
         0xc02ffffe, 0xc07bf6b0, 0xc0876604, 0xc087f9db, 0xc0880000},
        {0x42c80000, 0x42c80010, 0x42c8019e, 0x42c806ae, 0x42c82000, 0x42c85000,
         0x42c88000, 0x42c89952, 0x42c89f99, 0x42c89ffc, 0x42c8a000},
    }}},
    {EasingType::ExpoIn, {{
        {0x00000000, 0x3a93088b, 0x3b000000, 0x3b800000, 0x3c800000, 0x3d000000,
         0x3d800001, 0x3e800001, 0x3f3504f2, 0x3f6edb41, 0x3f800000},
        {0x40500000, 0x404f7628, 0x404f1000, 0x404e2000, 0x40488000, 0x40410000,
         0x40320001, 0x3fafffff, 0xc0036946, 0xc06fdb1a, 0xc0880000},
        {0x42c80000, 0x42c8002e, 0x42c80050, 0x42c800a0, 0x42c80280, 0x42c80500,
         0x42c80a00, 0x42c82800, 0x42c87123, 0x42c89549, 0x42c8a000},
    }}},
    {EasingType::ExpoOut, {{
        {0x00000000, 0x3e048e64, 0x3f000000, 0x3f400000, 0x3f700000, 0x3f780000,
         0x3f7c0000, 0x3f7f0000, 0x3f7fa57e, 0x3f7fbb68, 0x3f800000},
        {0x40500000, 0x4011dd40, 0xbf000000, 0xc0180000, 0xc0720000, 0xc0808000,
         0xc0844000, 0xc0871000, 0xc087ab26, 0xc087bfb2, 0xc0880000},
        {0x42c80000, 0x42c814b6, 0x42c85000, 0x42c87800, 0x42c89600, 0x42c89b00,
         0x42c89d80, 0x42c89f60, 0x42c89fc7, 0x42c89fd5, 0x42c8a000},
    }}},
    {EasingType::ExpoInOut, {{
        {0x00000000, 0x3a28e5a7, 0x3b000000, 0x3c000000, 0x3e000001, 0x3f000000,
         0x3f600001, 0x3f7e0000, 0x3f7fc000, 0x3f7fdb3e, 0x3f800000},
        {0x40500000, 0x404fb0d4, 0x404f1000, 0x404c4000, 0x40140000, 0xbf000000,
         0xc053fffe, 0xc0862000, 0xc087c400, 0xc087dd8a, 0xc0880000},
        {0x42c80000, 0x42c8001a, 0x42c80050, 0x42c80140, 0x42c81400, 0x42c85000,
         0x42c88c00, 0x42c89ec0, 0x42c89fd8, 0x42c89fe9, 0x42c8a000},
    }}},
    {EasingType::SineOut, {{
        {0x00000000, 0x3d00a891, 0x3e20305c, 0x3e9e377a, 0x3f167918, 0x3f3504f3,
         0x3f4f1bbd, 0x3f737871, 0x3f7f35f9, 0x3f7ff7ea, 0x3f800000},
        {0x40500000, 0x4040ec3f, 0x4004e955, 0x3f6eaff8, 0xbf944618, 0xc0036948,
         0xc0345402, 0xc07881d4, 0xc0874299, 0xc087f86b, 0xc0880000},
        {0x42c80000, 0x42c80507, 0x42c81908, 0x42c83171, 0x42c85e0c, 0x42c87123,
         0x42c88171, 0x42c8982b, 0x42c89f82, 0x42c89ffb, 0x42c8a000},
    }}},
    {EasingType::SineInOut, {{
        {0x00000000, 0x3a815200, 0x3cc878f0, 0x3dc3910c, 0x3eb0e444, 0x3f000000,
         0x3f278ddf, 0x3f678ddf, 0x3f7e6c92, 0x3f7fefd4, 0x3f800000},
        {0x40500000, 0x404f86c3, 0x404440ea, 0x40222a01, 0x3f28a800, 0xbf000000,
         0xbfd45400, 0xc0622a02, 0xc08685c9, 0xc087f0d7, 0xc0880000},
        {0x42c80000, 0x42c80028, 0x42c803ea, 0x42c80f47, 0x42c83747, 0x42c85000,
         0x42c868b9, 0x42c890b9, 0x42c89f04, 0x42c89ff6, 0x42c8a000},
    }}},
};
// clang-format on

struct SweepDigest {
    // One digest covers 1001 times in each of three cases, 3003 results. A mismatch names the
    // curve but not the time; the table of single points is the place to look for that.
    EasingType easing;
    // Depends on the order of referenceCases and on sweepSteps as well as on the curve, so a
    // change to either makes every digest here out of date.
    std::uint64_t digest;
};

// The same script's digests of each curve over a fine sweep of every reference case:
// t = d * i / 1000 for i = 0 .. 1000, worked out in double and rounded to float once; FNV-1a
// (64 bits) over the results' bit patterns, one 32-bit word at a time. It catches a changed
// rounding step that the few points above happen to miss.
constexpr int sweepSteps = 1000;

// clang-format off
const SweepDigest sweepDigests[] = {
    {EasingType::Linear, 0x67ec464f4bfa8e8du},
    {EasingType::SineIn, 0xe369ad174e41add4u},
    {EasingType::BounceOut, 0xb6d8b43232f11a2au},
    {EasingType::BounceIn, 0x60a7963973112696u},
    {EasingType::CubicIn, 0xd985face809d9d2fu},
    {EasingType::CubicOut, 0xdaf474d9cd739651u},
    {EasingType::CubicInOut, 0x191368b30267839fu},
    {EasingType::BounceInOut, 0xeab0b26b0f60327cu},
    {EasingType::BackIn, 0x75aa61769a57f5d9u},
    {EasingType::BackOut, 0x81be99edee277591u},
    {EasingType::BackInOut, 0xca1fe7b446181890u},
    {EasingType::CircIn, 0x5052bf34d8439517u},
    {EasingType::CircOut, 0x32d1ccaa9903efe9u},
    {EasingType::CircInOut, 0x519eb9d907921a2fu},
    {EasingType::ExpoIn, 0xb2da1a0cd0bcc876u},
    {EasingType::ExpoOut, 0x5100bf3baaf763d8u},
    {EasingType::ExpoInOut, 0xcd188d6cf9967143u},
    {EasingType::SineOut, 0xf73111dcdb54d163u},
    {EasingType::SineInOut, 0xd1f7d57e048a2e07u},
};
// clang-format on

TEST(EasingReference, EveryCurveGivesTheReferenceBits)
{
    for (const ReferenceBits& curve : referenceBits) {
        for (std::size_t k = 0; k < std::size(referenceCases); ++k) {
            const ReferenceCase& ref = referenceCases[k];
            for (std::size_t i = 0; i < timesPerCase; ++i) {
                const float t = ref.t[i];
                const std::uint32_t expected = curve.bits[k][i];
                // Exact on purpose: a result one unit in the last place away fails. The message
                // gives the inputs, because the bit patterns alone say little.
                EXPECT_EQ(bitsOf(easeAs(curve.easing, t, ref.b, ref.c, ref.d)), expected)
                    << "easing " << number(curve.easing) << " t=" << t << " b=" << ref.b << " c=" << ref.c
                    << " d=" << ref.d;
                // The two bounce curves that stand alone give the dispatcher's bits.
                if (curve.easing == EasingType::BounceOut) {
                    // Called with no tween and no dispatcher between, so a separate copy of the
                    // formula that rounds differently would show up.
                    EXPECT_EQ(bitsOf(easeOutBounce(t, ref.b, ref.c, ref.d)), expected) << t;
                }
                if (curve.easing == EasingType::BounceInOut) {
                    EXPECT_EQ(bitsOf(easeInOutBounce(t, ref.b, ref.c, ref.d)), expected) << t;
                }
            }
        }
    }
}

TEST(EasingReference, EveryCurveGivesTheReferenceDigestOverASweep)
{
    for (const SweepDigest& curve : sweepDigests) {
        // The start value of 64-bit FNV-1a. It is set once per curve, outside the loop over the
        // cases, so that one digest runs through all three in order.
        std::uint64_t digest = 0xcbf29ce484222325u;
        for (const ReferenceCase& ref : referenceCases) {
            for (int i = 0; i <= sweepSteps; ++i) {
                // Multiplying before dividing, in double, is part of what the digests record: for
                // d = 1.7 and i = 500 it gives 0.85, rounded to float at the end. The same sum in
                // float could give neighbouring times and so another digest.
                const float t =
                    static_cast<float>(static_cast<double>(ref.d) * static_cast<double>(i) / sweepSteps);
                // FNV-1a combines first and multiplies second; the other order is a different
                // hash. The product is meant to overflow, which for an unsigned type wraps modulo
                // 2 to the 64th.
                digest ^= bitsOf(easeAs(curve.easing, t, ref.b, ref.c, ref.d));
                digest *= 0x100000001b3u;
            }
        }
        EXPECT_EQ(digest, curve.digest) << "easing " << number(curve.easing);
    }
}

TEST(EasingReference, TypesNamingNoCurveEaseLinearly)
{
    // The expected bits below are taken from row 0 by position, so a reordered table must stop the
    // test here rather than compare with another curve.
    ASSERT_EQ(referenceBits[0].easing, EasingType::Linear);
    // The negative number and the largest one matter most: a dispatcher that used the type as an
    // index without a range check would reach far outside its table.
    const std::int32_t strays[] = {17, 50, 110, 113, -1, std::numeric_limits<std::int32_t>::max()};
    for (std::int32_t stray : strays) {
        for (std::size_t k = 0; k < std::size(referenceCases); ++k) {
            const ReferenceCase& ref = referenceCases[k];
            for (std::size_t i = 0; i < timesPerCase; ++i) {
                // The cast makes an enum value without a name, and ease() has to treat it exactly
                // as Linear, to the last bit.
                EXPECT_EQ(bitsOf(easeAs(static_cast<EasingType>(stray), ref.t[i], ref.b, ref.c, ref.d)),
                          referenceBits[0].bits[k][i])
                    << "easing " << stray << " t=" << ref.t[i];
            }
        }
    }
}

// The same b, c and d as in ReferenceCase, without fixed times, as the shape tests work out their
// own from d.
struct Span {
    float b, c, d;
};

// Rising, falling, offset and stretched spans.
const Span spans[] = {{0.0f, 1.0f, 1.0f},
                      {3.25f, -7.5f, 1.7f},
                      {100.0f, 0.3125f, 0.8f},
                      {10.0f, -4.0f, 2.0f},
                      {-2.0f, 6.0f, 0.3f}};

// A few units in the last place of the largest value the curve passes through.
float lastBits(const Span& span)
{
    // The tolerance follows the size of the values, not of the change. For b = 100 and c = 0.3125
    // the scale is 100.3125 and the result about 0.000048. Scaled by c alone it would be about
    // 0.00000015, less than the gap between neighbouring floats near 100, and would allow no
    // rounding at all.
    const float scale = std::max(std::fabs(span.b), std::fabs(span.b + span.c));
    return 4.0f * std::numeric_limits<float>::epsilon() * scale;
}

TEST(EasingCurves, EndsAndMiddle)
{
    for (const Span& span : spans) {
        const float end = span.b + span.c;
        for (EasingType easing : allCurves) {
            SCOPED_TRACE(testing::Message() << "easing " << number(easing) << " b=" << span.b
                                            << " c=" << span.c << " d=" << span.d);
            // No tolerance at the start: at t = 0 every curve has to give b itself, and for b = 0
            // that means positive zero.
            EXPECT_EQ(bitsOf(easeAs(easing, 0.0f, span.b, span.c, span.d)), bitsOf(span.b));
            const float atEnd = easeAs(easing, span.d, span.b, span.c, span.d);
            // The exponential curves must land on the end exactly. Others may miss it by a
            // rounding step: in the falling reference case SineIn ends on 0xc0880001, one unit
            // from Linear's 0xc0880000.
            if (isExpo(easing)) {
                EXPECT_EQ(bitsOf(atEnd), bitsOf(end));
            } else {
                EXPECT_NEAR(atEnd, end, lastBits(span));
            }
        }
        // The middle, where the second half begins, gives b + c/2.
        const float halfD = span.d * 0.5f;
        // For b = 3.25 and c = -7.5 this is -0.5. Halving is exact in float here, so a rounding
        // error can come just from the addition.
        const float middle = span.b + span.c * 0.5f;
        for (EasingType easing : inOutCurves) {
            SCOPED_TRACE(testing::Message() << "easing " << number(easing) << " b=" << span.b);
            EXPECT_NEAR(easeAs(easing, halfD, span.b, span.c, span.d), middle, lastBits(span));
        }
        // Called directly, the bounce curve is held to the exact middle, without the tolerance
        // used in the loop above.
        EXPECT_EQ(bitsOf(easeInOutBounce(halfD, span.b, span.c, span.d)), bitsOf(middle));
    }
    // Without its exact end ExpoIn would start at b + c/1024 and ExpoOut stop short by c/1024.
    EXPECT_EQ(easeAs(EasingType::ExpoIn, 0.0f, 5.0f, 1024.0f, 1.0f), 5.0f);
    // With c = 1024 a missing c/1024 is exactly 1, so the fault would read 1028 instead of 1029
    // here, and 6 instead of 5 at the start. These whole numbers are exact in float, which is why
    // plain equality is enough.
    EXPECT_EQ(easeAs(EasingType::ExpoOut, 1.0f, 5.0f, 1024.0f, 1.0f), 1029.0f);
    EXPECT_EQ(easeAs(EasingType::ExpoInOut, 0.0f, 5.0f, 1024.0f, 1.0f), 5.0f);
    EXPECT_EQ(easeAs(EasingType::ExpoInOut, 1.0f, 5.0f, 1024.0f, 1.0f), 1029.0f);
}

TEST(EasingCurves, BackCurvesOvershootBothWays)
{
    for (const Span& span : spans) {
        SCOPED_TRACE(testing::Message() << "b=" << span.b << " c=" << span.c);
        const float end = span.b + span.c;
        // Turns a falling span into a rising one for the comparisons. With b = 3.25 and c = -7.5 a
        // value before the start lies above 3.25; its positive difference times -1 is negative, as
        // on a rising span.
        const float sign = span.c > 0.0f ? 1.0f : -1.0f;
        // Takes the time as a fraction of d, so that the same four checks fit spans of any length.
        const auto at = [&](EasingType easing, float fraction) {
            return easeAs(easing, span.d * fraction, span.b, span.c, span.d);
        };
        // Near its start BackIn has to be on the far side of b, moving away from the end before it
        // turns.
        EXPECT_LT((at(EasingType::BackIn, 0.2f) - span.b) * sign, 0.0f);
        EXPECT_GT((at(EasingType::BackOut, 0.8f) - end) * sign, 0.0f);
        // BackInOut fits a whole swing into each half, so 0.1 and 0.9 of the time are 0.2 and 0.8
        // of their halves, the same places as in the two checks above.
        EXPECT_LT((at(EasingType::BackInOut, 0.1f) - span.b) * sign, 0.0f);
        EXPECT_GT((at(EasingType::BackInOut, 0.9f) - end) * sign, 0.0f);
    }
}

TEST(EasingCurves, NegativeChangeRunsDownwards)
{
    // A quarter of the time has passed, so a quarter of -4 is added to 10. Each of these values is
    // exact in float, so the comparison needs no tolerance.
    EXPECT_EQ(easeAs(EasingType::Linear, 0.5f, 10.0f, -4.0f, 2.0f), 9.0f);
    // Every curve without overshoot or bounce falls steadily from b to b + c.
    const EasingType steady[] = {
        EasingType::Linear,    EasingType::SineIn,    EasingType::SineOut,    EasingType::SineInOut,
        EasingType::CubicIn,   EasingType::CubicOut,  EasingType::CubicInOut, EasingType::CircIn,
        EasingType::CircOut,   EasingType::CircInOut, EasingType::ExpoIn,     EasingType::ExpoOut,
        EasingType::ExpoInOut,
    };
    const float b = 10.0f;
    const float c = -4.0f;
    const float d = 2.0f;
    for (EasingType easing : steady) {
        SCOPED_TRACE(testing::Message() << "easing " << number(easing));
        // Starting from b makes the first step count too: a curve that rose at once would fail at
        // step 1.
        float previous = b;
        // Steps of 0.05 up to t = 2. Step 20 falls on t = 1, where the curves with two halves pass
        // from one to the other, so a jump upwards there is noticed.
        for (int step = 1; step <= 40; ++step) {
            const float t = d * static_cast<float>(step) / 40.0f;
            const float now = easeAs(easing, t, b, c, d);
            // Equal neighbours are allowed, because a flat stretch can round to the same float
            // twice.
            EXPECT_LE(now, previous) << "t=" << t;
            // The end is 6. The small allowance covers rounding at the last steps and is far too
            // small to hide an overshoot.
            EXPECT_GE(now, b + c - 1e-5f) << "t=" << t;
            previous = now;
        }
    }
}

TEST(EasingCurves, BounceInMirrorsBounceOut)
{
    for (const Span& span : spans) {
        for (int step = 0; step <= 50; ++step) {
            const float t = span.d * static_cast<float>(step) / 50.0f;
            // BounceIn is BounceOut run backwards in time and turned over. The base is 0 here so
            // that out is just the part of the change; b comes in once, below.
            const float out = easeOutBounce(span.d - t, 0.0f, span.c, span.d);
            // At t = 0 out is the whole change c, so this gives b; at t = d out is 0 and it gives
            // c + b. The grouping matters because the next check compares bits: (c + b) - out may
            // round differently.
            const float mirrored = (span.c - out) + span.b;
            EXPECT_EQ(bitsOf(easeAs(EasingType::BounceIn, t, span.b, span.c, span.d)), bitsOf(mirrored))
                << "t=" << t << " b=" << span.b << " c=" << span.c;
        }
        // A quarter of the way lies on the first parabola.
        const float quarter = 7.5625f * 0.0625f * span.c + span.b;
        // At a quarter of the time the square is 0.0625, and 7.5625 times that is 0.47265625 of
        // the change. The tolerance allows for a curve that works out the product in another order
        // than the line above.
        EXPECT_NEAR(easeOutBounce(span.d * 0.25f, span.b, span.c, span.d), quarter, lastBits(span));
    }
}

TEST(EasingCurves, CircInPastTheEndIsNaN)
{
    // The circle's formula takes the root of 1 - (t/d) squared, here 1 - 2.25, which is negative.
    // The test records that the curve does not limit t itself, so a caller that wants a number
    // must keep t within d.
    EXPECT_TRUE(std::isnan(easeAs(EasingType::CircIn, 1.5f, 0.0f, 1.0f, 1.0f)));
    // The same with a falling span and a small excess: 2.0 of 1.7 is about 1.18 of the way,
    // already enough for a negative root.
    EXPECT_TRUE(std::isnan(easeAs(EasingType::CircIn, 2.0f, 3.25f, -7.5f, 1.7f)));
}

} // namespace
