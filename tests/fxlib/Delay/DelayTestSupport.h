#pragma once

// Helpers of the delay tests: effects prepared at a rate and switched on
// past their fades, and block runs of mono and stereo signals.
#include "Common/FxCommon.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace delaytest {

// Runs a whole signal through a mono effect in blocks; returns the output.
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

struct Stereo {
    std::vector<float> left, right;
};

// Runs a stereo signal (or a mono one, when right is empty) through an
// effect that takes every channel.
inline Stereo runStereo(FxCommon& fx, std::vector<float> left, std::vector<float> right, int block = 128)
{
    const bool stereo = !right.empty();
    Stereo out{std::vector<float>(left.size()), std::vector<float>(stereo ? right.size() : 0)};
    for (size_t start = 0; start < left.size(); start += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(block)));
        float* ins[2] = {left.data() + start, stereo ? right.data() + start : nullptr};
        float* outs[2] = {out.left.data() + start, stereo ? out.right.data() + start : nullptr};
        fx.process(DravikLib::IFxCommon::ProcessParam{stereo ? 2 : 1, n, ins, outs, ins});
    }
    return out;
}

// A new effect prepared at the rate and switched on; its power fades (the
// bypass out in one block, the effect in over the next) have run on
// silence, so what follows is its own output.
template <class Fx>
std::unique_ptr<Fx> makeOn(float rate)
{
    auto fx = std::make_unique<Fx>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    std::vector<float> silence(2048, 0.0f);
    float* in[2] = {silence.data(), silence.data()};
    std::vector<float> out(2048), out2(2048);
    float* outs[2] = {out.data(), out2.data()};
    FxCommon& common = *fx;
    DravikLib::FxCapability cap;
    common.capability(cap);
    for (int block = 0; block < 2; ++block)
        common.process(DravikLib::IFxCommon::ProcessParam{cap.channelMode == 2 ? 2 : 1, 2048, in, outs, in});
    return fx;
}

inline std::vector<float> impulse(size_t n, float height = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    x[0] = height;
    return x;
}

} // namespace delaytest
