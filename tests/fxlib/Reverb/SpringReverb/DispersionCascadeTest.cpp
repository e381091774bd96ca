#include "Reverb/SpringReverb/DispersionCascade.h"

#include "Reverb/SpringReverb/SpringCoreTables.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// count sections: the spring's allpass rows in turn, every third a peak
// instead (other coefficients, the same vector path).
std::vector<FiltBiquad> sections(int count)
{
    std::vector<FiltBiquad> f(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        FiltBiquad& s = f[static_cast<size_t>(k)];
        if (k % 3 == 2) {
            s.setPK(-6.0f + static_cast<float>(k % 5), 300.0f + 97.0f * static_cast<float>(k), 0.8f, 22050.0f);
        } else {
            const float* row = SpringCoreAllPassFilt[k % kSpringAllpassRows];
            s.setCoeffs(row[0], row[1], row[2], row[3], row[4]);
        }
    }
    return f;
}

std::vector<float> signal(int n, int seed)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = 0.6f * std::sin(0.037f * static_cast<float>(i + seed)) +
                                    0.3f * std::sin(1.91f * static_cast<float>(i * (seed + 3)));
    return x;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The cascade over blocks of the given lengths, in place and out of place,
// against each section's own block call in turn: every output and every
// section's end state bit for bit, block after block.
void expectCascadeIsEachSectionInTurn(int count, std::vector<FiltBiquad> reference, const std::vector<int>& blocks)
{
    for (bool inPlace : {true, false}) {
        std::vector<FiltBiquad> cascade = reference;
        std::vector<FiltBiquad> ref = reference;
        std::vector<FiltBiquad*> pointers;
        for (FiltBiquad& f : cascade)
            pointers.push_back(&f);
        int seed = 0;
        for (int n : blocks) {
            const std::vector<float> x = signal(n, ++seed);
            std::vector<float> expected = x;
            for (FiltBiquad& f : ref)
                f.vDSP_process(expected.data(), expected.data(), static_cast<unsigned>(n));
            std::vector<float> in = x, out(static_cast<size_t>(n), 99.0f);
            float* to = inPlace ? in.data() : out.data();
            runDispersionCascade(pointers, in.data(), to, n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(sameBits(to[i], expected[static_cast<size_t>(i)]))
                    << count << " sections, block " << seed << " of " << n << ", sample " << i << ": " << to[i]
                    << " for " << expected[static_cast<size_t>(i)] << (inPlace ? " in place" : "");
            if (!inPlace) {
                ASSERT_EQ(in, x) << "the input stays as it was";
            }
            for (int k = 0; k < count; ++k) {
                const FiltBiquad& a = cascade[static_cast<size_t>(k)];
                const FiltBiquad& b = ref[static_cast<size_t>(k)];
                const float got[6] = {a.vectorHistory[0], a.vectorHistory[1], a.vectorHistory[2],
                                      a.vectorHistory[3], a.s1, a.s2};
                const float want[6] = {b.vectorHistory[0], b.vectorHistory[1], b.vectorHistory[2],
                                       b.vectorHistory[3], b.s1, b.s2};
                for (int h = 0; h < 6; ++h)
                    ASSERT_TRUE(sameBits(got[h], want[h]))
                        << count << " sections, block " << seed << ", section " << k << ", state " << h;
            }
        }
    }
}

TEST(DispersionCascade, EveryLengthAndBlockGivesEachSectionsOwnOutputAndState)
{
    platform::ScopedFlushToZero ftz;
    // Blocks shorter and longer than a wave's fill (two steps a section),
    // odd and even, one sample, and the spring's usual run.
    const std::vector<int> blocks = {1, 2, 3, 59, 14, 15, 13, 64, 7, 97, 31, 300, 1, 59};
    for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 17, 20, 31, 52})
        expectCascadeIsEachSectionInTurn(count, sections(count), blocks);
}

TEST(DispersionCascade, ASectionOnTheScalarPathStillGivesTheBlockCallsOutput)
{
    platform::ScopedFlushToZero ftz;
    // A design below the vector path's threshold frequency runs the scalar
    // path in its own block call.
    std::vector<FiltBiquad> f = sections(10);
    f[4].setLP(0.0f, 30.0f, 0.7f, 22050.0f);
    expectCascadeIsEachSectionInTurn(10, f, {59, 3, 128});
}

TEST(DispersionCascade, AZerosSignInOneCoefficientKeepsItsOwnProducts)
{
    platform::ScopedFlushToZero ftz;
    // Allpass-shaped sections (b0 = a2, b2 = 1) whose b1 and a1 differ only
    // in the sign of zero, on negative zeros: the first sample's sum is
    // -0 - (-0 x -0) - 0.5 x +0 = -0, where a1 taken as +0 would give +0.
    for (int count : {1, 9}) {
        std::vector<FiltBiquad> f(static_cast<size_t>(count));
        for (FiltBiquad& s : f) {
            s.setCoeffs(0.5f, 0.0f, 1.0f, -0.0f, 0.5f);
            const float history[4] = {-0.0f, -0.0f, 0.0f, -0.0f}; // x[n-2], x[n-1], y[n-2], y[n-1]
            std::copy(history, history + 4, s.vectorHistory);
        }
        std::vector<FiltBiquad> ref = f;
        std::vector<FiltBiquad*> pointers;
        for (FiltBiquad& s : f)
            pointers.push_back(&s);
        std::vector<float> x(20, -0.0f), expected = x;
        for (FiltBiquad& s : ref)
            s.vDSP_process(expected.data(), expected.data(), static_cast<unsigned>(x.size()));
        ASSERT_TRUE(std::signbit(expected[0])) << "the reference's first sample is -0";
        runDispersionCascade(pointers, x.data(), x.data(), static_cast<int>(x.size()));
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_TRUE(sameBits(x[i], expected[i]))
                << count << " sections, sample " << i << ": " << std::signbit(x[i]) << " for "
                << std::signbit(expected[i]);
    }
}

} // namespace
