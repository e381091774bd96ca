#include "Reverb/ReverbCore/TapEcho.h"

#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One channel's rings, filters and output, run block after block.
struct EchoRig {
    std::vector<float> ring = std::vector<float>(6000, 0.0f), line = std::vector<float>(9000, 0.0f), out;
    FiltBiquad shelf, peak;
    TapEchoChannel state{};

    EchoRig(int side, std::array<int, 4> taps)
    {
        shelf.setLS(-6.0f, 40.0f, 3.0f, 48000.0f);
        peak.setPK(-1.1f, 2500.0f, 2.4f, 48000.0f);
        state = {.ring = ring.data(),
                 .ringLength = static_cast<int>(ring.size()),
                 .ringWrite = 0,
                 .taps = taps,
                 .gains = kTapEchoGains[side],
                 .line = line.data(),
                 .lineLength = static_cast<int>(line.size()),
                 .lineWrite = 0,
                 .fedBack = 0.0f,
                 .shelf = &shelf,
                 .peak = &peak,
                 .in = nullptr,
                 .out = nullptr};
    }
};

// One sample at a time, in the order the echo's description gives.
std::vector<float> referenceEcho(EchoRig& rig, const std::vector<float>& in, float loopGain, int delay)
{
    std::vector<float> out(in.size());
    TapEchoChannel& e = rig.state;
    for (size_t i = 0; i < in.size(); ++i) {
        float s = 0.0f;
        for (int k = 0; k < 4; ++k) {
            int at = e.ringWrite - e.taps[static_cast<size_t>(k)];
            if (at < 0)
                at += e.ringLength;
            s += e.gains[k] * e.ring[at];
        }
        e.ring[e.ringWrite] = kTapEchoRecirculation * s + in[i];
        e.ringWrite = (e.ringWrite + 1) % e.ringLength;
        e.line[e.lineWrite] = (s + e.fedBack) * loopGain;
        int at = e.lineWrite - delay;
        if (at < 0)
            at += e.lineLength;
        const float back = e.line[at];
        e.lineWrite = (e.lineWrite + 1) % e.lineLength;
        out[i] = back + s;
        e.fedBack = e.peak->tick(e.shelf->tick(back));
    }
    return out;
}

// The two channels side by side must give each channel's floats of a run of
// that channel alone, and those of the one-sample order, across blocks of
// any length (the rings wrap inside them), whichever channel's taps are
// longer and for a long line shorter than a block.
TEST(TapEcho, ChannelsSideBySideMatchEachChannelAlone)
{
    for (int delay : {7000, 100}) {
        SCOPED_TRACE(delay);
        const std::array<int, 4> left = {1458, 1741, 3191, 4912}, right = {1364, 1515, 2860, 5999};
        const std::vector<float> inL = testsig::guitar(40000, 48000.0f, 3), inR = testsig::guitar(40000, 48000.0f, 5);
        EchoRig pairL(0, left), pairR(1, right), aloneL(0, left), aloneR(1, right);
        for (EchoRig* rig : {&pairL, &pairR, &aloneL, &aloneR})
            rig->out.assign(inL.size(), 0.0f);
        const int blocks[] = {1, 127, 64, 4096, 333};
        for (size_t done = 0, b = 0; done < inL.size(); ++b) {
            const int n = std::min<int>(blocks[b % std::size(blocks)], static_cast<int>(inL.size() - done));
            TapEchoChannel pair[2] = {pairL.state, pairR.state};
            pair[0].in = inL.data() + done;
            pair[1].in = inR.data() + done;
            pair[0].out = pairL.out.data() + done;
            pair[1].out = pairR.out.data() + done;
            runTapEcho(pair, 2, 0.9f, delay, n);
            pairL.state = pair[0];
            pairR.state = pair[1];
            for (auto [rig, in] : {std::pair{&aloneL, &inL}, std::pair{&aloneR, &inR}}) {
                rig->state.in = in->data() + done;
                rig->state.out = rig->out.data() + done;
                runTapEcho(&rig->state, 1, 0.9f, delay, n);
            }
            done += static_cast<size_t>(n);
        }
        EXPECT_EQ(std::memcmp(pairL.out.data(), aloneL.out.data(), inL.size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(pairR.out.data(), aloneR.out.data(), inR.size() * sizeof(float)), 0);
        // The long line's return is heard: the echo is not silent past its delay.
        float late = 0.0f;
        for (size_t i = 20000; i < inL.size(); ++i)
            late = std::max(late, std::fabs(pairL.out[i]));
        EXPECT_GT(late, 0.01f);
        EchoRig single(0, left);
        const std::vector<float> want = referenceEcho(single, inL, 0.9f, delay);
        EXPECT_EQ(std::memcmp(pairL.out.data(), want.data(), want.size() * sizeof(float)), 0);
    }
}

} // namespace
