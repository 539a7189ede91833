/*
 * Turns the bar tables below into sound, one sample at a time, and stores the result as a single
 * Ogg file. renderBar reads one bar's plan and adds its notes and drum hits to five separate
 * stereo buses; renderSection then ducks the pad, adds echoes and sums the buses into one mix.
 * writeSong does this for the opening, which cuts off at its end, and for the loop, whose tails
 * wrap round to its start, then joins, scales and converts both for writeOggWhole. Positions are
 * counted in samples from the start of a section, while envelopes and note lengths are in seconds.
 */
#include "content/song.hpp"

#include <SFML/Audio/InputSoundFile.hpp>
#include <SFML/Audio/OutputSoundFile.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

const double pi = 3.14159265358979323846;
// A double, so that the many i / rate expressions below give fractional seconds rather than
// integer division.
const double rate = songSampleRate;
const long samplesPerBar = songSampleRate * 2;

// Start of a sixteenth step within a bar (a step is 5512.5 samples, so round each one).
long stepStart(long barStart, double step) { return barStart + std::lround(step * samplesPerBar / 16.0); }

// Equal temperament with note 69 at 440 Hz: note 57 gives 220. Fractions are valid and are used
// for detuning and vibrato.
double noteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Sustain with a linear attack and release; zero from length + release on.
double gateEnvelope(double t, double length, double attack, double release)
{
    if (t < 0.0)
        return 0.0;
    // An attack of zero starts at full level instead of dividing by zero.
    double level = attack > 0.0 ? std::min(1.0, t / attack) : 1.0;
    // The release multiplies whatever level the attack has reached. With length 0.2 and release
    // 0.02, the factor at t = 0.21 is 0.5. The release must not be zero.
    if (t > length)
        level *= std::max(0.0, 1.0 - (t - length) / release);
    return level;
}

// Fades the last few milliseconds of a sound so that cutting it off never clicks.
double tailFade(double t, double total) { return std::min(1.0, std::max(0.0, (total - t) / 0.004)); }

// Smooths the steps of naive saw and pulse waves, which would otherwise alias.
double polyBlep(double t, double dt)
{
    // Just after the wrap: t becomes 0..1 across one sample's worth of phase and the correction
    // runs from -1 up to 0. The phase must already lie in 0..1.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    // Just before the wrap: t becomes -1..0 and the correction runs from 0 up to 1. Together the
    // two halves spread the jump over two samples.
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The saw drops from 1 to -1 at the wrap, so the correction is subtracted: at phase 0 the raw -1
// becomes 0, the middle of the jump.
double saw(double phase, double dt) { return 2.0 * phase - 1.0 - polyBlep(phase, dt); }

double pulse(double phase, double dt, double duty)
{
    // Moves the falling edge to phase 0, where polyBlep expects a jump: with duty 0.3, phase 0.3
    // becomes 1.0 and wraps to 0. The rising edge is already at 0, hence the opposite signs of the
    // two corrections.
    double shifted = phase + (1.0 - duty);
    shifted -= std::floor(shifted);
    return (phase < duty ? 1.0 : -1.0) + polyBlep(phase, dt) - polyBlep(shifted, dt);
}

// Chamberlin state-variable filter; fine for cut-offs well below a sixth of the rate.
struct Filter {
    // Memory carried from one sample to the next, so each sound needs its own Filter and must feed
    // it samples in order.
    double low = 0.0, band = 0.0;
    double lowpass(double in, double cutoff, double damping)
    {
        // The 6000 Hz cap holds f to about 0.83, which keeps the recurrence stable whatever
        // cut-off a caller sweeps to.
        const double f = 2.0 * std::sin(pi * std::min(cutoff, 6000.0) / rate);
        // The order matters: low takes the previous band, high takes the new low, and band takes
        // the new high.
        low += f * band;
        const double high = in - low - damping * band;
        band += f * high;
        return low;
    }
    double bandpass(double in, double cutoff, double damping)
    {
        // Runs the same step for its effect on band. Each call to either method advances the
        // filter, so call just one of them per sample.
        lowpass(in, cutoff, damping);
        return band;
    }
};

// A fixed-seed noise source: every hit of a drum sounds the same, like a sample.
struct Noise {
    std::uint32_t state;
    explicit Noise(std::uint32_t seed) : state(seed) {}
    double next()
    {
        // A linear congruential step; unsigned overflow supplies the modulus of 2^32.
        state = state * 1664525u + 1013904223u;
        // Drops the low eight bits, the least random ones in such a generator. The remaining 24
        // bits divided by 2^23 give 0..2, shifted to -1 up to just below 1.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// A stereo section. In the looping section whatever rings past the end wraps round to the
// start, so the section joins its own beginning without a seam.
struct Bus {
    std::vector<float> left, right;
    bool wrap;
    Bus(long length, bool wraps)
        : left(static_cast<size_t>(length)), right(static_cast<size_t>(length)), wrap(wraps)
    {}
    long size() const { return static_cast<long>(left.size()); }
    void add(long i, double l, double r)
    {
        // Nothing wraps backwards: a position before the start is dropped even in the loop.
        if (i < 0)
            return;
        if (i >= size()) {
            if (!wrap)
                return;
            // The remainder copes with a tail of any length. In the sixteen-bar loop of 1411200
            // samples, position 1411210 lands on 10.
            i %= size();
        }
        left[static_cast<size_t>(i)] += static_cast<float>(l);
        right[static_cast<size_t>(i)] += static_cast<float>(r);
    }
    void addPanned(long i, double v, double pan)
    {
        // Equal-power panning: pan -1..1 becomes an angle of 0..90 degrees, so the sum of the
        // squared gains stays 1. The centre gives each side about 0.707.
        const double angle = (pan + 1.0) * pi / 4.0;
        add(i, v * std::cos(angle), v * std::sin(angle));
    }
};

using Sample = std::vector<float>;

void play(Bus& bus, const Sample& sample, long start, double gain, double pan)
{
    for (size_t i = 0; i < sample.size(); ++i)
        bus.addPanned(start + static_cast<long>(i), sample[i] * gain, pan);
}

Sample makeKick()
{
    const double total = 0.42;
    Sample s(static_cast<size_t>(total * rate));
    Noise noise(11);
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        // The pitch falls from 176 Hz towards 46 Hz. Adding up the phase keeps the wave continuous
        // while the frequency changes.
        phase += 2.0 * pi * (46.0 + 130.0 * std::exp(-t / 0.03)) / rate;
        const double body = std::sin(phase) * std::exp(-t / 0.3);
        const double click = noise.next() * std::exp(-t / 0.0015) * 0.4;
        // tanh rounds off the peaks for a denser sound; dividing by tanh(1.6) brings an input of 1
        // back to 1.
        s[i] = static_cast<float>(std::tanh(1.6 * (body + click)) / std::tanh(1.6) * tailFade(t, total));
    }
    return s;
}

Sample makeSnare()
{
    const double total = 0.26;
    Sample s(static_cast<size_t>(total * rate));
    Noise noise(23);
    Filter filter;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        const double tone =
            std::sin(2.0 * pi * (180.0 + 40.0 * std::exp(-t / 0.01)) * t) * std::exp(-t / 0.045);
        const double n = noise.next();
        // Noise minus its own low-passed copy leaves the highs. The filter has to see the same n
        // that it is subtracted from.
        const double hiss = (n - filter.lowpass(n, 1800.0, 1.2)) * std::exp(-t / 0.09);
        s[i] = static_cast<float>((0.55 * tone + 0.75 * hiss) * tailFade(t, total));
    }
    return s;
}

// decay is the time constant and total the full length, both in seconds. Kit makes the closed hat,
// the open hat and the crash from this one recipe, varying just these and the seed.
Sample makeHat(double decay, double total, std::uint32_t seed)
{
    Sample s(static_cast<size_t>(total * rate));
    Noise noise(seed);
    Filter filter;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = i / rate;
        const double n = noise.next();
        const double bright = n - filter.lowpass(n, 5500.0, 1.0);
        s[i] = static_cast<float>(bright * std::exp(-t / decay) * tailFade(t, total));
    }
    return s;
}

void bassNote(Bus& bus, long start, double length, int note, double gain)
{
    const double hz = noteHz(note), dt = hz / rate;
    // length is the time the note is held; the release sounds after it, so the loop has to run for
    // their sum.
    const double release = 0.02, total = length + release;
    Filter filter;
    double phase = 0.0;
    for (long i = 0; i < static_cast<long>(total * rate); ++i) {
        const double t = i / rate;
        const double osc = 0.6 * saw(phase, dt) + 0.4 * pulse(phase, dt, 0.5);
        phase += dt;
        phase -= std::floor(phase);
        // The filter opens at 2580 Hz and closes towards 180 Hz within a fraction of a second,
        // which gives each note its plucked front.
        const double cutoff = 180.0 + 2400.0 * std::exp(-t / 0.06);
        const double v = filter.lowpass(osc, cutoff, 0.55) * gateEnvelope(t, length, 0.003, release);
        bus.addPanned(start + i, v * gain, 0.0);
    }
}

void leadNote(Bus& bus, long start, double length, int note, double gain)
{
    const double release = 0.09, total = length + release;
    Filter filter;
    double phase = 0.0;
    for (long i = 0; i < static_cast<long>(total * rate); ++i) {
        const double t = i / rate;
        // Vibrato comes in after the attack, as a player would add it.
        const double vibrato =
            0.22 * std::min(1.0, std::max(0.0, (t - 0.18) / 0.2)) * std::sin(2.0 * pi * 5.5 * t);
        // The vibrato is in semitones, so it is added to the note before the conversion to hertz.
        // It starts at 0.18 s and reaches its full 0.22 at 0.38 s. Since dt changes with each
        // sample, the phase is accumulated, not computed from t.
        const double dt = noteHz(note + vibrato) / rate;
        // The pulse width drifts slowly between 0.18 and 0.42, so that a held note keeps changing
        // in colour.
        const double duty = 0.3 + 0.12 * std::sin(2.0 * pi * 0.7 * t);
        const double osc = 0.55 * pulse(phase, dt, duty) + 0.45 * saw(phase, dt);
        phase += dt;
        phase -= std::floor(phase);
        const double cutoff = 2200.0 + 2600.0 * std::exp(-t / 0.12);
        const double decay = 0.78 + 0.22 * std::exp(-t / 0.15);
        const double v = filter.lowpass(osc, cutoff, 0.7) * decay * gateEnvelope(t, length, 0.008, release);
        bus.addPanned(start + i, v * gain, -0.12);
    }
}

void padChord(Bus& bus, long start, double length, const std::vector<int>& notes, double gain)
{
    const double release = 0.5, total = length + release;
    const double detune[3] = {-0.09, 0.0, 0.09};
    const double pans[3] = {-0.7, 0.0, 0.7};
    for (int note : notes) {
        // Three voices per note: flat on the left, true in the centre, sharp on the right. Their
        // slight detuning makes the chord beat and sound wide.
        for (int v = 0; v < 3; ++v) {
            const double dt = noteHz(note + detune[v]) / rate;
            // Starting a third of a cycle apart keeps the three saws from jumping together at the
            // onset.
            double phase = v / 3.0;
            Filter filter;
            for (long i = 0; i < static_cast<long>(total * rate); ++i) {
                const double t = i / rate;
                const double s = saw(phase, dt);
                phase += dt;
                phase -= std::floor(phase);
                // One full sine over the held length: the cut-off rises to 1450 Hz, falls to 750
                // Hz and is back at 1100 Hz when the release begins.
                const double cutoff = 1100.0 + 350.0 * std::sin(2.0 * pi * t / length);
                const double out = filter.lowpass(s, cutoff, 0.9) * gateEnvelope(t, length, 0.25, release);
                bus.addPanned(start + i, out * gain, pans[v]);
            }
        }
    }
}

void pluckNote(Bus& bus, long start, int note, double gain, double pan)
{
    const double total = 0.24, hz = noteHz(note);
    for (long i = 0; i < static_cast<long>(total * rate); ++i) {
        const double t = i / rate;
        const double ph = 2.0 * pi * hz * t;
        // Phase modulation by a sine at twice the pitch. Its depth fades faster than the volume,
        // so the note starts bright and ends as nearly a pure sine. The pitch is constant, so the
        // phase can come straight from t.
        const double v = std::sin(ph + 0.9 * std::exp(-t / 0.04) * std::sin(2.0 * ph)) * std::exp(-t / 0.08);
        bus.addPanned(start + i, v * gain * tailFade(t, total), pan);
    }
}

// Delayed copies of a section, each quieter; odd taps swap sides when pingPong is set.
void addEcho(const Bus& dry, Bus& out, long delay, double feedback, double level, bool pingPong)
{
    // The first tap already has this level; with level 0.4 and feedback 0.45 the taps run 0.4,
    // 0.18, 0.081. The dry sound itself is not added here, and out must be a different bus from
    // dry, or echoes would be echoed again.
    double gain = level;
    for (int tap = 1; tap <= 8; ++tap, gain *= feedback) {
        const bool swap = pingPong && (tap % 2 == 1);
        for (long i = 0; i < dry.size(); ++i) {
            const size_t k = static_cast<size_t>(i);
            // Taps past the end are left to out, which drops them or wraps them according to its
            // own setting.
            out.add(i + tap * delay, (swap ? dry.right[k] : dry.left[k]) * gain,
                    (swap ? dry.left[k] : dry.right[k]) * gain);
        }
    }
}

// renderBar reads pad[0] to pad[2], so a voicing needs at least three notes.
struct Chord {
    std::vector<int> pad; // the voicing, and the arpeggio an octave up
    int bass;             // root in the bass register
};

// Am F C G E Dm
const Chord chords[] = {
    {{57, 60, 64}, 33}, {{53, 57, 60}, 29}, {{55, 60, 64}, 36},
    {{55, 59, 62}, 31}, {{56, 59, 64}, 28}, {{53, 57, 62}, 38},
};
// The values index the chords table, so both must keep the same order.
enum ChordName { Am, F, C, G, E, Dm };

// beat switches on the hats and the snare together, and fill has an effect only when beat is set.
// The pad has no switch: it plays in each bar.
struct BarPlan {
    ChordName chord;
    bool arp, kick, beat, bass, fill, crash;
    const char* lead; // eight eighth-note steps: a note, "." to hold, "-" for a rest; null for none
};

// The opening builds up voice by voice; its last bar is the loop's last bar without the lead,
// so the opening flows into the loop just as the loop's end flows back into its start.
const BarPlan opening[songOpeningBars] = {
    {Am, false, false, false, false, false, false, nullptr},
    {F, true, false, false, false, false, false, nullptr},
    {Dm, true, true, false, false, false, false, nullptr},
    {E, true, true, true, true, true, false, nullptr},
};

// Rows are bound to songLoopBars: too many fail to compile, but too few leave zeroed rows, which
// play as Am with the pad alone.
const BarPlan loop[songLoopBars] = {
    {Am, true, true, true, true, false, true, "E5 - E5 D5 E5 . A5 ."},
    {F, true, true, true, true, false, false, "G5 . F5 . E5 . C5 ."},
    {C, true, true, true, true, false, false, "D5 . E5 . G5 . E5 D5"},
    {G, true, true, true, true, false, false, "D5 . . . B4 . G4 ."},
    {Am, true, true, true, true, false, false, "E5 - E5 D5 E5 . A5 ."},
    {F, true, true, true, true, false, false, "C6 . A5 . F5 . A5 ."},
    {C, true, true, true, true, false, false, "G5 . E5 . C5 . E5 G5"},
    {E, true, true, true, true, true, false, "B5 . . . G#5 . E5 ."},
    {Am, true, true, true, true, false, true, "A5 . . G5 A5 . C6 ."},
    {F, true, true, true, true, false, false, "A5 . G5 . F5 . E5 ."},
    {C, true, true, true, true, false, false, "G5 . . E5 G5 . C6 ."},
    {G, true, true, true, true, false, false, "B5 . A5 . G5 . D5 ."},
    {Am, true, true, true, true, false, false, "E5 . A5 . C6 . B5 A5"},
    {F, true, true, true, true, false, false, "C6 . . . A5 . F5 ."},
    {E, true, true, true, true, false, false, "G#5 . . . B5 . . ."},
    {E, true, true, true, true, true, false, "E5 . . . - - - -"},
};

// "C4" is 60; a "#" raises by a semitone. Returns -1 for anything else.
int parseNote(const std::string& token)
{
    // Indexed by letter from A, but counted from C, where the octave number changes.
    static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (token.size() < 2 || token[0] < 'A' || token[0] > 'G')
        return -1;
    int note = semitones[token[0] - 'A'];
    size_t pos = 1;
    if (token[pos] == '#') {
        ++note;
        ++pos;
    }
    // Catches a sharp without an octave, such as "G#", before the digit is read.
    if (pos >= token.size() || token[pos] < '0' || token[pos] > '9')
        return -1;
    // Octave 0 starts at 12, hence the + 1: "G#5" is 7 + 1 + 12 * 6 = 80.
    return note + 12 * (token[pos] - '0' + 1);
}

// The voices stay apart until the mix because they are treated differently: the pad is ducked, and
// the arpeggio and lead get echoes.
struct Voices {
    Bus drums, bass, pad, arp, lead;
    explicit Voices(long length, bool wrap)
        : drums(length, wrap), bass(length, wrap), pad(length, wrap), arp(length, wrap), lead(length, wrap)
    {}
};

// Rendered once and shared by both sections, since a drum hit is the same each time it is played.
struct Kit {
    Sample kick = makeKick();
    Sample snare = makeSnare();
    Sample closedHat = makeHat(0.018, 0.08, 37);
    Sample openHat = makeHat(0.11, 0.32, 41);
    Sample crash = makeHat(0.7, 2.6, 53);
};

// Adds one bar to the buses and appends its kick positions to kicks, for duck to use later. Notes
// may ring past the bar's end, because the buses span the whole section.
void renderBar(Voices& v, const Kit& kit, const BarPlan& bar, long barStart, std::vector<long>& kicks)
{
    const Chord& chord = chords[bar.chord];
    const double stepSeconds = 2.0 / 16.0;

    // Held for 1.95 s with a release of 0.5 s, so each chord fades out under the start of the
    // next.
    padChord(v.pad, barStart, 2.0 - 0.05, chord.pad, 0.065);

    if (bar.arp) {
        static const int pattern[8] = {0, 1, 2, 3, 1, 2, 3, 2};
        for (int step = 0; step < 16; ++step) {
            const int index = pattern[step % 8];
            // Indices 0 to 2 are the chord an octave up, and 3 is its lowest note two octaves up.
            // For Am the pattern opens 69, 72, 76, 81.
            const int note = index < 3 ? chord.pad[index] + 12 : chord.pad[0] + 24;
            pluckNote(v.arp, stepStart(barStart, step), note, step % 4 == 0 ? 0.14 : 0.1,
                      step % 2 ? 0.35 : -0.35);
        }
    }

    if (bar.bass) {
        // Semitones above the chord's bass note: the root alternates with its octave, and a fifth
        // replaces the last root.
        static const int offsets[8] = {0, 12, 0, 12, 0, 12, 7, 12};
        for (int step = 0; step < 8; ++step)
            bassNote(v.bass, stepStart(barStart, step * 2), stepSeconds * 2 * 0.8, chord.bass + offsets[step],
                     step % 2 == 0 ? 0.6 : 0.5);
    }

    if (bar.kick) {
        for (int beat = 0; beat < 4; ++beat) {
            const long at = stepStart(barStart, beat * 4);
            play(v.drums, kit.kick, at, 0.5, 0.0);
            kicks.push_back(at);
        }
    }

    if (bar.beat) {
        for (int step = 0; step < 16; ++step) {
            const long at = stepStart(barStart, step);
            // The hats stop for the last beat to leave room for the snare roll.
            if (bar.fill && step >= 12)
                continue;
            // Steps 2, 6, 10 and 14, halfway between the beats, get the open hat.
            if (step % 4 == 2)
                play(v.drums, kit.openHat, at, 0.1, 0.3);
            else
                play(v.drums, kit.closedHat, at, step % 2 == 0 ? 0.14 : 0.09, 0.3);
        }
        play(v.drums, kit.snare, stepStart(barStart, 4), 0.42, 0.05);
        play(v.drums, kit.snare, stepStart(barStart, 12), 0.42, 0.05);
        if (bar.fill) {
            // Step 12 is missing because the backbeat above already strikes it; the roll grows
            // louder from 13 to 15.
            const int steps[4] = {10, 13, 14, 15};
            const double gains[4] = {0.2, 0.26, 0.34, 0.42};
            for (int i = 0; i < 4; ++i)
                play(v.drums, kit.snare, stepStart(barStart, steps[i]), gains[i], 0.05);
        }
    }

    if (bar.crash)
        play(v.drums, kit.crash, barStart, 0.14, -0.2);

    if (bar.lead != nullptr) {
        std::istringstream tokens(bar.lead);
        std::vector<std::string> steps;
        for (std::string t; tokens >> t;)
            steps.push_back(t);
        for (size_t i = 0; i < steps.size(); ++i) {
            const int note = parseNote(steps[i]);
            // Covers both "." and "-": holds were already counted by the note before them, and a
            // rest plays nothing.
            if (note < 0)
                continue;
            size_t held = 1;
            // A hold ends at the next note, at a rest or at the end of the bar, so a note cannot
            // be held into the following bar.
            while (i + held < steps.size() && steps[i + held] == ".")
                ++held;
            // Each token is an eighth, 0.25 s. "A5 . . G5" holds A5 for three of them: 0.75 - 0.03
            // = 0.72 s. The small gap lets the repeat of a note be heard as a new one.
            const double length = held * stepSeconds * 2 - 0.03;
            leadNote(v.lead, stepStart(barStart, static_cast<double>(i) * 2), length, note, 0.28);
        }
    }
}

// The pad ducks under each kick, the pumping of a side-chained compressor.
void duck(Bus& bus, const std::vector<long>& kicks)
{
    std::vector<float> gain(bus.left.size(), 1.f);
    // After 0.3 s the dip has shrunk to about 2 percent, so stopping there makes no audible step.
    const long span = static_cast<long>(0.3 * rate);
    for (long at : kicks) {
        for (long i = 0; i < span; ++i) {
            long j = at + i;
            if (j >= bus.size()) {
                if (!bus.wrap)
                    break;
                j %= bus.size();
            }
            // The gain drops to 0.45 at the kick and recovers exponentially. Multiplying lets
            // overlapping dips combine.
            gain[static_cast<size_t>(j)] *= static_cast<float>(1.0 - 0.55 * std::exp(-i / rate / 0.09));
        }
    }
    for (size_t i = 0; i < gain.size(); ++i) {
        bus.left[i] *= gain[i];
        bus.right[i] *= gain[i];
    }
}

// A noise swell over the opening's last two bars, ending where the loop begins.
void riser(Bus& bus, long start, long end)
{
    Noise noise(71);
    Filter filter;
    const double length = static_cast<double>(end - start);
    for (long i = start; i < end; ++i) {
        const double f = (i - start) / length;
        // The cut-off climbs from 300 towards 5500 Hz and the volume from 0 to 0.22, both with the
        // square of f, so most of the swell comes late.
        const double v = filter.bandpass(noise.next(), 300.0 + 5200.0 * f * f, 0.6) * f * f * 0.22;
        // Brings the noise down over its last 4 ms, since it is loudest exactly where it stops.
        const double fade = std::min(1.0, (end - i) / (0.004 * rate));
        // The two sides swing in opposite directions, about six times over the swell, so the noise
        // sways from side to side.
        bus.add(i, v * fade * (1.0 - 0.3 * std::sin(f * 40.0)), v * fade * (1.0 + 0.3 * std::sin(f * 40.0)));
    }
}

Bus renderSection(const BarPlan* bars, int count, bool wrap, const Kit& kit)
{
    const long length = count * samplesPerBar;
    Voices v(length, wrap);
    std::vector<long> kicks;
    for (int b = 0; b < count; ++b)
        renderBar(v, kit, bars[b], b * samplesPerBar, kicks);
    // Only after all bars are rendered: a kick also has to duck the tails of earlier chords, and
    // in the loop those wrapped round from the end.
    duck(v.pad, kicks);

    Bus mix(length, wrap);
    // Three sixteenths of a bar, 16537.5 samples, rounded to 16538, so the echoes fall in time
    // with the beat.
    const long dottedEighth = std::lround(samplesPerBar * 3.0 / 16.0);
    addEcho(v.arp, mix, dottedEighth, 0.45, 0.4, true);
    addEcho(v.lead, mix, dottedEighth, 0.4, 0.32, true);
    for (const Bus* voice : {&v.drums, &v.bass, &v.pad, &v.arp, &v.lead})
        for (long i = 0; i < length; ++i)
            mix.add(i, voice->left[static_cast<size_t>(i)], voice->right[static_cast<size_t>(i)]);
    // Only the opening gets the riser. Its start is fixed at the third bar, which is two bars from
    // the end as long as the opening has four.
    if (!wrap)
        riser(mix, 2 * samplesPerBar, length);
    return mix;
}

// SFML's Ogg writer does not see a write that fails (a full disk): the song is written under a
// temporary name, read back, and renamed only when it holds every sample, flushed to the disk.
bool writeOggWhole(const std::vector<sf::Int16>& pcm, const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
    // The temporary file sits in the target's own folder because rename cannot cross file systems,
    // and the process id keeps two runs apart. For process 42, "assets/a.ogg" is first written as
    // "assets/.a.ogg.42.ogg".
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // The writer is chosen by the name's ending.
    const std::string temporary = folder + "/." + name + "." + std::to_string(getpid()) + ".ogg";
    // Empty means that all has gone well so far; each later step runs only while it is, so the
    // first failure is the one reported.
    std::string why;
    {
        // The enclosing block matters: the destructor finishes and closes the file before it is
        // read back.
        sf::OutputSoundFile out;
        if (!out.openFromFile(temporary, songSampleRate, 2))
            why = "cannot write " + file + ": cannot create " + temporary;
        else
            out.write(pcm.data(), pcm.size());
    }
    if (why.empty()) {
        sf::InputSoundFile back;
        // The sample count covers both channels, so it compares directly with the size of the
        // interleaved data.
        if (!back.openFromFile(temporary) || back.getChannelCount() != 2 ||
            back.getSampleRate() != songSampleRate || back.getSampleCount() != pcm.size())
            why = "cannot write " + file + ": it was cut short as it was written (a full disk?)";
    }
    if (why.empty()) {
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        // The message is built before close, which could change errno.
        if (fd < 0 || ::fsync(fd) != 0)
            why = "cannot write " + file + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
    }
    // rename replaces an existing song in one step, so a reader finds either the old file or the
    // complete new one.
    if (why.empty() && std::rename(temporary.c_str(), file.c_str()) != 0)
        why = std::string("cannot write ") + file + ": " + std::strerror(errno);
    if (why.empty())
        return true;
    ::unlink(temporary.c_str());
    std::cerr << "morbeku-content: " << why << "." << std::endl;
    return false;
}

} // namespace

bool writeSong(const std::string& file)
{
    const Kit kit;
    const Bus intro = renderSection(opening, songOpeningBars, false, kit);
    // The loop's first bar carries the tails of its last one. They also fit the first pass,
    // because the opening ends on the same E chord.
    const Bus body = renderSection(loop, songLoopBars, true, kit);

    std::vector<float> interleaved;
    interleaved.reserve(static_cast<size_t>(intro.size() + body.size()) * 2);
    for (const Bus* part : {&intro, &body})
        for (long i = 0; i < part->size(); ++i) {
            interleaved.push_back(part->left[static_cast<size_t>(i)]);
            interleaved.push_back(part->right[static_cast<size_t>(i)]);
        }

    // Leave headroom below full scale: the encoder's ripple can push peaks up a little.
    float peak = 0.f;
    // One peak for both sections: scaling them separately would make the volume jump where the
    // loop begins.
    for (float s : interleaved)
        peak = std::max(peak, std::fabs(s));
    // Silence keeps a gain of 1 instead of dividing by zero. Otherwise the loudest sample comes to
    // 0.8 * 32767, about 26214, so the conversion below cannot overflow 16 bits.
    const float gain = peak > 0.f ? 0.8f / peak : 1.f;
    std::vector<sf::Int16> pcm(interleaved.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<sf::Int16>(std::lround(interleaved[i] * gain * 32767.f));

    return writeOggWhole(pcm, file);
}
