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

// A new effect at the rate, switched on and run on silence past its power
// fades, so what follows is its own output.
template <class Fx>
std::unique_ptr<Fx> makeActive(float rate, int silentSamples = 8192, int block = 4096)
{
    auto fx = std::make_unique<Fx>();
    fx->setSampleRate(rate);
    fx->fxOnSampleRateChanged();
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
    fx->setSampleRate(rate);
    fx->fxOnSampleRateChanged();
    fx->powerOn(true);
    runChannel(*fx, std::vector<float>(static_cast<size_t>(silentSamples), 0.0f), 4096);
    return fx;
}

} // namespace testsig
