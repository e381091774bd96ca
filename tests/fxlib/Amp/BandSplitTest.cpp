/*
 * Checks that splitting two channels together gives exactly what splitting each alone gives. Every
 * Channel owns its input, its output arrays and the pass that points into them. For each
 * combination of settings the same two channels are built twice, one set goes through
 * runBandSplitPair and the other through runBandSplit, and expectSame compares outputs, envelopes
 * and filter states without tolerance.
 */
#include "Amp/BandSplit.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A low-pass biquad on either path, with some state of its own.
FiltBiquad::Sampler samplerOn(bool scalarPath, float state)
{
    FiltBiquad::Sampler s;
    s.scalarPath = scalarPath;
    s.b0 = 0.2f;
    s.b1 = 0.4f;
    s.b2 = 0.2f;
    s.a1 = -0.5f;
    s.a2 = 0.3f;
    // The four states differ from one another and from channel to channel, so a mix-up shows. Seed
    // 3 gives the high cut 0.03, -0.015, 0.0075 and 0.00375.
    s.z1 = state;
    s.z2 = -0.5f * state;
    s.z3 = 0.25f * state;
    s.z4 = 0.125f * state;
    return s;
}

// One channel's pass and the arrays it writes.
struct Channel {
    std::vector<float> x, low, mid, high, midEnvelopes, lowEnvelopes;
    BandSplitPass pass{};

    Channel(int n, int seed, bool scalarHigh, bool scalarCross)
        : x(static_cast<size_t>(n)), low(x.size()), mid(x.size()), high(x.size()), midEnvelopes(x.size()),
          lowEnvelopes(x.size())
    {
        GuitarSignal(48000.0f, seed).fill(x.data(), n);
        pass.highCut = samplerOn(scalarHigh, 0.01f * static_cast<float>(seed));
        pass.crossover = samplerOn(scalarCross, -0.02f * static_cast<float>(seed));
        pass.midEnvelope = 0.1f;
        pass.midAttack = 0.3f;
        pass.midRelease = 0.01f;
        pass.lowEnvelope = 0.05f;
        pass.lowAttack = 0.2f;
        pass.lowRelease = 0.02f;
        // The pass holds plain pointers into this object's vectors; a copied Channel would still
        // write into the arrays of its source.
        pass.x = x.data();
        pass.low = low.data();
        pass.mid = mid.data();
        pass.high = high.data();
        pass.midEnvelopes = midEnvelopes.data();
        pass.lowEnvelopes = lowEnvelopes.data();
        pass.n = n;
    }
};

void expectSame(const Channel& paired, const Channel& alone, bool followMid, bool followLow)
{
    EXPECT_EQ(paired.low, alone.low);
    EXPECT_EQ(paired.mid, alone.mid);
    EXPECT_EQ(paired.high, alone.high);
    // The envelope arrays are compared only for a follower that is switched on; the final envelope
    // values below must agree either way.
    if (followMid) {
        EXPECT_EQ(paired.midEnvelopes, alone.midEnvelopes);
    }
    if (followLow) {
        EXPECT_EQ(paired.lowEnvelopes, alone.lowEnvelopes);
    }
    EXPECT_EQ(paired.pass.midEnvelope, alone.pass.midEnvelope);
    EXPECT_EQ(paired.pass.lowEnvelope, alone.pass.lowEnvelope);
    for (const auto& [p, a] : {std::pair{&paired.pass.highCut, &alone.pass.highCut},
                               std::pair{&paired.pass.crossover, &alone.pass.crossover}}) {
        EXPECT_EQ(p->z1, a->z1);
        EXPECT_EQ(p->z2, a->z2);
        EXPECT_EQ(p->z3, a->z3);
        EXPECT_EQ(p->z4, a->z4);
    }
}

} // namespace

TEST(BandSplit, PairGivesEachChannelItsOwnSplitBitForBit)
{
    // Every follower choice and every pair of filter paths, the channels on
    // the same paths (one vector for both) or on different ones.
    constexpr int n = 301;
    for (int follow = 0; follow < 4; ++follow) {
        const bool followMid = (follow & 1) != 0, followLow = (follow & 2) != 0;
        for (int paths = 0; paths < 16; ++paths) {
            SCOPED_TRACE(testing::Message() << "follow " << follow << ", paths " << paths);
            // Each bit picks one filter's path. paths 6 is binary 0110: the crossover of A and the
            // high cut of B take the scalar path, the other two do not.
            const bool highA = (paths & 1) != 0, crossA = (paths & 2) != 0;
            const bool highB = (paths & 4) != 0, crossB = (paths & 8) != 0;
            Channel pairA(n, 3, highA, crossA), pairB(n, 4, highB, crossB);
            Channel aloneA(n, 3, highA, crossA), aloneB(n, 4, highB, crossB);
            runBandSplitPair(pairA.pass, pairB.pass, followMid, followLow);
            runBandSplit(aloneA.pass, followMid, followLow);
            runBandSplit(aloneB.pass, followMid, followLow);
            expectSame(pairA, aloneA, followMid, followLow);
            expectSame(pairB, aloneB, followMid, followLow);
        }
    }
}
