#pragma once

// Small signal helpers shared by the effect tests.

#include "Common/FxCommon.h"
#include "support/GuitarSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace testsig {

inline std::vector<float> sine(float hz, float amplitude, int n, float rate)
{
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s[static_cast<size_t>(i)] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
    return s;
}

inline std::vector<float> guitar(int n, float rate, uint32_t seed = 1)
{
    GuitarSignal signal(rate, seed);
    std::vector<float> out(static_cast<size_t>(n));
    signal.fill(out.data(), n);
    return out;
}

inline double rms(const std::vector<float>& s, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < s.size(); ++i)
        sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(s.size() - from));
}

inline double rmsDb(const std::vector<float>& s, size_t from = 0)
{
    return 20.0 * std::log10(rms(s, from));
}

// The frequency between lo and hi (in steps of step Hz) where s[from ..]
// has the most energy, by a single-bin DFT (Goertzel) at each candidate.
inline float peakFrequency(const std::vector<float>& s, float rate, float lo, float hi, float step = 1.0f,
                           size_t from = 0)
{
    float best = lo;
    double bestPower = -1.0;
    for (float f = lo; f <= hi; f += step) {
        const double coefficient = 2.0 * std::cos(2.0 * 3.141592653589793 * f / rate);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = from; i < s.size(); ++i) {
            const double s0 = s[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// Runs the whole input through a mono effect's process(in, out, n) in blocks.
template <class Fx>
std::vector<float> runMono(Fx& fx, std::vector<float> in, int block = 128)
{
    std::vector<float> out(in.size());
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - start, static_cast<size_t>(block)));
        float* i = in.data() + start;
        float* o = out.data() + start;
        fx.process(&i, &o, n);
    }
    return out;
}

// Runs the whole input through a mono effect's process(ProcessParam) in
// blocks (the entry the framework calls; it reaches either block interface).
inline std::vector<float> runBlocks(FxCommon& fx, std::vector<float> in, int block = 128)
{
    std::vector<float> out(in.size());
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block)) {
        float* i = in.data() + start;
        float* o = out.data() + start;
        DravikLib::IFxCommon::ProcessParam p;
        p.iChannels = 1;
        p.iNumSamples = static_cast<int>(std::min(in.size() - start, static_cast<size_t>(block)));
        p.inputs = &i;
        p.outputs = &o;
        fx.process(p);
    }
    return out;
}

// The steady gain in dB of a running effect for a sine at hz: settle
// samples first, then the level of the next measure samples.
inline double toneGainDb(FxCommon& fx, float hz, float rate, float amplitude = 0.01f, int settle = 16384,
                         int measure = 16384)
{
    const std::vector<float> in = sine(hz, amplitude, settle + measure, rate);
    const std::vector<float> out = runBlocks(fx, in);
    return rmsDb(out, static_cast<size_t>(settle)) - rmsDb(in, static_cast<size_t>(settle));
}

// A new effect at the rate, switched on and run on silence past its power
// fades, so what follows is its own output.
template <class Fx>
std::unique_ptr<Fx> makeActive(float rate, int silentSamples = 8192, int block = 4096)
{
    auto fx = std::make_unique<Fx>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    runMono(*fx, std::vector<float>(static_cast<size_t>(silentSamples), 0.0f), block);
    return fx;
}

// Runs the whole input through one channel of an effect's process(param) in
// blocks: the entry every effect has, whichever form it implements.
template <class Fx>
std::vector<float> runChannel(Fx& fx, std::vector<float> in, int block = 128)
{
    std::vector<float> out(in.size());
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - start, static_cast<size_t>(block)));
        float* i = in.data() + start;
        float* o = out.data() + start;
        DravikLib::IFxCommon::ProcessParam p;
        p.iChannels = 1;
        p.iNumSamples = n;
        p.inputs = &i;
        p.outputs = &o;
        fx.process(p);
    }
    return out;
}

// makeActive through process(param).
template <class Fx>
std::unique_ptr<Fx> makeActiveChannel(float rate, int silentSamples = 8192)
{
    auto fx = std::make_unique<Fx>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    runChannel(*fx, std::vector<float>(static_cast<size_t>(silentSamples), 0.0f), 4096);
    return fx;
}

} // namespace testsig
