// A stereo wrapper that runs its two mono instances together (their
// oversampling filters side by side) gives each channel exactly what a mono
// wrapper of the same effect gives it alone, through power fades and block
// lengths that change every call.
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

struct Rendered {
    std::vector<float> left, right;
};

void prepare(DravikLib::MultiChannelFx& fx, int channels)
{
    fx.setChannels(channels);
    fx.setSampleRate(kRate);
    fx.setParameter(0, 0.004f); // another model than the default
    fx.setParameter(1, 0.8f);
    fx.powerOn(true);
}

// Blocks of changing length; the power goes off and on again along the way.
template <class Run>
void blocks(int total, Run&& run)
{
    static constexpr int kLengths[] = {128, 7, 333, 1, 64, 96, 33, 2048};
    for (int done = 0, i = 0; done < total; ++i) {
        const int n = std::min(kLengths[i % 8], total - done);
        run(done, n, i);
        done += n;
    }
}

Rendered stereo(const std::string& key, const std::vector<float>& l, const std::vector<float>& r)
{
    DravikLib::MultiChannelFx fx(key);
    prepare(fx, 2);
    Rendered out{l, r};
    blocks(static_cast<int>(l.size()), [&](int at, int n, int i) {
        if (i == 9 || i == 14)
            fx.powerOn(i == 14);
        float* ins[2] = {out.left.data() + at, out.right.data() + at};
        fx.process(DravikLib::IFxCommon::ProcessParam{2, n, ins, ins, ins});
    });
    return out;
}

std::vector<float> mono(const std::string& key, const std::vector<float>& x)
{
    DravikLib::MultiChannelFx fx(key);
    prepare(fx, 1);
    std::vector<float> out = x;
    blocks(static_cast<int>(x.size()), [&](int at, int n, int i) {
        if (i == 9 || i == 14)
            fx.powerOn(i == 14);
        float* ins[1] = {out.data() + at};
        fx.process(DravikLib::IFxCommon::ProcessParam{1, n, ins, ins, ins});
    });
    return out;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

TEST(PairedChannels, EachChannelMatchesItsMonoRunBitForBit)
{
    platform::ScopedFlushToZero ftz;
    const int n = static_cast<int>(kRate);
    std::vector<float> l(static_cast<size_t>(n)), r(l.size());
    GuitarSignal(kRate, 3).fill(l.data(), n);
    GuitarSignal(kRate, 4).fill(r.data(), n);
    for (const char* key : {"Amp.PreampX", "Amp.PowerampX", "Amp.Tonestack"}) {
        SCOPED_TRACE(key);
        const Rendered both = stereo(key, l, r);
        EXPECT_TRUE(sameBits(both.left, mono(key, l)));
        EXPECT_TRUE(sameBits(both.right, mono(key, r)));
    }
}

} // namespace
