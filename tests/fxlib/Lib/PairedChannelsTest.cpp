// A stereo wrapper that runs its two mono instances together (their
// oversampling filters or their compressors' recursions side by side) gives each channel exactly what a mono
// wrapper of the same effect gives it alone, through power fades and block
// lengths that change every call.
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

struct Rendered {
    std::vector<float> left, right;
};

// An effect and the parameters it is set to: another model than the
// default where it has one, and a knob turned.
struct Case {
    const char* key;
    std::vector<std::pair<int, float>> settings;
};

void prepare(DravikLib::MultiChannelFx& fx, int channels, const Case& c)
{
    fx.setChannels(channels);
    fx.setSampleRate(kRate);
    for (const auto& [index, value] : c.settings)
        fx.setParameter(index, value);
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

Rendered stereo(const Case& c, const std::vector<float>& l, const std::vector<float>& r)
{
    DravikLib::MultiChannelFx fx(c.key);
    prepare(fx, 2, c);
    Rendered out{l, r};
    blocks(static_cast<int>(l.size()), [&](int at, int n, int i) {
        if (i == 9 || i == 14)
            fx.powerOn(i == 14);
        float* ins[2] = {out.left.data() + at, out.right.data() + at};
        fx.process(DravikLib::IFxCommon::ProcessParam{2, n, ins, ins, ins});
    });
    return out;
}

std::vector<float> mono(const Case& c, const std::vector<float>& x)
{
    DravikLib::MultiChannelFx fx(c.key);
    prepare(fx, 1, c);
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
    const Case cases[] = {
        {"Amp.PreampX", {{0, 0.004f}, {1, 0.8f}}},
        {"Amp.PowerampX", {{0, 0.004f}, {1, 0.8f}}},
        // The mixed topology's branch networks and a plain series.
        {"Amp.Tonestack", {{0, 0.004f}, {1, 0.8f}}},
        {"Amp.Tonestack", {{0, 0.0f}, {1, 0.3f}, {3, 0.9f}}},
        // The single knob's chain pairs; the tweed topology does not.
        {"Amp.Preamp", {{3, 0.8f}}},
        {"Amp.Preamp", {{1, 0.004f}, {3, 0.6f}, {38, 0.5f}}},
        {"Amp.Preamp", {{0, 0.003f}, {3, 0.8f}}},
        {"Amp.Poweramp", {{3, 0.8f}}},
        {"Amp.Poweramp", {{1, 0.011f}, {3, 1.0f}}},
        {"EQ4", {{0, 0.8f}, {2, 0.3f}, {3, 0.1f}}},
        // The spring engines in step: the line, the cascade and the tail.
        {"Amp.SpringReverbTank", {{0, 0.8f}, {3, 0.6f}, {5, 0.9f}}},
        // The chorus's filters, line and all-pass networks side by side; in
        // Vibrato the networks run on unheard.
        {"CE1", {{1, 0.7f}, {2, 0.9f}}},
        {"CE1", {{4, 0.0f}, {3, 0.8f}}},
        // The echo-and-reverb tails (the chirp draws from a seed of its own).
        {"63Spring", {{0, 0.9f}, {1, 0.8f}, {4, 0.9f}}},
        {"SpringReverbHD", {{0, 0.8f}, {3, 0.8f}}},
        // The compressors' detectors, gain computers and output loops side
        // by side, their glides still moving after the knobs turn.
        {"Compressor", {{0, 0.3f}, {3, 0.8f}}},
        {"BlueComp", {{0, 0.7f}, {3, 0.9f}}},
        {"RedComp", {{1, 0.6f}}},
        {"BassComp", {{1, 0.5f}}},
        {"AdvComp", {{0, 0.8f}, {1, 0.3f}, {5, 0.4f}, {6, 0.7f}}},
        // Look-ahead and the peak detector.
        {"AdvComp", {{8, 1.0f}, {9, 0.0f}, {10, 0.5f}}},
        {"Squasher", {{4, 0.2f}, {5, 0.3f}}},
        {"Squasher", {{6, 1.0f}, {1, 0.3f}}},
        {"CompRack", {{0, 0.003f}, {3, 0.6f}, {4, 0.7f}}},
        {"LA2A", {{0, 1.0f}, {1, 0.4f}, {2, 0.8f}}},
        {"BBEOpticalComp", {{1, 0.8f}, {2, 1.0f}}},
        {"KeeleyComp", {{1, 0.3f}, {3, 0.9f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const Rendered both = stereo(c, l, r);
        EXPECT_TRUE(sameBits(both.left, mono(c, l)));
        EXPECT_TRUE(sameBits(both.right, mono(c, r)));
    }
}

} // namespace
