/*
 * Moves a float from start to end along a chosen easing curve, one frame at a time. setup() stores
 * the range and rewinds, play() lets update() run, and update() uses up the delay before time
 * counts, then clears playing at the end.
 */
#include "tween/tween.hpp"

void Tween::setup(float start, float end, float duration, float delay, EasingType easing)
{
    this->start = start;
    this->end = end;
    this->duration = duration;
    this->delay = delay;
    this->easing = easing;
    change = end - start;
    elapsed = 0.0f;
    value = start;
}

// After a finished run elapsed is still at or past duration, so without a new setup() the next
// update lands on end and stops again.
void Tween::play() { playing = true; }

void Tween::update(float frameTime)
{
    if (!playing) {
        return;
    }
    // What a frame brings beyond the rest of the delay is dropped, not carried into elapsed.
    if (delay > 0.0f) {
        // With 0.01 left and a frame of 0.016, delay becomes 0 and elapsed stays 0; the curve
        // starts moving on the next frame.
        delay = delay - frameTime;
        if (delay < 0.0f) {
            delay = 0.0f;
        }
    } else {
        elapsed = elapsed + frameTime;
    }
    value = ease(elapsed, start, change, duration);
    // The finishing frame shows end itself, never the curve past its duration.
    if (elapsed >= duration) {
        // A duration of 0 ends here too, replacing whatever the curve made of dividing by it.
        value = end;
        playing = false;
    }
}

float Tween::ease(float t, float b, float c, float d) const
{
    // Having no default case lets the compiler warn when a new EasingType has no curve here.
    switch (easing) {
    case EasingType::Linear: return easeLinear(t, b, c, d);
    case EasingType::SineIn: return easeInSine(t, b, c, d);
    case EasingType::BounceOut: return easeOutBounce(t, b, c, d);
    case EasingType::BounceIn: return easeInBounce(t, b, c, d);
    case EasingType::CubicIn: return easeInCubic(t, b, c, d);
    case EasingType::CubicOut: return easeOutCubic(t, b, c, d);
    case EasingType::CubicInOut: return easeInOutCubic(t, b, c, d);
    case EasingType::BounceInOut: return easeInOutBounce(t, b, c, d);
    case EasingType::BackIn: return easeInBack(t, b, c, d);
    case EasingType::BackOut: return easeOutBack(t, b, c, d);
    case EasingType::BackInOut: return easeInOutBack(t, b, c, d);
    case EasingType::CircIn: return easeInCirc(t, b, c, d);
    case EasingType::CircOut: return easeOutCirc(t, b, c, d);
    case EasingType::CircInOut: return easeInOutCirc(t, b, c, d);
    case EasingType::ExpoIn: return easeInExpo(t, b, c, d);
    case EasingType::ExpoOut: return easeOutExpo(t, b, c, d);
    case EasingType::ExpoInOut: return easeInOutExpo(t, b, c, d);
    case EasingType::SineOut: return easeOutSine(t, b, c, d);
    case EasingType::SineInOut: return easeInOutSine(t, b, c, d);
    }
    // A value that names no curve eases linearly.
    return easeLinear(t, b, c, d);
}
