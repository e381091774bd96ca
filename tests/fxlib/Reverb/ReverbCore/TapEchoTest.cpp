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
        std::vector<float> inL = testsig::guitar(40000, 48000.0f, 3), inR = testsig::guitar(40000, 48000.0f, 5);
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

// An input filter run inside the echo gives the filter's own block call
// followed by the echo: the filtered input left in place, the same outputs
// and the filter's state, for filters of either path (and channels of
// different paths), one channel and two, across blocks of any length.
TEST(TapEcho, InputFilterInsideGivesItsBlockCallThenTheEcho)
{
    struct Design {
        float hzL, hzR; // a high shelf each: the path follows the frequency
    };
    for (const Design d : {Design{1424.0f, 1424.0f}, Design{20.0f, 30.0f}, Design{1424.0f, 25.0f}}) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE(testing::Message() << d.hzL << " " << d.hzR << " Hz, channels " << channels);
            const std::array<int, 4> left = {1458, 1741, 3191, 4912}, right = {1364, 1515, 2860, 5999};
            const std::vector<float> inL = testsig::guitar(12000, 48000.0f, 3),
                                     inR = testsig::guitar(12000, 48000.0f, 5);
            EchoRig insideL(0, left), insideR(1, right), apartL(0, left), apartR(1, right);
            FiltBiquad filters[4];
            for (int k = 0; k < 4; ++k)
                filters[k].setHS(-12.5f, k < 2 ? d.hzL : d.hzR, 2.0f, 48000.0f);
            std::vector<float> inside[2] = {inL, inR}, apart[2] = {inL, inR};
            for (EchoRig* rig : {&insideL, &insideR, &apartL, &apartR})
                rig->out.assign(inL.size(), 0.0f);
            const int blocks[] = {1, 127, 64, 300, 333};
            for (size_t done = 0, b = 0; done < inL.size(); ++b) {
                const int n = std::min<int>(blocks[b % std::size(blocks)], static_cast<int>(inL.size() - done));
                TapEchoChannel with[2] = {insideL.state, insideR.state}, without[2] = {apartL.state, apartR.state};
                EchoRig* rigs[2][2] = {{&insideL, &insideR}, {&apartL, &apartR}};
                for (int c = 0; c < 2; ++c) {
                    with[c].in = inside[c].data() + done;
                    with[c].out = rigs[0][c]->out.data() + done;
                    with[c].inShelf = &filters[2 * c];
                    without[c].in = apart[c].data() + done;
                    without[c].out = rigs[1][c]->out.data() + done;
                    filters[2 * c + 1].vDSP_process(without[c].in, without[c].in, static_cast<unsigned>(n));
                }
                runTapEcho(with, channels, 0.9f, 100, n);
                runTapEcho(without, channels, 0.9f, 100, n);
                for (int c = 0; c < 2; ++c) {
                    rigs[0][c]->state = with[c];
                    rigs[0][c]->state.inShelf = nullptr;
                    rigs[1][c]->state = without[c];
                }
                done += static_cast<size_t>(n);
            }
            for (int c = 0; c < channels; ++c) {
                const size_t bytes = inL.size() * sizeof(float);
                EXPECT_EQ(std::memcmp(inside[c].data(), apart[c].data(), bytes), 0) << c;
                EXPECT_EQ(std::memcmp((c == 0 ? insideL : insideR).out.data(), (c == 0 ? apartL : apartR).out.data(),
                                      bytes),
                          0)
                    << c;
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(filters[2 * c].vectorHistory[k], filters[2 * c + 1].vectorHistory[k]) << c;
                EXPECT_EQ(filters[2 * c].s1, filters[2 * c + 1].s1) << c;
                EXPECT_EQ(filters[2 * c].s2, filters[2 * c + 1].s2) << c;
            }
        }
    }
}

} // namespace
