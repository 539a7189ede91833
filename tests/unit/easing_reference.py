#!/usr/bin/env python3
"""Reference values for the easing curves, computed apart from the C++ code.

Each curve is written out step by step with its own precision: a float step is rounded to
binary32 with struct (exact for + - * / and sqrt of binary32 operands, since the binary64
result rounds to the same binary32), a double step stays a Python float, and math.cos,
math.sin, math.pow and math.sqrt are the C library's double functions, as in the program.

Run:  python3 tests/unit/easing_reference.py
It prints the tables of tests/unit/easing_test.cpp: the cases, the expected bits at the
cases' times, and one digest per curve of its bits over a fine sweep of each case.
"""

import math
import struct

HALF_PI = 1.5707963267948966
PI = 3.141592653589793


def f32(x):
    """Round a double to the nearest binary32 value."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def c_sqrt(x):
    # The C library gives NaN for a negative operand; Python would raise.
    return math.nan if x < 0.0 else math.sqrt(x)


# Float arithmetic: operands are already binary32, the result is rounded to binary32.
def fadd(a, b): return f32(a + b)
def fsub(a, b): return f32(a - b)
def fmul(a, b): return f32(a * b)
def fdiv(a, b): return f32(a / b)


S = f32(1.70158)
S1 = f32(2.70158)
S2 = f32(2.5949095)
S21 = f32(3.5949095)
HALF = 0.5
ONE = 1.0
TWO = 2.0


def linear(t, b, c, d):
    return fadd(fdiv(fmul(t, c), d), b)


def sine_in(t, b, c, d):
    p = fdiv(t, d)
    angle = f32(p * HALF_PI)
    cosine = f32(math.cos(angle))
    return fadd(b, fsub(c, fmul(c, cosine)))


def sine_out(t, b, c, d):
    p = fdiv(t, d)
    angle = f32(p * HALF_PI)
    sine = f32(math.sin(angle))
    return fadd(fmul(c, sine), b)


def sine_in_out(t, b, c, d):
    angle = f32((t * PI) / d)
    cosine = f32(math.cos(angle))
    return fsub(b, fmul(fmul(c, HALF), fsub(cosine, ONE)))


def cube(x):
    return fmul(fmul(x, x), x)


def cubic_in(t, b, c, d):
    p = fdiv(t, d)
    return fadd(fmul(fmul(fmul(c, p), p), p), b)


def cubic_out(t, b, c, d):
    q = fsub(fdiv(t, d), ONE)
    return fadd(fmul(c, fadd(cube(q), ONE)), b)


def cubic_in_out(t, b, c, d):
    h = fdiv(t, fmul(d, HALF))
    half_c = fmul(c, HALF)
    if h < 1.0:
        return fadd(fmul(half_c, cube(h)), b)
    q = fsub(h, TWO)
    return fadd(fmul(half_c, fadd(cube(q), TWO)), b)


def back_in(t, b, c, d):
    p = fdiv(t, d)
    return fadd(fmul(fmul(fmul(p, c), p), fsub(fmul(S1, p), S)), b)


def back_out(t, b, c, d):
    q = fsub(fdiv(t, d), ONE)
    inner = fadd(fmul(fmul(q, q), fadd(fmul(S1, q), S)), ONE)
    return fadd(fmul(c, inner), b)


def back_in_out(t, b, c, d):
    h = fdiv(t, fmul(d, HALF))
    half_c = fmul(c, HALF)
    if h < 1.0:
        return fadd(fmul(half_c, fmul(fmul(h, h), fsub(fmul(S21, h), S2))), b)
    q = fsub(h, TWO)
    return fadd(fmul(half_c, fadd(fmul(fmul(q, q), fadd(fmul(S21, q), S2)), TWO)), b)


def circ_in(t, b, c, d):
    p = fdiv(t, d)
    root = f32(c_sqrt(fsub(ONE, fmul(p, p))))
    return fsub(b, fmul(c, fsub(root, ONE)))


def circ_out(t, b, c, d):
    q = fsub(fdiv(t, d), ONE)
    root = f32(c_sqrt(fsub(ONE, fmul(q, q))))
    return fadd(fmul(c, root), b)


def circ_in_out(t, b, c, d):
    h = fdiv(t, fmul(d, HALF))
    half_c = fmul(c, HALF)
    if h < 1.0:
        root = f32(c_sqrt(fsub(ONE, fmul(h, h))))
        return fsub(b, fmul(half_c, fsub(root, ONE)))
    q = fsub(h, TWO)
    root = f32(c_sqrt(fsub(ONE, fmul(q, q))))
    return fadd(b, fmul(half_c, fadd(root, ONE)))


def expo_in(t, b, c, d):
    if t == 0.0:
        return b
    exponent = fmul(fsub(fdiv(t, d), ONE), 10.0)
    return f32(c * math.pow(2.0, exponent) + b)


def expo_out(t, b, c, d):
    if t == d:
        return fadd(b, c)
    exponent = fdiv(fmul(t, -10.0), d)
    return f32(c * (1.0 - math.pow(2.0, exponent)) + b)


def expo_in_out(t, b, c, d):
    if t == 0.0:
        return b
    if t == d:
        return fadd(b, c)
    h = fdiv(t, fmul(d, HALF))
    half_c = fmul(c, HALF)
    if h < 1.0:
        exponent = fmul(fsub(h, ONE), 10.0)
        return f32(half_c * math.pow(2.0, exponent) + b)
    exponent = fmul(fsub(h, ONE), -10.0)
    return f32(half_c * (2.0 - math.pow(2.0, exponent)) + b)


B1 = 1 / 2.75
B2 = 2 / 2.75
B3 = 2.5 / 2.75
M1 = 1.5 / 2.75
M2 = 2.25 / 2.75
M3 = 2.625 / 2.75
assert (B1, B2, B3) == (0.36363636363636365, 0.7272727272727273, 0.9090909090909091)
assert (M1, M2, M3) == (0.5454545454545454, 0.8181818181818182, 0.9545454545454546)


def bounce(x):
    """x is a double; the segment tests and the polynomial are double, y is rounded."""
    if x < B1:
        return 7.5625 * x * x
    if x < B2:
        y = f32(x - M1)
        return 7.5625 * y * y + 0.75
    if x < B3:
        y = f32(x - M2)
        return 7.5625 * y * y + 0.9375
    y = f32(x - M3)
    return 7.5625 * y * y + 0.984375


def bounce_out(t, b, c, d):
    x = fdiv(t, d)
    if x < B1:
        return f32(((x * 7.5625) * x) * c + b)
    return f32(bounce(x) * c + b)


def bounce_in(t, b, c, d):
    x = fdiv(fsub(d, t), d)
    e = f32(bounce(x) * c)
    return fadd(fsub(c, e), b)


def bounce_in_out(t, b, c, d):
    two_t = fadd(t, t)
    if t < fmul(d, HALF):
        x = fdiv(fsub(d, two_t), d)
        e = f32(bounce(x) * c)
        return f32(fsub(c, e) * 0.5 + b)
    x = fdiv(fsub(two_t, d), d)
    e = f32(bounce(x) * c)
    return f32(e * 0.5 + c * 0.5 + b)


CURVES = [
    ('Linear', linear),
    ('SineIn', sine_in),
    ('BounceOut', bounce_out),
    ('BounceIn', bounce_in),
    ('CubicIn', cubic_in),
    ('CubicOut', cubic_out),
    ('CubicInOut', cubic_in_out),
    ('BounceInOut', bounce_in_out),
    ('BackIn', back_in),
    ('BackOut', back_out),
    ('BackInOut', back_in_out),
    ('CircIn', circ_in),
    ('CircOut', circ_out),
    ('CircInOut', circ_in_out),
    ('ExpoIn', expo_in),
    ('ExpoOut', expo_out),
    ('ExpoInOut', expo_in_out),
    ('SineOut', sine_out),
    ('SineInOut', sine_in_out),
]

# (b, c, d) as written in the test; the fractions of d put the bounce curves on each of their
# four parabolas (both halves of the in-and-out one) and the in-and-out curves on both sides
# of the middle. 0 and 1 are the ends, 0.5 the middle itself.
COMBOS = [('0', '1', '1'), ('3.25', '-7.5', '1.7'), ('100', '0.3125', '0.8')]
FRACTIONS = [0.0, 0.02, 0.1, 0.2, 0.4, 0.5, 0.6, 0.8, 0.95, 0.99, 1.0]


def literal(x):
    """Shortest decimal that reads back as the same binary32, as a C++ float literal."""
    for digits in range(1, 10):
        text = repr(float('%.*g' % (digits, x)))
        if f32(float(text)) == x:
            return text + 'f'
    raise ValueError(x)


# The sweep: t = d * i / SWEEP_STEPS for i = 0 .. SWEEP_STEPS, each time worked out in double
# and rounded to float once. The digest is FNV-1a (64 bits) over the 32-bit patterns, one
# word at a time, all cases of a curve in order.
SWEEP_STEPS = 1000
FNV_OFFSET = 0xcbf29ce484222325
FNV_PRIME = 0x100000001b3


def sweep_digest(curve, cases):
    digest = FNV_OFFSET
    for b, c, d, _ in cases:
        for i in range(SWEEP_STEPS + 1):
            t = f32(d * float(i) / float(SWEEP_STEPS))
            digest ^= bits(curve(t, b, c, d))
            digest = (digest * FNV_PRIME) % (1 << 64)
    return digest


def main():
    cases = []
    for b_text, c_text, d_text in COMBOS:
        b, c, d = f32(float(b_text)), f32(float(c_text)), f32(float(d_text))
        times = [f32(f * d) for f in FRACTIONS]
        times[FRACTIONS.index(0.5)] = fmul(d, HALF)
        times[-1] = d
        cases.append((b, c, d, times))

    print('// Cases: b, c, d and the times t.')
    for b, c, d, times in cases:
        print('    {%s, %s, %s, {%s}},' % (literal(b), literal(c), literal(d),
                                          ', '.join(literal(t) for t in times)))
    print('// Expected bits, one line per case, in the order of the cases.')
    for name, curve in CURVES:
        print('    {EasingType::%s, {{' % name)
        for b, c, d, times in cases:
            values = ['0x%08x' % bits(curve(t, b, c, d)) for t in times]
            print('        {%s,\n         %s},' % (', '.join(values[:6]), ', '.join(values[6:])))
        print('    }}},')
    print('// Sweep digests, %d steps per case.' % SWEEP_STEPS)
    for name, curve in CURVES:
        print('    {EasingType::%s, 0x%016xu},' % (name, sweep_digest(curve, cases)))


if __name__ == '__main__':
    main()
