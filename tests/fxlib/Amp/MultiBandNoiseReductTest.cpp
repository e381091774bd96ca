#include "Amp/MultiBandNoiseReduct.h"

#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using P = MultiBandNoiseReduct::Param;
constexpr float kRate = 48000.0f;

using testsig::rmsDb;

std::vector<float> run(MultiBandNoiseReduct& fx, std::vector<float> in)
{
    return testsig::runMono(fx, std::move(in));
}

std::vector<float> guitar(int n)
{
    return testsig::guitar(n, kRate);
}

std::vector<float> sine(float hz, float amplitude, int n)
{
    return testsig::sine(hz, amplitude, n, kRate);
}

std::unique_ptr<MultiBandNoiseReduct> makeNoiseReduction()
{
    return testsig::makeActive<MultiBandNoiseReduct>(kRate);
}

class NoiseReductionTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(NoiseReductionTest, RatioOneGivesBackTheInputExactly)
{
    struct Row {
        float lowV, highV, thresholdV, kneeV;
    };
    const Row rows[] = {
        {0.0f, 1.0f, 0.0f, 0.2f},
        {0.5f, 0.2f, 1.0f, 0.0f},
        {1.0f, 0.0f, 0.5f, 1.0f}, // low crossover 1000 Hz above the high one at 1100 Hz
        {1.0f, 0.0f, 0.8f, 0.5f},
    };
    const auto in = guitar(9600);
    for (const Row& row : rows) {
        auto fx = makeNoiseReduction();
        fx->setParameter(P::kLowCrossover, row.lowV);
        fx->setParameter(P::kHighCrossover, row.highV);
        fx->setParameter(P::kThreshold, row.thresholdV);
        fx->setParameter(P::kKneeWidth, row.kneeV);
        fx->setParameter(P::kRatio, 0.0f);
        EXPECT_EQ(run(*fx, in), in) << "low " << row.lowV << " high " << row.highV;
    }
}

double lossDb(float levelDb, float ratioV)
{
    // Threshold -20 dB, hard knee; a 400 Hz tone in the middle band.
    auto fx = makeNoiseReduction();
    fx->setParameter(P::kThreshold, 40.0f / 60.0f);
    fx->setParameter(P::kKneeWidth, 0.0f);
    fx->setParameter(P::kRatio, ratioV);
    const auto in = sine(400.0f, std::pow(10.0f, levelDb / 20.0f), 9600);
    return rmsDb(in, 4800) - rmsDb(run(*fx, in), 4800);
}

TEST_F(NoiseReductionTest, MiddleBandBelowTheThresholdLosesRatioMinusOneDbPerDb)
{
    // The envelope rides under the tone's peak, so the loss itself carries an
    // offset; its growth per dB of level does not.
    struct Row {
        float ratioV;
        double slope;
    };
    for (const Row& row : {Row {1.0f / 19.0f, 1.0}, Row {0.5f / 19.0f, 0.5}}) {
        const double growth = lossDb(-30.0f, row.ratioV) - lossDb(-25.0f, row.ratioV);
        EXPECT_NEAR(growth, 5.0 * row.slope, 0.2) << "ratio " << 19.0f * row.ratioV + 1.0f;
    }
    // Above the threshold nothing changes.
    EXPECT_EQ(lossDb(-15.0f, 1.0f), 0.0);
    // Ratio 20 empties the middle band: what is left is the -23 dB of the
    // tone that the second-order splits leave in the outer bands.
    EXPECT_NEAR(lossDb(-30.0f, 1.0f), 23.0, 1.5);
}

TEST_F(NoiseReductionTest, HardKneeLeavesALoudSignalUntouchedOnceTheEnvelopeHasCaughtUp)
{
    auto fx = makeNoiseReduction();
    fx->setParameter(P::kThreshold, 40.0f / 60.0f);
    fx->setParameter(P::kKneeWidth, 0.0f);
    fx->setParameter(P::kRatio, 1.0f);
    const auto in = sine(1000.0f, 0.5f, 4800);
    auto out = run(*fx, in);
    // The envelope starts from 0, so the first milliseconds are held down.
    EXPECT_LT(std::fabs(out[10]), std::fabs(in[10]) * 0.5f);
    for (size_t i = 960; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i]) << "sample " << i;

    // Any expander setting restarts the envelope from 0.
    fx->setParameter(P::kRatio, 1.0f);
    const auto again = sine(1000.0f, 0.5f, 4800);
    out = run(*fx, again);
    EXPECT_LT(std::fabs(out[10]), std::fabs(again[10]) * 0.5f);
    EXPECT_EQ(out.back(), again.back());
}

TEST_F(NoiseReductionTest, ResetEmptiesTheSplitFiltersSoSilenceStaysSilent)
{
    auto fx = makeNoiseReduction();
    fx->setParameter(P::kRatio, 1.0f);
    run(*fx, guitar(4800));
    fx->reset();
    for (float v : run(*fx, std::vector<float>(1280, 0.0f)))
        ASSERT_EQ(v, 0.0f);
}

TEST_F(NoiseReductionTest, TextsOfTheDefaults)
{
    MultiBandNoiseReduct fx;
    const std::wstring stored[]
        = {L"Low 50.00 Hz", L"High 8000.00 Hz", L"Thres -60.00 dB", L"KneeWidth 10.00 dB", L"Ratio 1.50"};
    for (int i = 0; i < P::kNumParams; ++i)
        EXPECT_EQ(fx.getParameterText(i), stored[i]) << "index " << i;
    EXPECT_EQ(fx.getParameterText(P::kThreshold, 0.25f), L"2.5");
    EXPECT_EQ(fx.getParameterText(7), L"0.0");
}

} // namespace

// A knob the host sets to NaN stores the bottom of its range instead of
// carrying NaN into the expander's law.
TEST_F(NoiseReductionTest, NaNStoresTheBottomOfTheRangeAndTheOutputStaysFinite)
{
    const std::vector<float> in = testsig::guitar(4800, kRate);
    for (int i = 0; i < MultiBandNoiseReduct::kNumParams; ++i) {
        auto fx = makeNoiseReduction();
        fx->setParameter(i, std::nanf(""));
        EXPECT_EQ(fx->getParameter(i), 0.0f) << "index " << i;
        for (float v : run(*fx, in))
            ASSERT_TRUE(std::isfinite(v)) << "index " << i;
    }
}
