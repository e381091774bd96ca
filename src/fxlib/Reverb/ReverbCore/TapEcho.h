#pragma once

#include "Common/filters/FiltBiquad.h"

#include <array>

// The four-tap echo of the network reverbs' front end, with its long
// recirculating line. Per channel and sample: s is the taps' weighted sum of
// the echo ring, read before 0.3 s plus the input is written there; the long
// line takes (s + z) times the loop gain and gives back the value `delay`
// samples old; the output is that value plus s, and z, carried to the next
// sample, is the value through a low shelf and then a peak.
inline constexpr float kTapEchoRecirculation = 0.3f;

// The echo taps' lengths in samples at 44.1 kHz and their weights, left
// channel then right.
inline constexpr int kTapEchoBase[2][4] = {{1458, 1741, 3191, 4912}, {1364, 1515, 2860, 4517}};
inline constexpr float kTapEchoGains[2][4] = {{0.33f, 0.2f, 0.3f, 0.23f}, {0.3f, 0.22f, 0.32f, 0.25f}};

// One channel's rings, taps, filters and carried state. The run leaves the
// write positions and z where the next block goes on from.
struct TapEchoChannel {
    float* ring;
    int ringLength;
    int ringWrite;
    std::array<int, 4> taps;
    const float* gains; // four
    float* line;
    int lineLength;
    int lineWrite;
    float fedBack; // z
    FiltBiquad* shelf;
    FiltBiquad* peak;
    float* in;
    float* out;
    // Where set (for every channel or none), in is first filtered in place
    // by this filter, as its own block call would, and the taps take what
    // it gives: its recursion then runs beside the returns' filters.
    FiltBiquad* inShelf = nullptr;
};

// count (1 or 2) channels over n samples, the delay at least 1 and below
// the long lines' length. Two run side by side: each channel's filters are a
// chain from sample to sample, and the two chains, independent of each
// other, fill each other's waits; every channel's floats are those of a run
// of that channel alone.
void runTapEcho(TapEchoChannel* channels, int count, float loopGain, int delay, int n);
