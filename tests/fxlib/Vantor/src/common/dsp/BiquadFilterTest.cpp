/*
 * Checks the biquad filter and its adaptive variant, which can also be a first-order section.
 * Designs are compared with formulas worked out in double or with a second filter configured to
 * the value a clamp should yield. Processing is checked by running the same signal sample by
 * sample, in blocks, in place and as chains of sections, since these routes must agree and leave
 * the same history behind. Copying a filter copies design and history, and the tests rely on that
 * to start several routes from one state.
 */
#include "Vantor/src/common/dsp/AdaptiveBiquad.h"
#include "Vantor/src/common/dsp/BiquadFilter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Vantor::Common::DSP::AdaptiveBiquad;
using Vantor::Common::DSP::BiquadFilter;

std::vector<float> guitar(int n, float rate = 48000.0f)
{
    std::vector<float> v(static_cast<size_t>(n));
    GuitarSignal(rate).fill(v.data(), n);
    return v;
}

// The filter is taken by value, so the caller's history stays untouched and the same filter can
// then run the block path from the same start. As a template it also copies an AdaptiveBiquad
// whole instead of cutting it down to its base.
template <class Filter>
std::vector<float> perSample(Filter f, const std::vector<float>& in)
{
    std::vector<float> out;
    for (float x : in)
        out.push_back(f.process(x));
    return out;
}

// Exact equality is meant: both sides should go through the same arithmetic once the inputs are
// clamped. Histories are not compared.
void expectSameCoefficients(const BiquadFilter& a, const BiquadFilter& b)
{
    const auto ca = a.coefficients(), cb = b.coefficients();
    EXPECT_EQ(ca.b0, cb.b0);
    EXPECT_EQ(ca.b1, cb.b1);
    EXPECT_EQ(ca.b2, cb.b2);
    EXPECT_EQ(ca.a0, cb.a0);
    EXPECT_EQ(ca.a1, cb.a1);
    EXPECT_EQ(ca.a2, cb.a2);
}

TEST(VantorBiquadFilter, NewFilterPassesTheSignal)
{
    BiquadFilter f;
    const auto in = guitar(100);
    std::vector<float> out(in.size());
    f.processBlock(in.data(), out.data(), 100);
    EXPECT_EQ(out, in);
}

// The cookbook designs, computed here in double precision from the formulas.
TEST(VantorBiquadFilter, DesignsFollowTheCookbook)
{
    struct Row {
        BiquadFilter::Type type;
        double f, q, gain;
    };
    const Row rows[] = {
        {BiquadFilter::LowPass, 1000, 0.707, 0},  {BiquadFilter::HighPass, 150, 1.3, 0},
        {BiquadFilter::BandPass, 700, 2, 0},      {BiquadFilter::Notch, 60, 5, 0},
        {BiquadFilter::Peaking, 2800, 0.8, -1.5}, {BiquadFilter::LowShelf, 80, 1.5, 4},
        {BiquadFilter::HighShelf, 4500, 0.5, 6},
    };
    const double fs = 48000.0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        const double w = 2.0 * M_PI * r.f / fs, s = std::sin(w), c = std::cos(w);
        // A is the square root of the linear gain, hence the 40. For the first row al = 0.1305 /
        // 1.414 = 0.0923, so a0 = 1.0923 and the normalised b0 is 0.00428 / 1.0923 = 0.0039.
        const double A = std::pow(10.0, r.gain / 40.0), al = s / (2.0 * r.q), rA = std::sqrt(A);
        double b[3], a[3];
        switch (r.type) {
        case BiquadFilter::LowPass: b[0] = (1 - c) / 2, b[1] = 1 - c, b[2] = (1 - c) / 2, a[0] = 1 + al, a[1] = -2 * c, a[2] = 1 - al; break;
        case BiquadFilter::HighPass: b[0] = (1 + c) / 2, b[1] = -(1 + c), b[2] = (1 + c) / 2, a[0] = 1 + al, a[1] = -2 * c, a[2] = 1 - al; break;
        case BiquadFilter::BandPass: b[0] = al, b[1] = 0, b[2] = -al, a[0] = 1 + al, a[1] = -2 * c, a[2] = 1 - al; break;
        case BiquadFilter::Notch: b[0] = 1, b[1] = -2 * c, b[2] = 1, a[0] = 1 + al, a[1] = -2 * c, a[2] = 1 - al; break;
        case BiquadFilter::Peaking: b[0] = 1 + al * A, b[1] = -2 * c, b[2] = 1 - al * A, a[0] = 1 + al / A, a[1] = -2 * c, a[2] = 1 - al / A; break;
        case BiquadFilter::LowShelf:
            b[0] = A * ((A + 1) - (A - 1) * c + 2 * rA * al), b[1] = 2 * A * ((A - 1) - (A + 1) * c),
            b[2] = A * ((A + 1) - (A - 1) * c - 2 * rA * al), a[0] = (A + 1) + (A - 1) * c + 2 * rA * al,
            a[1] = -2 * ((A - 1) + (A + 1) * c), a[2] = (A + 1) + (A - 1) * c - 2 * rA * al;
            break;
        case BiquadFilter::HighShelf:
            b[0] = A * ((A + 1) + (A - 1) * c + 2 * rA * al), b[1] = -2 * A * ((A - 1) + (A + 1) * c),
            b[2] = A * ((A + 1) + (A - 1) * c - 2 * rA * al), a[0] = (A + 1) - (A - 1) * c + 2 * rA * al,
            a[1] = 2 * ((A - 1) - (A + 1) * c), a[2] = (A + 1) - (A - 1) * c - 2 * rA * al;
            break;
        }
        BiquadFilter f;
        f.configure(r.type, static_cast<float>(r.f), static_cast<float>(r.q), static_cast<float>(r.gain), 48000.0f);
        // The filter stores its coefficients already divided by a0 but keeps the undivided a0 next
        // to them, so a0 is compared as it is and the others after division.
        const auto k = f.coefficients();
        EXPECT_NEAR(k.a0, a[0], 1e-5 * std::fabs(a[0]));
        EXPECT_NEAR(k.b0, b[0] / a[0], 2e-5);
        EXPECT_NEAR(k.b1, b[1] / a[0], 2e-5);
        EXPECT_NEAR(k.b2, b[2] / a[0], 2e-5);
        EXPECT_NEAR(k.a1, a[1] / a[0], 2e-5);
        EXPECT_NEAR(k.a2, a[2] / a[0], 2e-5);
    }
}

TEST(VantorBiquadFilter, DesignsClampFrequencyToTwentyHertzToTwentyKilohertzAndQToTenthToTen)
{
    struct Row {
        float f, q, expectedF, expectedQ, rate;
    };
    // The 48 and 192 kHz rows show that the 20 kHz ceiling does not grow with the rate. A Q of 0
    // must be raised to 0.1, because the design divides by 2 * Q.
    const Row rows[] = {
        {10.0f, 0.7f, 20.0f, 0.7f, 48000.0f},     {30000.0f, 0.7f, 20000.0f, 0.7f, 48000.0f},
        {30000.0f, 0.7f, 20000.0f, 0.7f, 192000.0f}, {1000.0f, 0.0f, 1000.0f, 0.1f, 48000.0f},
        {1000.0f, 50.0f, 1000.0f, 10.0f, 48000.0f},
    };
    for (const Row& r : rows) {
        BiquadFilter asked, expected;
        asked.configure(BiquadFilter::Peaking, r.f, r.q, 3.0f, r.rate);
        expected.configure(BiquadFilter::Peaking, r.expectedF, r.expectedQ, 3.0f, r.rate);
        expectSameCoefficients(asked, expected);
    }
}

// At 768 kHz a low corner's poles lie so close to 1 that float coefficients
// can put one on or past the unit circle; such a corner rises until they
// hold, and every section stays bounded under a full-scale Nyquist square.
TEST(VantorBiquadFilter, LowCornersAtHighRatesKeepTheirPolesInside)
{
    for (float rate : {192000.0f, 384000.0f, 768000.0f})
        for (auto type : {BiquadFilter::LowPass, BiquadFilter::HighPass, BiquadFilter::BandPass, BiquadFilter::Notch,
                          BiquadFilter::Peaking, BiquadFilter::LowShelf, BiquadFilter::HighShelf})
            for (float hz : {20.0f, 40.0f, 100.0f})
                for (float q : {0.3f, 0.707f, 5.0f}) {
                    SCOPED_TRACE(::testing::Message() << "rate " << rate << " type " << type << " at " << hz << " Hz, Q " << q);
                    BiquadFilter f;
                    f.configure(type, hz, q, 6.0f, rate);
                    const auto k = f.coefficients();
                    EXPECT_LT(k.a2, 1.0f);
                    // Together with a2 below 1 this keeps real poles from reaching 1. The sum is
                    // formed in double because it can be tiny: for a 20 Hz low pass at 768 kHz the
                    // ideal value is about 2.7e-8, less than the step between floats near a1 = -2.
                    EXPECT_GT(1.0 + k.a1 + k.a2, 0.0);
                    float peak = 0.0f;
                    // A quarter of a second at each rate, long enough for a growing oscillation to
                    // show; at 768 kHz that is 192000 samples.
                    for (int i = 0; i < static_cast<int>(rate / 4); ++i)
                        peak = std::max(peak, std::fabs(f.process(i % 2 == 0 ? 1.0f : -1.0f)));
                    EXPECT_LT(peak, 10.0f);
                }
}

TEST(VantorBiquadFilter, PeakingAtZeroDecibelsIsAPassThrough)
{
    BiquadFilter f;
    f.configure(BiquadFilter::Peaking, 800.0f, 0.7f, 0.0f, 48000.0f);
    const auto k = f.coefficients();
    EXPECT_EQ(k.b0, 1.0f);
    // At 0 dB the numerator and denominator are the same, so zeros cancel poles and the response
    // is flat, even though the filter still runs with non-zero coefficients.
    EXPECT_EQ(k.b1, k.a1);
    EXPECT_EQ(k.b2, k.a2);
    EXPECT_NEAR(f.getFrequencyResponse(3000.0f, 48000.0f), 1.0f, 1e-6f);
}

TEST(VantorBiquadFilter, FrequencyResponseMatchesTheDesign)
{
    BiquadFilter f;
    f.configure(BiquadFilter::LowPass, 1000.0f, 0.707f, 0.0f, 48000.0f);
    EXPECT_NEAR(f.getFrequencyResponse(0.0f, 48000.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(f.getFrequencyResponse(1000.0f, 48000.0f), 0.707f, 1e-4f); // the gain at the corner is Q
    f.configure(BiquadFilter::Peaking, 2800.0f, 0.8f, -6.0f, 48000.0f);
    // The response is a linear factor, not decibels: -6 dB at the peak's centre is about 0.501.
    EXPECT_NEAR(f.getFrequencyResponse(2800.0f, 48000.0f), std::pow(10.0f, -6.0f / 20.0f), 1e-4f);
}

// Below 32 samples the block runs the per-sample path, from 32 on the block
// recursion; both give the same output.
TEST(VantorBiquadFilter, BlocksOf31And32AgreeWithThePerSamplePath)
{
    for (int n : {31, 32}) {
        BiquadFilter f;
        f.configure(BiquadFilter::HighShelf, 3000.0f, 0.7f, 5.0f, 48000.0f);
        const auto in = guitar(n);
        // perSample works on a copy, so f still has an empty history when it runs the block below.
        // The two routes round differently, hence the comparison to within a few float steps.
        const auto expected = perSample(f, in);
        std::vector<float> out(in.size());
        f.processBlock(in.data(), out.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(out[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << "n " << n << " sample " << i;
    }
}

TEST(VantorBiquadFilter, LongBlockIsSeamlessAndMayRunInPlace)
{
    BiquadFilter f;
    f.configure(BiquadFilter::Peaking, 500.0f, 2.0f, 9.0f, 48000.0f);
    const auto in = guitar(5000);
    const auto expected = perSample(f, in);

    // Three copies with the same empty history. Splitting at 4096 or working in place must not
    // change a single bit against the whole block, while the per-sample route is held to float
    // tolerance. The second piece only fits if the first one stored its end state.
    BiquadFilter whole = f, pieces = f, inPlace = f;
    std::vector<float> a(in.size()), b(in.size()), c = in;
    whole.processBlock(in.data(), a.data(), 5000);
    pieces.processBlock(in.data(), b.data(), 4096);
    pieces.processBlock(in.data() + 4096, b.data() + 4096, 904);
    inPlace.processBlock(c.data(), c.data(), 5000);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_FLOAT_EQ(a[i], expected[i]) << i;
        ASSERT_EQ(b[i], a[i]) << i;
        ASSERT_EQ(c[i], a[i]) << i;
    }
}

TEST(VantorBiquadFilter, ResetCoeffPassesTheSignalAndKeepsTheHistory)
{
    BiquadFilter designed;
    designed.configure(BiquadFilter::LowPass, 400.0f, 0.9f, 0.0f, 48000.0f);
    const auto first = guitar(64);
    const auto second = guitar(40);

    BiquadFilter kept = designed, bypassed = designed;
    std::vector<float> scratch(64);
    kept.processBlock(first.data(), scratch.data(), 64);
    bypassed.processBlock(first.data(), scratch.data(), 64);

    bypassed.resetCoeff();
    // The design comes back onto the history the bypass left alone.
    BiquadFilter restored = bypassed;
    // This relies on configure keeping the history as well: the restored filter must continue
    // exactly like the one that was never bypassed. The copy is taken before the bypass processes
    // more input, which would move the history on.
    restored.configure(BiquadFilter::LowPass, 400.0f, 0.9f, 0.0f, 48000.0f);
    EXPECT_EQ(restored.process(0.5f), kept.process(0.5f));

    std::vector<float> out(second.size());
    bypassed.processBlock(second.data(), out.data(), 40);
    // The output equals the input exactly although the history still holds values from the first
    // signal; the pass-through coefficients give them no weight.
    EXPECT_EQ(out, second);
}

TEST(VantorAdaptiveBiquad, FirstOrderSectionsAreTheBilinearOnePole)
{
    const float rate = 48000.0f, fc = 1000.0f;
    // The bilinear transform's warped corner: tan(pi * 1000 / 48000) = 0.06554, which makes b0 =
    // 0.06554 / 1.06554 = 0.0615 and a1 = -0.877. With b2 and a2 at zero the second delay has no
    // effect.
    const float K = std::tan(static_cast<float>(M_PI) * fc / rate);
    AdaptiveBiquad lp, hp;
    lp.configureFirstOrder(BiquadFilter::LowPass, fc, rate);
    hp.configureFirstOrder(BiquadFilter::HighPass, fc, rate);
    EXPECT_TRUE(lp.isFirstOrder());
    EXPECT_NEAR(lp.coefficients().b0, K / (1 + K), 1e-7f);
    EXPECT_NEAR(lp.coefficients().a1, (K - 1) / (1 + K), 1e-7f);
    EXPECT_EQ(lp.coefficients().b2, 0.0f);
    EXPECT_EQ(lp.coefficients().a2, 0.0f);
    EXPECT_NEAR(lp.getFrequencyResponse(0.0f, rate), 1.0f, 1e-6f);
    // One pole has no Q to set, so the gain at the corner is fixed at 1 / sqrt(2), about -3 dB,
    // for low and high pass alike.
    EXPECT_NEAR(lp.getFrequencyResponse(fc, rate), M_SQRT1_2, 1e-5);
    EXPECT_NEAR(hp.getFrequencyResponse(fc, rate), M_SQRT1_2, 1e-5);
    EXPECT_NEAR(hp.getFrequencyResponse(rate / 2, rate), 1.0f, 1e-5f);
}

TEST(VantorAdaptiveBiquad, FirstOrderBlocksOf31And32AgreeWithThePerSamplePath)
{
    // The same lengths on either side of the switch to the block recursion, now with b2 and a2 at
    // zero.
    for (int n : {31, 32}) {
        AdaptiveBiquad f;
        f.configureFirstOrder(BiquadFilter::HighPass, 120.0f, 96000.0f);
        const auto in = guitar(n);
        const auto expected = perSample(f, in);
        std::vector<float> out(in.size());
        f.processBlock(in.data(), out.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_FLOAT_EQ(out[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]);
    }
}

// Other kinds asked for as first order become a second-order section at
// Q 0.707 and 0 dB: for shelves and peaks a pass-through.
TEST(VantorAdaptiveBiquad, FirstOrderOfOtherKindsIsAZeroDecibelSecondOrderSection)
{
    AdaptiveBiquad peak, shelf;
    peak.configureFirstOrder(BiquadFilter::Peaking, 700.0f, 48000.0f);
    // The 3 dB asked for is dropped at order 1, which is why the response below is flat; the order
    // 2 call at the end of the test keeps it.
    shelf.configureFromOrder(BiquadFilter::LowShelf, 1, 120.0f, 0.707f, 3.0f, 48000.0f);
    EXPECT_FALSE(peak.isFirstOrder());
    EXPECT_FALSE(shelf.isFirstOrder());
    for (float f : {50.0f, 700.0f, 5000.0f}) {
        EXPECT_NEAR(peak.getFrequencyResponse(f, 48000.0f), 1.0f, 1e-5f);
        EXPECT_NEAR(shelf.getFrequencyResponse(f, 48000.0f), 1.0f, 1e-5f);
    }
    AdaptiveBiquad notch, expected;
    // The Q of 9 is replaced as well: the result has to equal a notch at Q 0.707.
    notch.configureFromOrder(BiquadFilter::Notch, 1, 60.0f, 9.0f, 0.0f, 48000.0f);
    expected.configure(BiquadFilter::Notch, 60.0f, 0.707f, 0.0f, 48000.0f);
    expectSameCoefficients(notch, expected);
    AdaptiveBiquad second;
    second.configureFromOrder(BiquadFilter::LowShelf, 2, 120.0f, 0.707f, 3.0f, 48000.0f);
    // 20 Hz is well below the 120 Hz corner but not quite on the shelf's plateau, so the gain of
    // about 1.413 is given some room.
    EXPECT_NEAR(second.getFrequencyResponse(20.0f, 48000.0f), std::pow(10.0f, 3.0f / 20.0f), 0.02f);
}

TEST(VantorBiquadFilter, CornersAboveNyquistAreHeldBelowItAndStayStable)
{
    // A 4.5 kHz shelf at an 8 kHz host rate, and the 20 kHz corner at 11025 Hz.
    struct Row {
        BiquadFilter::Type type;
        float f, rate;
    };
    // The corner is held at 0.49 of the rate: 4500 Hz at 8000 becomes 3920 Hz, and 20000 Hz at
    // 11025 becomes about 5402 Hz. The 20 kHz ceiling alone would not catch these, as it lies
    // above half of such rates.
    for (const Row r : {Row{BiquadFilter::HighShelf, 4500.0f, 8000.0f}, Row{BiquadFilter::LowPass, 20000.0f, 11025.0f},
                        Row{BiquadFilter::Peaking, 6000.0f, 8000.0f}}) {
        BiquadFilter asked, expected;
        asked.configure(r.type, r.f, 0.7f, 6.0f, r.rate);
        expected.configure(r.type, 0.49f * r.rate, 0.7f, 6.0f, r.rate);
        expectSameCoefficients(asked, expected);
        std::vector<float> impulse(20000, 0.0f);
        impulse[0] = 1.0f;
        const auto out = perSample(asked, impulse);
        // After 20000 samples the impulse response must have died away, which a pole on or outside
        // the unit circle would prevent.
        EXPECT_LT(std::fabs(out.back()), 1e-6f) << r.f << " Hz at " << r.rate;
    }
    // Below 0.49 of the rate nothing changes.
    BiquadFilter a, b;
    a.configure(BiquadFilter::HighShelf, 20000.0f, 0.7f, 6.0f, 44100.0f);
    b.configure(BiquadFilter::HighShelf, 20000.0f, 0.7f, 6.0f, 44100.0f);
    expectSameCoefficients(a, b);
}

} // namespace

namespace {

// Six sections, five filtering (two groups) around one pass-through at
// place; corner moves the designs so the two channels differ.
std::vector<AdaptiveBiquad> chainOfSix(float corner, int passAt)
{
    std::vector<AdaptiveBiquad> c(6);
    // Sections 0 and 3 are first-order high passes, 1 and 5 low passes, 2 and 4 peaks. The one at
    // passAt stays unconfigured and so passes its input. With corner 1900 the last section sits at
    // 1900 * 3.5 = 6650 Hz.
    for (int k = 0; k < 6; ++k) {
        auto& f = c[static_cast<size_t>(k)];
        if (k == passAt)
            continue;
        if (k % 3 == 0)
            f.configureFirstOrder(BiquadFilter::HighPass, corner * 0.1f, 96000.0f);
        else
            f.configure(k % 2 == 0 ? BiquadFilter::Peaking : BiquadFilter::LowPass, corner * (1.0f + 0.5f * k), 0.8f,
                        4.0f, 96000.0f);
    }
    return c;
}

// The pointers do not own the sections: the vector must outlive them and must not be resized
// meanwhile. Processing through them changes the histories in that vector.
std::vector<BiquadFilter*> pointers(std::vector<AdaptiveBiquad>& c)
{
    std::vector<BiquadFilter*> p;
    for (auto& f : c)
        p.push_back(&f);
    return p;
}

} // namespace

TEST(VantorBiquadFilter, ChainPairGivesEachChainItsOwnOutputAndHistory)
{
    // Alike chains run in lanes; chains that pass at different places run
    // one after the other. Either way each output and end state is exactly
    // that of processChain, over two blocks (the second reads the history).
    for (const int passAtB : {2, 4}) {
        // passAtB 2 gives both chains the same layout, 4 gives different ones, so both ways of
        // running a pair are covered.
        auto singleA = chainOfSix(700.0f, 2), singleB = chainOfSix(1900.0f, passAtB);
        auto pairA = singleA, pairB = singleB;
        // Taken only after the copies were made, so each set of pointers leads to its own
        // sections. Sharing sections between the single and pair runs would advance their
        // histories twice per block.
        const auto pa = pointers(pairA), pb = pointers(pairB), sa = pointers(singleA), sb = pointers(singleB);
        // The signals differ, as do the corners, so exchanging the two chains' samples or states
        // would be noticed.
        std::vector<float> a = guitar(256), b = guitar(256, 44100.0f);
        std::vector<float> expectA = a, expectB = b;
        for (int block = 0; block < 2; ++block) {
            float* ea = expectA.data() + block * 128;
            float* eb = expectB.data() + block * 128;
            BiquadFilter::processChain(sa, ea, 128);
            BiquadFilter::processChain(sb, eb, 128);
            BiquadFilter::processChainPair(pa, a.data() + block * 128, pb, b.data() + block * 128, 128);
        }
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i], expectA[i]) << "passAtB " << passAtB << " sample " << i;
            ASSERT_EQ(b[i], expectB[i]) << "passAtB " << passAtB << " sample " << i;
        }
    }
}
