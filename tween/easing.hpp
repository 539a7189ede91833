#pragma once

#include <cstdint>

// The easing curves in the four-argument form: t time since the start, b start value,
// c change (end minus start), d duration. Every curve gives b at t = 0 and b + c at t = d.
//
// Precision: arguments and results are float, and each curve keeps the exact mix of float
// and double steps written below, with -ffp-contract=off, so that the show's values have the
// same bits on every machine. Float steps are separate float statements; double steps are
// spelled out with static_cast<double>.

// Stored as a 32-bit integer; the values after ExpoInOut jump to 111.
enum class EasingType : std::int32_t {
    Linear = 0,
    SineIn = 1,
    BounceOut = 2,
    BounceIn = 3,
    CubicIn = 4,
    CubicOut = 5,
    CubicInOut = 6,
    BounceInOut = 7,
    BackIn = 8,
    BackOut = 9,
    BackInOut = 10,
    CircIn = 11,
    CircOut = 12,
    CircInOut = 13,
    ExpoIn = 14,
    ExpoOut = 15,
    ExpoInOut = 16,
    SineOut = 111,
    SineInOut = 112,
};

float easeLinear(float t, float b, float c, float d);
float easeInSine(float t, float b, float c, float d);
float easeOutSine(float t, float b, float c, float d);
float easeInOutSine(float t, float b, float c, float d);
float easeInCubic(float t, float b, float c, float d);
float easeOutCubic(float t, float b, float c, float d);
float easeInOutCubic(float t, float b, float c, float d);
float easeInBack(float t, float b, float c, float d);
float easeOutBack(float t, float b, float c, float d);
float easeInOutBack(float t, float b, float c, float d);
float easeInCirc(float t, float b, float c, float d);
float easeOutCirc(float t, float b, float c, float d);
float easeInOutCirc(float t, float b, float c, float d);
float easeInExpo(float t, float b, float c, float d);
float easeOutExpo(float t, float b, float c, float d);
float easeInOutExpo(float t, float b, float c, float d);
float easeInBounce(float t, float b, float c, float d);
float easeOutBounce(float t, float b, float c, float d);
float easeInOutBounce(float t, float b, float c, float d);
