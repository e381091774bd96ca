/*
 * Checks that filter designs and control targets computed for a whole chunk equal the ones
 * computed one sample at a time, with no tolerance. Each case fills input arrays, lets the
 * hisstamer function write its output rows, then repeats every element with FiltBiquad or the
 * scalar law and compares. Inputs must be derived with the same float operations on both sides,
 * because another order of operations could round differently and break the equality.
 */
#include "Filter/HFNoiseTamerLanes.h"

#include "Common/filters/FiltBiquad.h"
#include "Filter/HFNoiseTamerLaws.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Chunk = std::array<float, hisstamer::kChunk>;

// One row per coefficient in the order b0, b1, b2, a1, a2. The pointers lead into this object, so
// they are valid only while it lives and do not follow a copy.
struct Rows {
    std::array<Chunk, 5> c{};
    std::array<float*, 5> pointers() { return {c[0].data(), c[1].data(), c[2].data(), c[3].data(), c[4].data()}; }
};

// The designs in lanes must give the per-sample designs bit for bit: the
// tamers' output is held to the same floats whichever form computes them.
TEST(HFNoiseTamerLanes, LowPassDesignsEqualTheCookbookLowPassBitForBit)
{
    const float rate = 48000.0f;
    for (float q : {0.1f, 0.7f, 4.0f, 40.0f}) {
        Chunk hz{}, sinw{}, cosw{};
        const int n = 61; // a tail shorter than every register width
        for (int i = 0; i < n; ++i) {
            // The cube crowds the points towards low frequencies, where the poles lie close to 1:
            // the middle one, i = 30, is at 2 + 23518 / 8, about 2942 Hz, and the last at 23520
            // Hz.
            hz[static_cast<size_t>(i)] = 2.0f + 23518.0f * std::pow(static_cast<float>(i) / (n - 1), 3.0f);
            const float w0 = (LibCommon::pi + LibCommon::pi) * clampBelowNyquist(hz[static_cast<size_t>(i)], rate) / rate;
            sincosf(w0, &sinw[static_cast<size_t>(i)], &cosw[static_cast<size_t>(i)]);
        }
        Rows rows;
        const auto p = rows.pointers();
        hisstamer::lowPassDesigns({sinw.data(), cosw.data(), {p[0], p[1], p[2], p[3], p[4]}, q, n});
        for (int i = 0; i < n; ++i) {
            FiltBiquad f;
            f.setLP(0.0f, hz[static_cast<size_t>(i)], q, rate);
            // The lanes hand out a1 and a2 before the pole limit, so the test applies it to local
            // copies; setLP's values are compared as they come.
            float a1 = rows.c[3][static_cast<size_t>(i)], a2 = rows.c[4][static_cast<size_t>(i)];
            keepPolesInside(a1, a2);
            const std::array<float, 5> expected = {f.b0, f.b1, f.b2, f.a1, f.a2};
            const std::array<float, 5> got = {rows.c[0][static_cast<size_t>(i)], rows.c[1][static_cast<size_t>(i)],
                                               rows.c[2][static_cast<size_t>(i)], a1, a2};
            for (size_t k = 0; k < 5; ++k)
                EXPECT_EQ(got[k], expected[k]) << "q " << q << " at " << hz[static_cast<size_t>(i)] << " Hz, row " << k;
        }
    }
}

TEST(HFNoiseTamerLanes, HighShelfDesignsEqualTheCookbookShelfBitForBit)
{
    const float rate = 44100.0f;
    for (float shelfHz : {2000.0f, 9100.0f, 20000.0f}) {
        for (float q : {0.1f, 1.0f, 4.0f}) {
            Chunk db{}, A{};
            const int n = 64;
            for (int i = 0; i < n; ++i) {
                db[static_cast<size_t>(i)] = -60.0f * static_cast<float>(i) / (n - 1);
                // A is 10^(dB/40), so -60 dB gives 0.0316. The first element is -0.0, which
                // compares equal to 0 and takes the branch that yields exactly 1.
                A[static_cast<size_t>(i)] = db[static_cast<size_t>(i)] == 0.0f ? 1.0f
                                                                               : std::pow(10.0f, db[static_cast<size_t>(i)] / 40.0f);
            }
            const float w0 = (LibCommon::pi + LibCommon::pi) * clampBelowNyquist(shelfHz, rate) / rate;
            float sinw = 0.0f, cosw = 0.0f;
            sincosf(w0, &sinw, &cosw);
            Rows rows;
            const auto p = rows.pointers();
            hisstamer::highShelfDesigns({A.data(), {p[0], p[1], p[2], p[3], p[4]}, sinw, cosw, q, n});
            for (int i = 0; i < n; ++i) {
                FiltBiquad f;
                f.setHS(db[static_cast<size_t>(i)], shelfHz, q, rate);
                float a1 = rows.c[3][static_cast<size_t>(i)], a2 = rows.c[4][static_cast<size_t>(i)];
                keepPolesInside(a1, a2);
                EXPECT_EQ(rows.c[0][static_cast<size_t>(i)], f.b0);
                EXPECT_EQ(rows.c[1][static_cast<size_t>(i)], f.b1);
                EXPECT_EQ(rows.c[2][static_cast<size_t>(i)], f.b2);
                EXPECT_EQ(a1, f.a1);
                EXPECT_EQ(a2, f.a2);
            }
        }
    }
}

// Levels below, at and above the threshold, and silence (a ratio of 0).
TEST(HFNoiseTamerLanes, TargetsEqualThePerSampleLaws)
{
    const float threshold = std::pow(10.0f, -21.6f / 20.0f);
    Chunk envelope{};
    const int n = 50;
    // Element 30 sits exactly on the threshold, since 1.17^0 is 1. The others reach from about
    // 39.5 dB below it to 25.9 dB above.
    for (int i = 0; i < n; ++i)
        envelope[static_cast<size_t>(i)] = i == 0 ? 0.0f : threshold * std::pow(1.17f, static_cast<float>(i - 30));
    for (float gamma : {0.1f, 1.0f, 1.9f}) {
        Chunk corner{}, shelf{};
        hisstamer::cornerTargets({envelope.data(), corner.data(), threshold, 2579.0f, 48000.0f / 2579.0f, gamma,
                                  48000.0f, n});
        hisstamer::shelfTargets({envelope.data(), shelf.data(), threshold, -60.0f, gamma, n});
        for (int i = 0; i < n; ++i) {
            // The lanes take envelope and threshold, the scalar laws their ratio. It is formed by
            // a division here, as multiplying by a reciprocal could round differently.
            const float r = envelope[static_cast<size_t>(i)] / threshold;
            EXPECT_EQ(corner[static_cast<size_t>(i)],
                      hisstamer::cutoffTarget(r, 2579.0f, 48000.0f / 2579.0f, gamma, 48000.0f));
            EXPECT_EQ(shelf[static_cast<size_t>(i)], r > 1.0f ? 0.0f : -60.0f * (1.0f - hisstamer::ratioPower(r, gamma)));
        }
    }
}

} // namespace
