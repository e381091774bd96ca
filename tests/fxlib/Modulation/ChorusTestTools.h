#pragma once

// Running the chorus and flanger effects in tests: switched on past their
// power fades, fed one or two channels in blocks.
#include "Common/FxCommon.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace chorustest {

struct Stereo {
    std::vector<float> left, right;
};

// Runs both channels through an effect that takes all channels at once.
inline Stereo runStereo(FxCommon& fx, Stereo in, int block = 128)
{
    Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.right.size())};
    for (size_t start = 0; start < in.left.size(); start += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.left.size() - start, static_cast<size_t>(block)));
        float* ins[2] = {in.left.data() + start, in.right.data() + start};
        float* outs[2] = {out.left.data() + start, out.right.data() + start};
        fx.process(DravikLib::IFxCommon::ProcessParam{2, n, ins, outs, ins});
    }
    return out;
}

// The same with the first channel only.
inline std::vector<float> runOneChannel(FxCommon& fx, std::vector<float> in, int block = 128)
{
    std::vector<float> out(in.size());
    for (size_t start = 0; start < in.size(); start += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(in.size() - start, static_cast<size_t>(block)));
        float* ins[1] = {in.data() + start};
        float* outs[1] = {out.data() + start};
        fx.process(DravikLib::IFxCommon::ProcessParam{1, n, ins, outs, ins});
    }
    return out;
}

// A new effect at the rate, switched on and run on silence past its fades.
template <class Fx>
std::unique_ptr<Fx> switchedOn(float rate)
{
    LibCommon::sampleRate = rate;
    auto fx = std::make_unique<Fx>();
    fx->prepare(rate, fx->maxBlockSize());
    fx->powerOn(true);
    DravikLib::FxCapability cap;
    fx->capability(cap);
    const std::vector<float> silence(4096, 0.0f);
    if (cap.channelMode == 2)
        runStereo(*fx, {silence, silence});
    else
        runOneChannel(*fx, silence);
    return fx;
}

inline std::vector<float> impulse(int n, int at = 0)
{
    std::vector<float> s(static_cast<size_t>(n), 0.0f);
    s[static_cast<size_t>(at)] = 1.0f;
    return s;
}

// Index of the largest magnitude in [from, to).
inline int peakIndex(const std::vector<float>& s, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs(s[static_cast<size_t>(i)]) > std::abs(s[static_cast<size_t>(best)]))
            best = i;
    return best;
}

} // namespace chorustest
