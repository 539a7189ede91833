#include "tween/easing.hpp"

#include <cmath>

namespace {

constexpr double halfPi = 1.5707963267948966;
constexpr double pi = 3.141592653589793;

// Overshoot of the back curves, and the larger one of the in-and-out back curve.
constexpr float backOvershoot = 1.70158f;
constexpr float backOvershootPlusOne = 2.70158f;
constexpr float backInOutOvershoot = 2.5949095f;
constexpr float backInOutOvershootPlusOne = 3.5949095f;

double wide(float x) { return static_cast<double>(x); }
float narrow(double x) { return static_cast<float>(x); }

// Four parabolas over x in double; the shifted time y is rounded to float before squaring.
// y = 7.5625 x^2                      ; [0, 1/2.75)
// y = 7.5625 (x - 1.5/2.75)^2 + 0.75     ; [1/2.75, 2/2.75)
// y = 7.5625 (x - 2.25/2.75)^2 + 0.9375  ; [2/2.75, 2.5/2.75)
// y = 7.5625 (x - 2.625/2.75)^2 + 0.984375 ; [2.5/2.75, ...)
double bounce(double x)
{
    if (x < 1.0 / 2.75) {
        return (x * 7.5625) * x;
    }
    if (x < 2.0 / 2.75) {
        const double y = wide(narrow(x - 1.5 / 2.75));
        return 7.5625 * y * y + 0.75;
    }
    if (x < 2.5 / 2.75) {
        const double y = wide(narrow(x - 2.25 / 2.75));
        return 7.5625 * y * y + 0.9375;
    }
    const double y = wide(narrow(x - 2.625 / 2.75));
    return 7.5625 * y * y + 0.984375;
}

float cube(float x)
{
    const float square = x * x;
    return square * x;
}

// Square root in double of a float radicand, back to float. Negative radicands give NaN.
float rootOf(float radicand) { return narrow(std::sqrt(wide(radicand))); }

} // namespace

// (t c) / d + b
float easeLinear(float t, float b, float c, float d)
{
    const float tc = t * c;
    const float scaled = tc / d;
    return scaled + b;
}

// b + (c - c cos(p pi/2)), p = t / d
float easeInSine(float t, float b, float c, float d)
{
    const float p = t / d;
    const float angle = narrow(wide(p) * halfPi);
    const float cosine = narrow(std::cos(wide(angle)));
    const float fall = c * cosine;
    const float rise = c - fall;
    return b + rise;
}

// c sin(p pi/2) + b
float easeOutSine(float t, float b, float c, float d)
{
    const float p = t / d;
    const float angle = narrow(wide(p) * halfPi);
    const float sine = narrow(std::sin(wide(angle)));
    const float rise = c * sine;
    return rise + b;
}

// b - (c/2)(cos(t pi / d) - 1)
float easeInOutSine(float t, float b, float c, float d)
{
    const float angle = narrow((wide(t) * pi) / wide(d));
    const float cosine = narrow(std::cos(wide(angle)));
    const float halfC = c * 0.5f;
    const float shifted = cosine - 1.0f;
    const float rise = halfC * shifted;
    return b - rise;
}

// ((c p) p) p + b
float easeInCubic(float t, float b, float c, float d)
{
    const float p = t / d;
    const float cp = c * p;
    const float cpp = cp * p;
    const float cppp = cpp * p;
    return cppp + b;
}

// c ((p - 1)^3 + 1) + b
float easeOutCubic(float t, float b, float c, float d)
{
    const float p = t / d;
    const float q = p - 1.0f;
    const float inner = cube(q) + 1.0f;
    const float rise = c * inner;
    return rise + b;
}

// (c/2) h^3 + b                 ; h = t / (d/2) in [0, 1)
// (c/2) ((h - 2)^3 + 2) + b     ; h in [1, 2]
float easeInOutCubic(float t, float b, float c, float d)
{
    const float halfD = d * 0.5f;
    const float h = t / halfD;
    const float halfC = c * 0.5f;
    if (h < 1.0f) {
        const float rise = halfC * cube(h);
        return rise + b;
    }
    const float q = h - 2.0f;
    const float inner = cube(q) + 2.0f;
    const float rise = halfC * inner;
    return rise + b;
}

// ((p c) p) (2.70158 p - 1.70158) + b
float easeInBack(float t, float b, float c, float d)
{
    const float p = t / d;
    const float pc = p * c;
    const float pcp = pc * p;
    const float scaled = backOvershootPlusOne * p;
    const float shape = scaled - backOvershoot;
    const float rise = pcp * shape;
    return rise + b;
}

// c ((p - 1)^2 (2.70158 (p - 1) + 1.70158) + 1) + b
float easeOutBack(float t, float b, float c, float d)
{
    const float p = t / d;
    const float q = p - 1.0f;
    const float square = q * q;
    const float scaled = backOvershootPlusOne * q;
    const float shape = scaled + backOvershoot;
    const float curve = square * shape;
    const float inner = curve + 1.0f;
    const float rise = c * inner;
    return rise + b;
}

// (c/2) (h^2 (3.5949095 h - 2.5949095)) + b                 ; h in [0, 1)
// (c/2) ((h - 2)^2 (3.5949095 (h - 2) + 2.5949095) + 2) + b ; h in [1, 2]
float easeInOutBack(float t, float b, float c, float d)
{
    const float halfD = d * 0.5f;
    const float h = t / halfD;
    const float halfC = c * 0.5f;
    if (h < 1.0f) {
        const float square = h * h;
        const float scaled = backInOutOvershootPlusOne * h;
        const float shape = scaled - backInOutOvershoot;
        const float curve = square * shape;
        const float rise = halfC * curve;
        return rise + b;
    }
    const float q = h - 2.0f;
    const float square = q * q;
    const float scaled = backInOutOvershootPlusOne * q;
    const float shape = scaled + backInOutOvershoot;
    const float curve = square * shape;
    const float inner = curve + 2.0f;
    const float rise = halfC * inner;
    return rise + b;
}

// b - c (sqrt(1 - p^2) - 1); past d the radicand is negative and the result NaN
float easeInCirc(float t, float b, float c, float d)
{
    const float p = t / d;
    const float square = p * p;
    const float root = rootOf(1.0f - square);
    const float shifted = root - 1.0f;
    const float fall = c * shifted;
    return b - fall;
}

// c sqrt(1 - (p - 1)^2) + b
float easeOutCirc(float t, float b, float c, float d)
{
    const float p = t / d;
    const float q = p - 1.0f;
    const float square = q * q;
    const float root = rootOf(1.0f - square);
    const float rise = c * root;
    return rise + b;
}

// b - (c/2) (sqrt(1 - h^2) - 1)       ; h in [0, 1)
// b + (c/2) (sqrt(1 - (h - 2)^2) + 1) ; h in [1, 2]
float easeInOutCirc(float t, float b, float c, float d)
{
    const float halfD = d * 0.5f;
    const float h = t / halfD;
    const float halfC = c * 0.5f;
    if (h < 1.0f) {
        const float square = h * h;
        const float root = rootOf(1.0f - square);
        const float shifted = root - 1.0f;
        const float fall = halfC * shifted;
        return b - fall;
    }
    const float q = h - 2.0f;
    const float square = q * q;
    const float root = rootOf(1.0f - square);
    const float shifted = root + 1.0f;
    const float rise = halfC * shifted;
    return b + rise;
}

// b at t = 0, else c 2^(10 (p - 1)) + b
float easeInExpo(float t, float b, float c, float d)
{
    if (t == 0.0f) {
        return b;
    }
    const float p = t / d;
    const float shifted = p - 1.0f;
    const float exponent = shifted * 10.0f;
    return narrow(wide(c) * std::pow(2.0, wide(exponent)) + wide(b));
}

// b + c at t = d, else c (1 - 2^(-10 t / d)) + b
float easeOutExpo(float t, float b, float c, float d)
{
    if (t == d) {
        return b + c;
    }
    const float scaled = t * -10.0f;
    const float exponent = scaled / d;
    return narrow(wide(c) * (1.0 - std::pow(2.0, wide(exponent))) + wide(b));
}

// b at t = 0, b + c at t = d, otherwise
// (c/2) 2^(10 (h - 1)) + b        ; h in (0, 1)
// (c/2) (2 - 2^(-10 (h - 1))) + b ; h in [1, 2)
float easeInOutExpo(float t, float b, float c, float d)
{
    if (t == 0.0f) {
        return b;
    }
    if (t == d) {
        return b + c;
    }
    const float halfD = d * 0.5f;
    const float h = t / halfD;
    const float halfC = c * 0.5f;
    const float shifted = h - 1.0f;
    if (h < 1.0f) {
        const float exponent = shifted * 10.0f;
        return narrow(wide(halfC) * std::pow(2.0, wide(exponent)) + wide(b));
    }
    const float exponent = shifted * -10.0f;
    return narrow(wide(halfC) * (2.0 - std::pow(2.0, wide(exponent))) + wide(b));
}

// c - bounce((d - t) / d) c + b: the bounce-out curve run backwards
float easeInBounce(float t, float b, float c, float d)
{
    const float remaining = d - t;
    const float x = remaining / d;
    const float e = narrow(bounce(wide(x)) * wide(c));
    const float rise = c - e;
    return rise + b;
}

// bounce(t / d) c + b
float easeOutBounce(float t, float b, float c, float d)
{
    const float x = t / d;
    return narrow(bounce(wide(x)) * wide(c) + wide(b));
}

// (c - c bounce((d - 2t) / d)) / 2 + b        ; t in [0, d/2)
// c bounce((2t - d) / d) / 2 + c / 2 + b      ; t in [d/2, d]
float easeInOutBounce(float t, float b, float c, float d)
{
    const float twoT = t + t;
    const float halfD = d * 0.5f;
    if (t < halfD) {
        const float mirrored = d - twoT;
        const float x = mirrored / d;
        const float e = narrow(bounce(wide(x)) * wide(c));
        const float rise = c - e;
        return narrow(wide(rise) * 0.5 + wide(b));
    }
    const float forward = twoT - d;
    const float x = forward / d;
    const float e = narrow(bounce(wide(x)) * wide(c));
    return narrow(wide(e) * 0.5 + wide(c) * 0.5 + wide(b));
}
