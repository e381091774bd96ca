#include "platform/vdsp/VectorOps.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

TEST(VectorOps, SubtractAndDivideTakeTheSecondOperandFirst)
{
    const std::vector<float> b{2.0f, 4.0f}, a{10.0f, 20.0f};
    std::vector<float> c(2);
    vdsp::vsub(b.data(), 1, a.data(), 1, c.data(), 1, 2);
    EXPECT_EQ(c, (std::vector<float>{8.0f, 16.0f}));
    vdsp::vdiv(b.data(), 1, a.data(), 1, c.data(), 1, 2);
    EXPECT_EQ(c, (std::vector<float>{5.0f, 5.0f}));
}

TEST(VectorOps, LimitGivesTheSignArrayWithNegativeZeroCountedPositive)
{
    const std::vector<float> x{-2.0f, -0.0f, 0.0f, 3.0f};
    std::vector<float> s(4);
    vdsp::vlim(x.data(), 1, 0.0f, 1.0f, s.data(), 1, 4);
    EXPECT_EQ(s, (std::vector<float>{-1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST(VectorOps, ScalarFormsAndStridesFollowTheirFormulas)
{
    const std::vector<float> a{1.0f, -2.0f, 3.0f, -4.0f};
    std::vector<float> d(4);
    vdsp::vsmsa(a.data(), 1, 2.0f, 0.5f, d.data(), 1, 4);
    EXPECT_EQ(d, (std::vector<float>{2.5f, -3.5f, 6.5f, -7.5f}));
    vdsp::vsma(a.data(), 1, 2.0f, a.data(), 1, d.data(), 1, 4);
    EXPECT_EQ(d, (std::vector<float>{3.0f, -6.0f, 9.0f, -12.0f}));
    vdsp::vclip(a.data(), 1, -1.5f, 2.0f, d.data(), 1, 4);
    EXPECT_EQ(d, (std::vector<float>{1.0f, -1.5f, 2.0f, -1.5f}));
    // Every second element, written backwards.
    std::vector<float> e(2);
    vdsp::vsmul(a.data(), 2, 10.0f, e.data() + 1, -1, 2);
    EXPECT_EQ(e, (std::vector<float>{30.0f, 10.0f}));
    EXPECT_EQ(vdsp::maxmgv(a.data(), 1, 4), 4.0f);
    EXPECT_EQ(vdsp::maxmgv(a.data(), 1, 0), 0.0f);
    std::vector<float> f{3.0f, 1.0f};
    const std::vector<float> g{4.0f, 0.0f};
    vdsp::vdist(f.data(), 1, g.data(), 1, f.data(), 1, 2);
    EXPECT_EQ(f, (std::vector<float>{5.0f, 1.0f}));
}

TEST(VectorOps, ConvolutionWithReversedTapsIsTheCausalFirSummedInTapOrder)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Past two of the widest blocks, a narrower one and a tail; tails of
    // every length a set's blocks leave; fewer outputs than one block. The
    // long filter is past what a set may hold of its taps at once.
    for (const auto& [taps, n] : std::vector<std::pair<size_t, size_t>>{
             {37, 149}, {37, 131}, {37, 135}, {37, 7}, {37, 3}, {37, 40}, {37, 64}, {37, 112}, {1100, 149}}) {
        std::vector<float> h(taps), x(n + taps - 1), y(n);
        for (float& v : h)
            v = u(rng);
        for (float& v : x)
            v = u(rng);
        vdsp::conv(x.data(), 1, h.data() + taps - 1, -1, y.data(), 1, n, taps);
        for (size_t i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (size_t k = 0; k < taps; ++k)
                sum += x[i + k] * h[taps - 1 - k];
            EXPECT_EQ(y[i], sum) << taps << " taps, " << n << " outputs, " << i;
        }
        // The strided output agrees with the unit-stride one.
        std::vector<float> z(2 * n);
        vdsp::conv(x.data(), 1, h.data() + taps - 1, -1, z.data(), 2, n, taps);
        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ(z[2 * i], y[i]) << n << " outputs, " << i;
        // So does the one given its taps' table.
        std::vector<float> table(4 * taps), t(n);
        vdsp::convTapTable(h.data() + taps - 1, -1, taps, table.data());
        vdsp::convTabled(x.data(), h.data() + taps - 1, -1, table.data(), t.data(), n, taps);
        EXPECT_EQ(t, y) << taps << " taps, " << n << " outputs";
    }
}

TEST(VectorOps, PolyphaseConvolutionGivesEachPhaseItsOwnConvolutionBitForBit)
{
    // Phase counts past the groups of four and two; lengths past two of the
    // widest blocks, a narrower one, a half register and a tail; phases
    // longer than a set may hold of their taps at once.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (const size_t taps : {23u, 300u}) {
        for (const size_t phases : {1u, 2u, 3u, 4u, 7u, 8u}) {
            for (const size_t n : {1u, 16u, 24u, 61u, 149u}) {
                std::vector<float> f(phases * taps), x(n + taps - 1), c(n * phases), expected(n * phases);
                for (float& v : f)
                    v = u(rng);
                for (float& v : x)
                    v = u(rng);
                for (size_t r = 0; r < phases; ++r)
                    vdsp::conv(x.data(), 1, f.data() + r * taps + taps - 1, -1, expected.data() + r,
                               static_cast<vdsp::Stride>(phases), n, taps);
                vdsp::convPhases(x.data(), f.data(), taps, phases, c.data(), n);
                EXPECT_EQ(c, expected) << taps << " taps, " << phases << " phases, " << n << " outputs";
                // So does the one given its taps' table.
                std::vector<float> table(4 * taps * phases), t(n * phases);
                vdsp::phaseTapTable(f.data(), taps, phases, table.data());
                vdsp::convPhasesTabled(x.data(), f.data(), table.data(), taps, phases, t.data(), n);
                EXPECT_EQ(t, expected) << "tabled: " << taps << " taps, " << phases << " phases, " << n << " outputs";
            }
        }
    }
}

TEST(VectorOps, DecimatingConvolutionMatchesTheSequentialSumWithinRounding)
{
    // Past the blocks of outputs and the lanes; factors 2, 4 and 8 have a
    // kernel of their own.
    for (const size_t factor : {2u, 3u, 4u, 8u}) {
        const size_t taps = 203, n = 21;
        std::vector<float> a(n * factor + taps), f(taps), c(n);
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = 0.01f * static_cast<float>(i % 17) - 0.08f;
        for (size_t k = 0; k < taps; ++k)
            f[k] = 0.02f * static_cast<float>(k % 5) + 0.1f;
        vdsp::desamp(a.data(), factor, f.data(), c.data(), n, taps);
        for (size_t i = 0; i < n; ++i) {
            double exact = 0.0;
            for (size_t k = 0; k < taps; ++k)
                exact += double(a[i * factor + k]) * f[k];
            EXPECT_NEAR(c[i], exact, 1e-5) << "factor " << factor << ", output " << i;
        }
    }
}

TEST(VectorOps, DecimatingConvolutionFoldsEightPartialSumsBitForBit)
{
    // Every instruction set's outputs are the same floats: eight lane sums
    // over taps k, k + 8, ..., folded pairwise, then the taps past the last
    // multiple of eight in order. Tap counts with and without such a rest,
    // and shorter than eight or four; output counts that leave one, two or
    // three outputs after the kernels' blocks; the input ends at the last
    // sample read.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (const size_t factor : {2u, 3u, 4u, 8u}) {
        for (const auto& [taps, n] : {std::pair<size_t, size_t>{3, 29}, {5, 29}, {16, 32}, {63, 29}, {63, 32},
                                     {288, 31}, {319, 128}}) {
            std::vector<float> a((n - 1) * factor + taps), f(taps), c(n);
            for (float& v : a)
                v = u(rng);
            for (float& v : f)
                v = u(rng);
            vdsp::desamp(a.data(), factor, f.data(), c.data(), n, taps);
            for (size_t i = 0; i < n; ++i) {
                const float* x = a.data() + i * factor;
                float l[8] = {};
                size_t k = 0;
                for (; k + 8 <= taps; k += 8)
                    for (size_t j = 0; j < 8; ++j)
                        l[j] += f[k + j] * x[k + j];
                float want = ((l[0] + l[4]) + (l[1] + l[5])) + ((l[2] + l[6]) + (l[3] + l[7]));
                for (; k < taps; ++k)
                    want += f[k] * x[k];
                EXPECT_EQ(c[i], want) << "factor " << factor << ", taps " << taps << ", output " << i;
            }
        }
    }
}

TEST(VectorOps, WindowsArePeriodic)
{
    std::vector<float> w(8);
    vdsp::hann_window(w.data(), 8);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[4], 1.0f);
    EXPECT_FLOAT_EQ(w[2], 0.5f);
    EXPECT_FLOAT_EQ(w[1], w[7]);
    vdsp::hamm_window(w.data(), 8);
    EXPECT_FLOAT_EQ(w[0], 0.08f);
    EXPECT_FLOAT_EQ(w[4], 1.0f);
    EXPECT_FLOAT_EQ(w[2], 0.54f);
}

} // namespace
