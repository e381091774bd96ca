// The three pitch pedals as the chain runs them: a sine through the wet
// voices at block lengths that change every call keeps sounding, and long
// host blocks give the sound of short ones.
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Pedal {
    const char* key;
    std::vector<std::pair<int, float>> wetOnly; // parameter settings that leave only the shifted voices
    float toneHz;                               // what a 220 Hz sine comes out as, loudest
};

const Pedal kPedals[] = {
    {"BassOctaver", {{0, 0.0f}}, 110.0f},
    // Three semitones down alone: Hs = trunc(256 * 2^(-3/12)) = 215 of 256.
    {"DropPitchShifter", {{4, 0.003f}, {5, 1.0f}, {0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}}, 220.0f * 215.0f / 256.0f},
    {"POG2PolyOctaver", {{0, 0.0f}, {1, 0.0f}, {3, 0.0f}, {4, 0.0f}}, 110.0f},
};

class PitchPedal : public ::testing::TestWithParam<Pedal> {
protected:
    platform::ScopedFlushToZero ftz_;

    std::unique_ptr<DravikLib::MultiChannelFx> make(float rate, bool wetOnly) const
    {
        DravikLib::initFactories();
        auto fx = std::make_unique<DravikLib::MultiChannelFx>(GetParam().key);
        fx->setChannels(2);
        fx->setSampleRate(rate);
        if (wetOnly)
            for (auto [index, value] : GetParam().wetOnly)
                fx->setParameter(index, value);
        fx->powerOn(true);
        return fx;
    }

    // Renders a 220 Hz sine in blocks cycling through lengths; returns the
    // left output and, per block, its start and length.
    std::vector<float> render(float rate, bool wetOnly, const std::vector<int>& lengths, int samples,
                              std::vector<std::pair<int, int>>* blocks = nullptr) const
    {
        auto fx = make(rate, wetOnly);
        const auto input = testsig::sine(220.0f, 0.5f, samples, rate);
        std::vector<float> out(input.size());
        std::vector<float> l(4096), r(4096), ol(4096), orr(4096);
        // The power switch's fade-in takes the first blocks: it runs in
        // silence, in the same blocks for every render, so that each render
        // meets the signal at the same point of the shifters' streams.
        for (int t = 0; t < 4096; t += 128) {
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {ol.data(), orr.data()};
            fx->process(DravikLib::IFxCommon::ProcessParam{2, 128, ins, outs, ins});
        }
        int done = 0;
        for (size_t call = 0; done < samples; ++call) {
            const int n = std::min(lengths[call % lengths.size()], samples - done);
            std::copy_n(input.begin() + done, n, l.begin());
            std::copy_n(input.begin() + done, n, r.begin());
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {ol.data(), orr.data()};
            fx->process(DravikLib::IFxCommon::ProcessParam{2, n, ins, outs, ins});
            std::copy_n(ol.begin(), n, out.begin() + done);
            if (blocks != nullptr)
                blocks->emplace_back(done, n);
            done += n;
        }
        return out;
    }
};

// Indices of the blocks whose output is all zeros.
std::vector<size_t> silentBlocks(const std::vector<float>& out, const std::vector<std::pair<int, int>>& blocks)
{
    std::vector<size_t> silent;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto [start, n] = blocks[b];
        if (std::all_of(out.begin() + start, out.begin() + start + n, [](float v) { return v == 0.0f; }))
            silent.push_back(b);
    }
    return silent;
}

TEST_P(PitchPedal, ChangingBlockLengthsNeverSilenceTheVoices)
{
    const std::vector<int> cycle = {1, 7, 128, 4096, 33};
    for (float rate : {44100.0f, 48000.0f}) {
        std::vector<std::pair<int, int>> blocks;
        const auto pedal = render(rate, false, cycle, static_cast<int>(rate) * 3, &blocks);
        for (size_t b : silentBlocks(pedal, blocks))
            EXPECT_LT(b, cycle.size()) << "pedal block " << b << " at " << rate;

        // The shifted voices alone: a block comes out silent only within the
        // shifters' latency, in the first cycle (a reset at every change of
        // length would silence them for good).
        blocks.clear();
        const auto wet = render(rate, true, cycle, static_cast<int>(rate) * 3, &blocks);
        for (size_t b : silentBlocks(wet, blocks))
            EXPECT_LT(b, cycle.size()) << "wet block " << b << " at " << rate;
        EXPECT_GT(testsig::rms(wet, wet.size() / 2), 0.02) << rate;
    }
}

TEST_P(PitchPedal, LongHostBlocksGiveTheSoundOfShortOnes)
{
    for (float rate : {44100.0f, 48000.0f}) {
        const int samples = static_cast<int>(rate) * 2;
        const auto shortBlocks = render(rate, true, {256}, samples);
        const auto longBlocks = render(rate, true, {2048}, samples);
        const size_t from = static_cast<size_t>(samples / 2);
        EXPECT_NEAR(testsig::peakFrequency(shortBlocks, rate, 40.0f, 1000.0f, 0.5f, from), GetParam().toneHz, 1.5f)
            << rate;
        EXPECT_EQ(longBlocks, shortBlocks) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Pedals, PitchPedal, ::testing::ValuesIn(kPedals),
                         [](const ::testing::TestParamInfo<Pedal>& info) { return std::string(info.param.key); });

} // namespace
