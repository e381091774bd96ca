#pragma once

// Renders a signal through one registry effect, stereo, at a chosen pattern
// of block lengths. Shared by the block-length conformance case and the
// quality report, which compare renders of the same effect.
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keyrender {

struct Stereo {
    std::vector<float> left, right;
};

// Block lengths of a render, cycled until the signal is covered.
using Pattern = std::vector<int>;

// A fixed pattern of log-uniform lengths from 1 to maxLength, the same on
// every run, so that every length class meets every phase of the effect.
inline Pattern changingLengths(int maxLength = 4096, int count = 211)
{
    Pattern lengths;
    uint32_t state = 12345u;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const double unit = static_cast<double>(state >> 8) / 16777216.0;
        lengths.push_back(std::max(1, static_cast<int>(std::pow(static_cast<double>(maxLength), unit))));
    }
    return lengths;
}

// A stereo instance at the rate, switched on.
inline std::unique_ptr<DravikLib::MultiChannelFx> makeStereo(const std::string& key, float rate)
{
    auto fx = std::make_unique<DravikLib::MultiChannelFx>(key);
    fx->setChannels(2);
    fx->prepare(rate, DravikLib::kDefaultMaxBlockSize);
    fx->powerOn(true);
    return fx;
}

// Sets up the effect before the render (parameters); may be empty.
using Setup = std::function<void(DravikLib::MultiChannelFx&)>;

// The power switch runs its fades (and silences the rest of the block in
// which the fade-out ends) in the settling silence before the signal, in
// 128-sample blocks whatever the pattern, so every render meets the signal
// with the effect steadily on.
inline constexpr int kSettleSamples = 4096;

// The same through an instance the caller made, prepared and set up, still
// switched off.
inline Stereo render(DravikLib::MultiChannelFx& fx, const Stereo& input, const Pattern& lengths)
{
    fx.powerOn(true);

    const int total = static_cast<int>(input.left.size());
    Stereo out{std::vector<float>(input.left.size()), std::vector<float>(input.right.size())};
    const int longest = *std::max_element(lengths.begin(), lengths.end());
    std::vector<float> inL(static_cast<size_t>(std::max(longest, 128))), inR(inL), outL(inL), outR(inL);
    // Effects that join or split the two paths of a dual-path section take
    // four channel slots (path A's two, then path B's); path B carries the
    // same signal, and its outputs are not kept.
    std::vector<float> pathBInL(inL), pathBInR(inL), pathBOutL(inL), pathBOutR(inL);
    float* ins[4] = {inL.data(), inR.data(), pathBInL.data(), pathBInR.data()};
    float* outs[4] = {outL.data(), outR.data(), pathBOutL.data(), pathBOutR.data()};
    float** side = ins;
    for (int done = 0; done < kSettleSamples; done += 128) {
        const int n = 128;
        for (std::vector<float>* b : {&inL, &inR, &pathBInL, &pathBInR})
            std::fill_n(b->begin(), n, 0.0f);
        fx.process(DravikLib::IFxCommon::ProcessParam{2, n, ins, outs, side});
    }
    size_t call = 0;
    for (int done = 0; done < total;) {
        const int n = std::min(lengths[call++ % lengths.size()], total - done);
        // Fresh input buffers every call: an effect may scale its input in place.
        std::copy_n(input.left.begin() + done, n, inL.begin());
        std::copy_n(input.right.begin() + done, n, inR.begin());
        std::copy_n(inL.begin(), n, pathBInL.begin());
        std::copy_n(inR.begin(), n, pathBInR.begin());
        fx.process(DravikLib::IFxCommon::ProcessParam{2, n, ins, outs, side});
        std::copy_n(outL.begin(), n, out.left.begin() + done);
        std::copy_n(outR.begin(), n, out.right.begin() + done);
        done += n;
    }
    return out;
}

inline Stereo render(const std::string& key, float rate, const Stereo& input, const Pattern& lengths,
                     const Setup& setup = {})
{
    DravikLib::MultiChannelFx fx(key);
    fx.setChannels(2);
    fx.prepare(rate, DravikLib::kDefaultMaxBlockSize);
    if (setup)
        setup(fx);
    return render(fx, input, lengths);
}

// Energy of the difference of two renders against the reference's energy,
// in dB; -inf when they are identical, +inf when either is not finite.
inline double differenceDb(const Stereo& reference, const Stereo& other)
{
    double signal = 0.0, error = 0.0;
    auto add = [&](const std::vector<float>& a, const std::vector<float>& b) {
        for (size_t i = 0; i < a.size(); ++i) {
            const double d = static_cast<double>(b[i]) - a[i];
            signal += static_cast<double>(a[i]) * a[i];
            error += d * d;
        }
    };
    add(reference.left, other.left);
    add(reference.right, other.right);
    if (!std::isfinite(signal) || !std::isfinite(error))
        return INFINITY;
    if (error == 0.0)
        return -INFINITY;
    if (signal == 0.0)
        return INFINITY;
    return 10.0 * std::log10(error / signal);
}

} // namespace keyrender
