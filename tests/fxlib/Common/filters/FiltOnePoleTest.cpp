/*
 * Checks a one-pole filter's low-pass, high-pass, DC blocker and smoother by their coefficients
 * and their output. One filter object holds the settings of these kinds side by side, and clear
 * resets them together. Designs take the rate as an argument, and the per-sample samplers must
 * reproduce the block calls, then hand their state back through keepState.
 */
#include "Common/filters/FiltOnePole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The rate the designs here are made and compared at.
constexpr float kRate = 44100.0f;

class FiltOnePoleTest : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    // Undoes the 96 kHz one test sets, since the library rate is shared by the tests of a process.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(FiltOnePoleTest, ClearRestoresTheInitialValues)
{
    FiltOnePole f;
    f.setLPF(3000.0f, kRate);
    f.setHPF(20.0f, kRate);
    f.DCBlockSetFc(10.0f, kRate);
    f.setGain(2.0f);
    f.clear();
    EXPECT_EQ(f.cutoff, 100.0f);
    EXPECT_EQ(f.b0, 1.0f);
    EXPECT_EQ(f.a1, 0.0f);
    EXPECT_EQ(f.hpCoeff, 0.0f);
    EXPECT_EQ(f.dcPole, 0.0f);
    EXPECT_EQ(f.gain, 1.0f);
}

TEST_F(FiltOnePoleTest, LowPassHasUnityGainAtDcAndTheStatedPole)
{
    FiltOnePole f;
    f.setLPF(1000.0f, kRate);
    // p = e^-0.1425 = 0.867, so b0 = 0.133 and the gain at DC, b0 / (1 + a1), is 1. The comparison
    // is exact, so the order of the float operations matters here.
    const float p = std::exp(LibCommon::pi * -2.0f * 1000.0f / 44100.0f);
    EXPECT_EQ(f.b0, 1.0f - p);
    EXPECT_EQ(f.a1, -p);
    std::vector<float> ones(20000, 1.0f);
    f.LPF_Process(ones.data(), ones.data(), 20000);
    EXPECT_NEAR(ones.back(), 1.0f, 1e-5f);
}

TEST_F(FiltOnePoleTest, SampleRateRecomputesTheLowPassAtTheRateGivenNotTheLibraryRate)
{
    FiltOnePole f, reference;
    f.setLPF(500.0f, 44100.0f);
    reference.setLPF(500.0f, 48000.0f);
    // A different library rate shows whether setSampleRate redesigns from its argument and the
    // stored 500 Hz.
    LibCommon::sampleRate = 96000.0f;
    f.setSampleRate(48000.0f);
    EXPECT_EQ(f.b0, reference.b0);
    EXPECT_EQ(f.a1, reference.a1);
}

TEST_F(FiltOnePoleTest, HighPassAndDcBlockerRemoveDc)
{
    FiltOnePole hp, dc;
    hp.setHPF(30.0f, kRate);
    dc.DCBlockSetFc(10.0f, kRate);
    std::vector<float> a(44100, 0.5f), b(44100, 0.5f);
    hp.HPF_Process(a.data(), a.data(), 44100);
    dc.DCBlockProcess(b.data(), b.data(), 44100);
    EXPECT_NEAR(a.back(), 0.0f, 1e-4f);
    EXPECT_NEAR(b.back(), 0.0f, 1e-4f);
    // The history starts at zero, so the first sample passes whole.
    EXPECT_EQ(b.front(), 0.5f);
    EXPECT_EQ(b[1], dc.dcPole * 0.5f); // x - x[n-1] + pole y[n-1]
}

TEST_F(FiltOnePoleTest, SmootherMovesAFractionPerCall)
{
    FiltOnePole s;
    s.setSmoothCoeff(0.25f);
    s.setSmoothState(1.0f);
    // 1 + 0.25 (3 - 1) = 1.5, then 1.5 + 0.25 (3 - 1.5) = 1.875.
    EXPECT_EQ(s.processSmooth(3.0f), 1.5f);
    EXPECT_EQ(s.processSmooth(3.0f), 1.875f);
}

TEST_F(FiltOnePoleTest, SamplerStepsEqualTheBlockFiltersBitForBit)
{
    FiltOnePole lp, hp, lpStepped, hpStepped;
    for (FiltOnePole* f : {&lp, &lpStepped})
        f->setLPF(2000.0f, kRate);
    for (FiltOnePole* f : {&hp, &hpStepped})
        f->setHPF(80.0f, kRate);
    std::vector<float> x(200), a(200), b(200);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.21f * static_cast<float>(i)) + 0.3f;
    lp.LPF_Process(x.data(), a.data(), 200);
    hp.HPF_Process(x.data(), b.data(), 200);
    auto l = lpStepped.lowPassSampler();
    auto h = hpStepped.highPassSampler();
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(l.step(x[i]), a[i]) << i;
        ASSERT_EQ(h.step(x[i]), b[i]) << i;
    }
    lpStepped.keepState(l);
    hpStepped.keepState(h);
    EXPECT_EQ(lpStepped.y1, lp.y1);
    EXPECT_EQ(hpStepped.x1, hp.x1);
    EXPECT_EQ(hpStepped.y1, hp.y1);
}
