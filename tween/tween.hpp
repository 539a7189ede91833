#pragma once

#include "tween/easing.hpp"

// Drives one float from start to end over a duration along an easing curve, after an
// optional delay. Plain data: the caller reads value and playing directly.
class Tween {
public:
    EasingType easing = EasingType::Linear;
    float elapsed = 0.0f;  // seconds advanced, not counting the delay; the curve's t
    float start = 0.0f;    // the curve's b
    float end = 0.0f;      // taken exactly on the finishing frame
    float change = 0.0f;   // end - start; the curve's c
    float duration = 0.0f; // seconds; the curve's d
    bool playing = false;
    float value = 0.0f;
    float delay = 0.0f; // seconds still to wait before elapsed starts to grow

    // Rewinds to start; leaves playing as it is, so a tween set up but not played stays still.
    void setup(float start, float end, float duration, float delay, EasingType easing);
    // Neither rewinds nor clears the delay.
    void play();
    // Advances a playing tween by one frame; does nothing while not playing.
    void update(float frameTime);
    // The tween's curve at (t, b, c, d); reads only easing.
    float ease(float t, float b, float c, float d) const;
};
