/*
 * Checks a biquad filter through its gain curve, its pole positions and its sample output. Designs
 * are read back from the coefficients by magnitude and stable, so no audio is needed for them. The
 * processing tests play one filter against another of the same design: the scalar path keeps its
 * state in s1 and s2, the vector path in vectorHistory, and the design frequency decides which of
 * them vDSP_process takes. State must carry over from block to block, so blocks are run in order
 * on one filter.
 */
#include "Common/filters/FiltBiquad.h"
#include "platform/vdsp/Vdsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace {

// The rate the designs here are made and compared at.
constexpr float kRate = 44100.0f;

// Evaluates (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2) on the unit circle. The leading 1
// means the coefficients are already divided by a0, and a1 and a2 carry the sign they have in the
// denominator. 0 Hz gives z = 1, half the rate gives z = -1.
double magnitude(const FiltBiquad& f, double hz, double rate)
{
    const double w = 2.0 * M_PI * hz / rate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

// Takes strict bounds, so a pole on the circle fails: a1 = -2, a2 = 1 is rejected, while a1 =
// -1.9, a2 = 0.95 passes as 1.9 < 1.95.
bool stable(const FiltBiquad& f)
{
    // Both poles inside the unit circle (the stability triangle).
    return std::fabs(f.a2) < 1.0f && std::fabs(f.a1) < 1.0f + f.a2;
}

class FiltBiquadTest : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(FiltBiquadTest, CookbookDesignsHaveTheirAnalyticGains)
{
    FiltBiquad f;
    f.setLP(0.0f, 1000.0f, 0.7071f, kRate);
    EXPECT_NEAR(magnitude(f, 0.0, 44100.0), 1.0, 1e-5);
    EXPECT_NEAR(magnitude(f, 1000.0, 44100.0), std::sqrt(0.5), 1e-3);
    // The low-pass turns 6 dB into 10^(6/40) = 1.4125, whereas the peak below reaches 10^(6/20) =
    // 1.995 for the same 6 dB.
    f.setLP(6.0f, 1000.0f, 0.7071f, kRate);
    EXPECT_NEAR(magnitude(f, 0.0, 44100.0), 1.4125, 1e-4);
    f.setHP(0.0f, 200.0f, 0.7071f, kRate);
    EXPECT_NEAR(magnitude(f, 22050.0, 44100.0), 1.0, 1e-5);
    f.setBP(0.0f, 800.0f, 2.0f, kRate);
    EXPECT_NEAR(magnitude(f, 800.0, 44100.0), 1.0, 1e-5);
    f.setPK(6.0f, 2000.0f, 1.5f, kRate);
    EXPECT_NEAR(magnitude(f, 2000.0, 44100.0), std::pow(10.0, 6.0 / 20.0), 1e-4);
    EXPECT_NEAR(magnitude(f, 20.0, 44100.0), 1.0, 1e-3);
    f.setLS(-9.0f, 300.0f, 4.0f, kRate);
    EXPECT_NEAR(magnitude(f, 0.0, 44100.0), std::pow(10.0, -9.0 / 20.0), 1e-4);
    EXPECT_NEAR(magnitude(f, 22050.0, 44100.0), 1.0, 1e-4);
    f.setHS(4.0f, 3000.0f, 4.0f, kRate);
    EXPECT_NEAR(magnitude(f, 22050.0, 44100.0), std::pow(10.0, 4.0 / 20.0), 1e-4);
    EXPECT_NEAR(magnitude(f, 0.0, 44100.0), 1.0, 1e-4);
}

TEST_F(FiltBiquadTest, FirstOrderShelfRunsBetweenItsTwoGains)
{
    FiltBiquad f;
    f.setSH(2.0f, 0.5f, 1000.0f, kRate);
    EXPECT_NEAR(magnitude(f, 0.0, 44100.0), 2.0, 1e-4);
    EXPECT_NEAR(magnitude(f, 22050.0, 44100.0), 0.5, 1e-4);
    // Gains of 2 and 0.5 at the ends with 1 at 500 Hz put a first-order pole near 250 Hz and the
    // zero near the 1000 Hz given.
    EXPECT_NEAR(magnitude(f, 500.0, 44100.0), 1.0, 1e-2);
    EXPECT_EQ(f.frequency, 60.0f);
    f.setSH(1.5f, 1.5f, 3000.0f, kRate);
    for (double hz : {0.0, 1000.0, 3000.0, 15000.0})
        EXPECT_NEAR(magnitude(f, hz, 44100.0), 1.5, 1e-5) << hz;
}

TEST_F(FiltBiquadTest, GlidingPeakMovesOnePercentPerCall)
{
    FiltBiquad f, reference;
    f.setFixPK(1000.0f, 1.0f, kRate);
    f.setFixPKGain(10.0f);
    EXPECT_FLOAT_EQ(f.fixPkGain, 0.1f);
    reference.setPK(0.1f, 1000.0f, 1.0f, kRate);
    EXPECT_NEAR(f.b0, reference.b0, 1e-6f);
    // Closing a hundredth of the gap per call leaves 0.99^2000, about 2e-9 of it, so the peak has
    // arrived at 10 dB, a gain of 3.162.
    for (int i = 0; i < 2000; ++i)
        f.setFixPKGain(10.0f);
    EXPECT_NEAR(magnitude(f, 1000.0, 44100.0), std::pow(10.0, 0.5), 1e-3);
}

TEST_F(FiltBiquadTest, VectorPathMatchesTheScalarPathAndKeepsItsOwnHistory)
{
    FiltBiquad scalar, vector;
    scalar.setPK(9.0f, 700.0f, 0.8f, kRate);
    vector.setPK(9.0f, 700.0f, 0.8f, kRate);
    std::vector<float> in(300), a(300), b(300);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.05f * static_cast<float>(i)) + (i % 7 == 0 ? 0.5f : 0.0f);
    scalar.process(in.data(), a.data(), 300);
    vector.vDSP_process(in.data(), b.data(), 100);
    // An empty block between the two must leave the history as it is, or the next 200 samples
    // would start from wrong values.
    vector.vDSP_process(in.data() + 100, b.data() + 100, 0);
    vector.vDSP_process(in.data() + 100, b.data() + 100, 200);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
    EXPECT_EQ(vector.s1, 0.0f); // the scalar state was not touched

    // clearBuffer leaves the vector history alone: entry 1 is still the last input and entry 3 the
    // last output.
    vector.clearBuffer();
    EXPECT_NE(vector.vectorHistory[3], 0.0f);
    EXPECT_EQ(vector.vectorHistory[1], in[299]);
}

TEST_F(FiltBiquadTest, VectorPathIsTheDirectFormOneRecurrenceOverTheCarriedHistory)
{
    // The straightforward computation: the history and the block copied
    // into one array each, through deq22, the history taken from the ends.
    // Blocks of 0, 1 and 2 samples carry history that is partly the previous
    // block's; in place and apart give the same.
    const unsigned sizes[] = {1, 2, 0, 1, 37, 128, 2, 5, 1, 64};
    std::vector<float> x;
    for (int i = 0; i < 241; ++i)
        x.push_back(std::sin(0.21f * static_cast<float>(i)) + (i % 11 == 0 ? 0.7f : 0.0f));
    for (const bool inPlace : {false, true}) {
        FiltBiquad f;
        f.setHS(-5.0f, 3000.0f, 2.0f, kRate);
        float coeffs[5], history[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        std::copy(f.vectorCoeffs, f.vectorCoeffs + 5, coeffs);
        size_t at = 0;
        for (const unsigned n : sizes) {
            std::vector<float> a{history[0], history[1]}, c{history[2], history[3]};
            a.insert(a.end(), x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + n));
            // Entries 0 and 1 stay the two old outputs; deq22 reads them and writes its n results
            // from index 2 on.
            c.resize(n + 2);
            vdsp::deq22(a.data(), 1, coeffs, c.data(), 1, n);
            // With n = 1 the last two entries are one old value and one new one; with n = 0 both
            // are the old ones.
            std::copy(a.end() - 2, a.end(), history);
            std::copy(c.end() - 2, c.end(), history + 2);

            std::vector<float> in(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + n)), out(n);
            f.vDSP_process(in.data(), inPlace ? in.data() : out.data(), n);
            const std::vector<float>& y = inPlace ? in : out;
            for (unsigned i = 0; i < n; ++i)
                ASSERT_EQ(y[i], c[i + 2]) << "block at " << at << ", sample " << i;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(f.vectorHistory[k], history[k]) << "block at " << at;
            at += n;
        }
    }
}

TEST_F(FiltBiquadTest, LowDesignFrequencySwitchesTheVectorCallToTheScalarPath)
{
    FiltBiquad f;
    f.setLP(0.0f, 30.0f, 0.7f, kRate);
    std::vector<float> in(64, 1.0f), out(64);
    f.vDSP_process(in.data(), out.data(), 64);
    EXPECT_NE(f.s1, 0.0f);
    // The vector path would have left the last input, 1.0, here.
    EXPECT_EQ(f.vectorHistory[1], 0.0f);
}

TEST_F(FiltBiquadTest, ClearRestoresThePassThroughFilter)
{
    FiltBiquad f;
    f.setHS(6.0f, 5000.0f, 4.0f, kRate);
    f.tick(1.0f);
    f.clear();
    EXPECT_EQ(f.b0, 1.0f);
    EXPECT_EQ(f.a1, 0.0f);
    EXPECT_EQ(f.s1, 0.0f);
    EXPECT_EQ(f.frequency, 60.0f);
    EXPECT_EQ(f.vectorCoeffs[0], 1.0f);
    EXPECT_EQ(f.tick(0.25f), 0.25f);
}

TEST_F(FiltBiquadTest, DesignsAboveNyquistStayStableAtLowRates)
{
    for (float rate : {22050.0f, 32000.0f}) {
        FiltBiquad f;
        // 11025 Hz is exactly half of 22050, and 20000 Hz lies above half of both rates. There the
        // sine in the cookbook formulas is zero or negative, which would push the poles onto or
        // out of the circle.
        for (float hz : {11025.0f, 15000.0f, 20000.0f}) {
            f.setLP(0.0f, hz, 0.7071f, rate);
            EXPECT_TRUE(stable(f)) << rate << " " << hz;
            f.setPK(6.0f, hz, 0.7f, rate);
            EXPECT_TRUE(stable(f)) << rate << " " << hz;
            f.setHS(6.0f, hz, 4.0f, rate);
            EXPECT_TRUE(stable(f)) << rate << " " << hz;
        }
    }
    // At 44.1 kHz the designs are untouched.
    FiltBiquad clamped, exact;
    clamped.setLP(0.0f, 20000.0f, 0.7071f, kRate);
    EXPECT_NEAR(magnitude(clamped, 20000.0, 44100.0), std::sqrt(0.5), 1e-3);
}

TEST_F(FiltBiquadTest, DesignsFarBelowTheRateKeepTheirPolesInsideAfterRounding)
{
    // Rounded to floats, these designs put a pole on or past z = 1 (the
    // filter then grows without bound); they are pulled back inside.
    struct Row {
        float rate;
        int kind; // 0 high-pass, 1 peak
        float gainDb, hz, q;
    };
    // For the first row w = 2 pi 20 / 768000 = 1.64e-4, and 1 + a1 + a2 is about w^2 = 2.7e-8,
    // less than the float step of 1.2e-7 just below 2, where the size of a1 lies.
    for (const Row r : {Row{768000.0f, 0, 0.0f, 20.0f, 0.7f}, Row{700000.0f, 1, 1.7f, 26.0f, 0.44f}}) {
        FiltBiquad f;
        if (r.kind == 0)
            f.setHP(r.gainDb, r.hz, r.q, r.rate);
        else
            f.setPK(r.gainDb, r.hz, r.q, r.rate);
        // Doubles, since 1 + a2 in float could round away the tiny margin being tested.
        const double a1 = f.a1, a2 = f.a2;
        EXPECT_TRUE(a2 < 1.0 && std::fabs(a1) < 1.0 + a2) << r.hz << " Hz at " << r.rate;
        std::vector<float> x(400000, 0.01f), y(x.size());
        x[0] = 1.0f;
        f.vDSP_process(x.data(), y.data(), static_cast<unsigned>(x.size()));
        EXPECT_LT(std::fabs(y.back()), 1.0f) << r.hz << " Hz at " << r.rate;
    }
    // Coefficients already stable are left bit for bit.
    for (auto [a1, a2] : {std::pair{-1.99824727f, 0.998248041f}, std::pair{0.5f, -0.25f}, std::pair{-1.9f, 0.95f}}) {
        // keepPolesInside changes its arguments in place, so copies go in.
        float b1 = a1, b2 = a2;
        keepPolesInside(b1, b2);
        EXPECT_EQ(b1, a1);
        EXPECT_EQ(b2, a2);
    }
}

TEST_F(FiltBiquadTest, SamplerStepsEqualTheBlockPathsBitForBit)
{
    // Both paths: 1000 Hz runs the vector path, 20 Hz the scalar one.
    for (float hz : {1000.0f, 20.0f}) {
        FiltBiquad block, stepped;
        for (FiltBiquad* f : {&block, &stepped})
            f->setPK(6.0f, hz, 0.7f, kRate);
        std::vector<float> x(300), y(300);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(0.37f * static_cast<float>(i)) + (i % 17 == 0 ? 0.5f : 0.0f);
        block.vDSP_process(x.data(), y.data(), 150);
        block.vDSP_process(x.data() + 150, y.data() + 150, 150);
        for (size_t half = 0; half < 2; ++half) {
            // The second sampler starts from what keepState wrote back, so a state lost at the
            // handover shows from sample 150.
            FiltBiquad::Sampler s = stepped.sampler();
            for (size_t i = half * 150; i < half * 150 + 150; ++i)
                ASSERT_EQ(s.step(x[i]), y[i]) << hz << " at " << i;
            stepped.keepState(s);
        }
    }
}

} // namespace
