#include "Amp/PowerampTubeStages.h"

#include "Common/DspMath.h"
#include "Common/LibCommon.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kRate = 48000.0f;

class PowerampTubeStagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = LibCommon::sampleRate;
        LibCommon::sampleRate = kRate;
    }
    void TearDown() override { LibCommon::sampleRate = saved_; }

    // A stage at the test rate, set up as the power amp uses it.
    static std::unique_ptr<PowerampTubeStages> make()
    {
        auto s = std::make_unique<PowerampTubeStages>();
        s->setSampleRate(kRate);
        s->setDynamicDetectorBoostRange(0.5f);
        return s;
    }

    static std::vector<float> guitar(int n, float gain = 1.0f)
    {
        std::vector<float> x(static_cast<size_t>(n));
        GuitarSignal(kRate).fill(x.data(), n);
        for (float& v : x)
            v *= gain;
        return x;
    }

    // Runs x through the stage in blocks of the given length.
    static std::vector<float> run(PowerampTubeStages& s, std::vector<float> x, int block = 128)
    {
        for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block)) {
            const int n = std::min(block, static_cast<int>(x.size() - at));
            s.process(x.data() + at, x.data() + at, n);
        }
        return x;
    }

    platform::ScopedFlushToZero ftz_;

private:
    float saved_ = 44100.0f;
};

TEST_F(PowerampTubeStagesTest, MixZeroAddsNothingOfTheInverter)
{
    const auto plain = make();
    const auto driven = make();
    driven->setPhaseInverterGain(20.0f);
    driven->setPhaseInverterPara(0.55f, 0.2f, -2.0f, -0.5f);
    const auto x = guitar(4800);
    EXPECT_EQ(run(*plain, x), run(*driven, x));
    const auto mixed = make();
    mixed->setPhaseInverterGain(20.0f);
    mixed->setPhaseInverterMix(0.5f);
    EXPECT_NE(run(*plain, x), run(*mixed, x));
}

TEST_F(PowerampTubeStagesTest, StageTypeOutsideTheCurvesIsLinear)
{
    // Without a tube curve the chain is filters only: twice the input gives
    // exactly twice the output, however hot the drive.
    const auto once = make();
    const auto twice = make();
    for (auto* s : {once.get(), twice.get()}) {
        s->setPowerampTubeStageType(2);
        s->setPreGain(30.0f);
    }
    const auto a = run(*once, guitar(4800));
    const auto b = run(*twice, guitar(4800, 2.0f));
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(b[i], 2.0f * a[i], 1e-5f) << i;

    // The push-pull curve saturates: its output stays bounded.
    const auto pushPull = make();
    pushPull->setPreGain(30.0f);
    float peak = 0.0f;
    for (float v : run(*pushPull, guitar(4800, 2.0f)))
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 2.0f);
}

TEST_F(PowerampTubeStagesTest, BlockLengthDoesNotChangeTheOutput)
{
    const auto whole = make();
    const auto pieces = make();
    for (auto* s : {whole.get(), pieces.get()}) {
        s->setPreGainConst(dbToGain(14.5f));
        s->setPostGainConst(dbToGain(-14.5f));
        s->setDynamicBiasGain(-0.8f);
        s->setPhaseInverterMix(0.3f);
        s->setPostEQ4(0, 0.0f, 45.0f, 0.7f, kHighPass, true);
        s->setPostLPF(6000.0f, true);
    }
    const auto x = guitar(4800);
    const auto a = run(*whole, x, 512);
    std::vector<float> b = x;
    int at = 0;
    for (int k = 0; at < static_cast<int>(b.size()); ++k) {
        const int lengths[] = {64, 1, 512, 100, 37, 4096};
        const int n = std::min(lengths[k % 6], static_cast<int>(b.size()) - at);
        pieces->process(b.data() + at, b.data() + at, n);
        at += n;
    }
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-5f) << i;
}

TEST_F(PowerampTubeStagesTest, InverterSettingsAreHeldToTheirRanges)
{
    const auto s = make();
    struct Case {
        float asked, held;
    };
    for (const Case c : {Case{50.0f, 100.0f}, Case{30000.0f, 20000.0f}, Case{4000.0f, 4000.0f}}) {
        s->setPhaseInverterLP(c.asked);
        EXPECT_EQ(s->getPhaseInverterLP(), c.held);
    }
    for (const Case c : {Case{1.5f, 1.0f}, Case{-0.2f, 0.0f}, Case{0.3f, 0.3f}}) {
        s->setPhaseInverterMix(c.asked);
        EXPECT_EQ(s->getPhaseInverterMix(), c.held);
    }
}

TEST_F(PowerampTubeStagesTest, UnknownEqKindSwitchesTheBandOnAsItWas)
{
    const auto boosted = make();
    const auto kept = make();
    const auto flat = make();
    const auto switched = make();
    boosted->setPostEQ4(1, 12.0f, 1000.0f, 1.0f, kPeaking, true);
    kept->setPostEQ4(1, 12.0f, 1000.0f, 1.0f, kPeaking, true);
    kept->setPostEQ4(1, -5.0f, 300.0f, 2.0f, 7, true);
    switched->setPostEQ4(2, -5.0f, 300.0f, 2.0f, 7, true);
    const auto x = guitar(4800, 0.1f);
    EXPECT_EQ(run(*boosted, x), run(*kept, x));
    EXPECT_EQ(run(*flat, x), run(*switched, x));
}

TEST_F(PowerampTubeStagesTest, DetectorCompensatesOnlyWhatItCompresses)
{
    const int n = 4800;
    std::vector<float> ones(static_cast<size_t>(n), 1.0f);
    std::vector<float> out(ones.size());

    const auto off = make();
    off->dynamic_compensate_prcoess(ones.data(), out.data(), n);
    EXPECT_EQ(out, ones) << "nothing estimated: no compensation";

    const auto s = make();
    s->setDynamicDetectorOnOff(true);
    std::vector<float> silence(ones.size(), 0.0f);
    s->process(silence.data(), silence.data(), n);
    s->dynamic_compensate_prcoess(ones.data(), out.data(), n);
    for (float c : out)
        ASSERT_EQ(c, 1.0f);

    // A loud steady input with a high detector gain compensates by nearly the
    // whole range, 1 + 4 * 0.5.
    s->setDynamicDetectorGaindB(60.0f);
    std::vector<float> loud(ones.size(), 0.9f);
    s->DynamicDetector_estimate(loud.data(), n);
    s->dynamic_compensate_prcoess(ones.data(), out.data(), n);
    EXPECT_NEAR(out.back(), 3.0f, 0.01f);
    EXPECT_LT(out.back(), 3.0f);

    // Below the knee nothing is compressed: threshold 0.05 (-26 dB), knee 5.
    const auto fresh = make();
    fresh->setDynamicDetectorGaindB(60.0f);
    std::vector<float> quiet(ones.size(), dbToGain(-30.0f));
    fresh->DynamicDetector_estimate(quiet.data(), n);
    fresh->dynamic_compensate_prcoess(ones.data(), out.data(), n);
    EXPECT_EQ(out.back(), 1.0f);
}

TEST_F(PowerampTubeStagesTest, FactorChangeRedesignsForTheNewRate)
{
    const auto s = make();
    EXPECT_EQ(s->getDynamicBiasAttack(), onePoleCoefficient(0.001f, 4.0f * kRate));
    s->setUpSampleFactor(2);
    EXPECT_EQ(s->getDynamicBiasAttack(), 1.0f - std::exp(-1.0f / (2.0f * kRate * 0.001f)));
    std::vector<float> x = run(*s, guitar(4800));
    for (float v : x)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(PowerampTubeStagesTest, FiltersAboveNyquistStayStable)
{
    // 120 kHz / 4 lies above the 24 kHz Nyquist of the host rate: the design
    // is held just below it instead of turning unstable.
    const auto s = make();
    s->setPostEQ4(0, 12.0f, 120000.0f, 0.7f, kHighShelf, true);
    s->setPostEQ4(1, 6.0f, 200000.0f, 4.0f, kPeaking, true);
    float peak = 0.0f;
    for (float v : run(*s, guitar(9600)))
        peak = std::max(peak, std::fabs(v));
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_LT(peak, 8.0f);
}

} // namespace

namespace {

// The oversampled section runs its recursions chunk by chunk in a pipeline
// that fills and drains at every block's ends; short, odd and long blocks
// must all give the same samples, for each tube curve, with and without the
// inverter mix and with any number of EQ bands (within the rounding of the
// anti-alias FIRs, whose vector sums depend on the block length).
TEST_F(PowerampTubeStagesTest, PipelinedSectionIsIndependentOfTheBlockLength)
{
    struct Setting {
        int tube;
        float mix;
        int bands;
    };
    const Setting settings[] = {{0, 0.0f, 0}, {0, 0.4f, 1}, {1, 0.0f, 2}, {1, 0.7f, 4}, {2, 0.3f, 3}};
    const auto x = guitar(1500, 2.0f);
    for (const Setting& set : settings) {
        std::vector<std::vector<float>> outputs;
        for (int block : {1, 37, 128, 1500}) {
            const auto s = make();
            s->setPowerampTubeStageType(set.tube);
            s->setPreGainConst(dbToGain(14.5f));
            s->setDynamicBiasGain(-0.8f);
            s->setDynamicBiasAttack(0.01f);
            s->setPhaseInverterMix(set.mix);
            s->setPostLPF(7000.0f, true);
            s->setPostHPF(60.0f, true);
            for (int b = 0; b < set.bands; ++b)
                s->setPostEQ4(b, 3.0f, 200.0f * static_cast<float>(b + 1), 0.7f, kPeaking, true);
            outputs.push_back(run(*s, x, block));
        }
        for (size_t k = 1; k < outputs.size(); ++k)
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR(outputs[k][i], outputs[0][i], 1e-5f)
                    << "tube " << set.tube << " mix " << set.mix << " bands " << set.bands << " run " << k << " at "
                    << i;
    }
}

} // namespace
