#include "Amp/PreampTubeStages.h"
#include "Common/DspMath.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/LibCommon.h"
#include "Common/shapers/NonLinearRational.h"
#include "Common/resamplers/AudioUpDn.h"
#include "Common/filters/FiltAliasing.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The rate the designs here are made and compared at.
constexpr float kRate = 44100.0f;

constexpr int kBlock = 256;
constexpr int kFactor = 4;

std::vector<float> guitar(int n, float gain = 1.0f)
{
    GuitarSignal signal(44100.0f, 5);
    std::vector<float> x(static_cast<size_t>(n));
    signal.fill(x.data(), n);
    for (float& v : x)
        v *= gain;
    return x;
}

class PreampTubeStagesTest : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    platform::ScopedFlushToZero ftz_;
};

// The chain rebuilt from its blocks for the entry points that run the 22 kHz
// low-pass and the per-stage FIR after every stage: the oracle for the frame.
class ReferenceChain {
public:
    // shape(s, work, envelope, m) runs stage s's waveshaper in place.
    using Shape = std::function<void(int, float*, float*, int)>;

    // direct: sample repetition and full-rate FIRs as the plain steps, rather
    // than the fused up- and down-sampling FIRs the chain runs.
    explicit ReferenceChain(int stages, bool direct = false)
        : stages_(stages), direct_(direct)
    {
        LibCommon::sampleRate = 44100.0f;
        for (FiltAliasing* f : {&up_, &down_})
            f->setUpSampleFactor(kFactor);
        for (FiltAliasing& f : perStage_)
            f.setUpSampleFactor(kFactor);
        preDC_.setHPF(10.0f, kRate);
        postDC_.setHPF(10.0f, kRate);
        for (FiltBiquad& f : lp22k_)
            f.setLP(0.0f, 22000.0f / kFactor, 0.7f, kRate);
        tiltHigh_.setLP(0.0f, 2000.0f / kFactor, 0.7f, kRate);
        tiltLow_.setLP(0.0f, 250.0f / kFactor, 0.7f, kRate);
    }

    std::vector<float> run(const std::vector<float>& in, const Shape& shape, bool tilt)
    {
        const int n = static_cast<int>(in.size()), m = n * kFactor;
        std::vector<float> x(in.size()), w(static_cast<size_t>(m));
        std::vector<std::vector<float>> env(4, std::vector<float>(static_cast<size_t>(m), 0.0f));
        preDC_.HPF_Process(const_cast<float*>(in.data()), x.data(), static_cast<unsigned>(n));
        if (direct_) {
            AudioUpDn().upSample(x.data(), w.data(), kFactor, static_cast<unsigned>(n));
            up_.vDSP_firProcess(w.data(), w.data(), static_cast<unsigned>(m));
        } else {
            up_.upSampleProcess(x.data(), w.data(), static_cast<unsigned>(n));
        }
        for (int s = 0; s < stages_; ++s) {
            shape(s, w.data(), env[static_cast<size_t>(s)].data(), m);
            if (tilt && s == 2)
                applyTilt(w, env, m);
            lp22k_[static_cast<size_t>(s)].vDSP_process(w.data(), w.data(), static_cast<unsigned>(m));
            perStage_[static_cast<size_t>(s)].vDSP_firProcess(w.data(), w.data(), static_cast<unsigned>(m));
        }
        if (direct_) {
            down_.vDSP_firProcess(w.data(), w.data(), static_cast<unsigned>(m));
            AudioUpDn().dnSample(w.data(), x.data(), kFactor, static_cast<unsigned>(n));
        } else {
            down_.dnSampleProcess(w.data(), x.data(), static_cast<unsigned>(n));
        }
        postDC_.HPF_Process(x.data(), x.data(), static_cast<unsigned>(n));
        return x;
    }

    // The staged entry points: stage(s, work, m) does a stage's whole body.
    std::vector<float> runStaged(const std::vector<float>& in, const std::function<void(int, float*, int)>& stage)
    {
        const int n = static_cast<int>(in.size()), m = n * kFactor;
        std::vector<float> x(in.size()), w(static_cast<size_t>(m));
        preDC_.HPF_Process(const_cast<float*>(in.data()), x.data(), static_cast<unsigned>(n));
        up_.upSampleProcess(x.data(), w.data(), static_cast<unsigned>(n));
        for (int s = 0; s < stages_; ++s)
            stage(s, w.data(), m);
        down_.dnSampleProcess(w.data(), x.data(), static_cast<unsigned>(n));
        postDC_.HPF_Process(x.data(), x.data(), static_cast<unsigned>(n));
        return x;
    }

private:
    void applyTilt(std::vector<float>& w, const std::vector<std::vector<float>>& env, int m)
    {
        std::vector<float> low(static_cast<size_t>(m)), mid(static_cast<size_t>(m));
        tiltHigh_.vDSP_process(w.data(), mid.data(), static_cast<unsigned>(m));
        tiltLow_.vDSP_process(mid.data(), low.data(), static_cast<unsigned>(m));
        for (int i = 0; i < m; ++i) {
            const float k = std::clamp((env[0][i] + env[1][i] + env[2][i]) / 30.0f, 0.0f, 1.0f);
            const float high = w[i] - mid[i];
            const float band = mid[i] - low[i];
            w[i] = low[i] * std::pow(10.0f, -1.5f * k / 20.0f) + band * std::pow(10.0f, 1.5f * k / 20.0f) + high;
        }
    }

    int stages_;
    bool direct_;
    FiltAliasing up_, down_;
    std::array<FiltAliasing, 4> perStage_;
    FiltOnePole preDC_, postDC_;
    std::array<FiltBiquad, 4> lp22k_;
    FiltBiquad tiltHigh_, tiltLow_;
};

TEST_F(PreampTubeStagesTest, WithoutStagesOnlyTheDcHighPassesAndTheFirsAct)
{
    const auto x = guitar(4 * kBlock);
    for (int entry = 0; entry < 9; ++entry) {
        SCOPED_TRACE(entry);
        PreampTubeStages chain;
        chain.setTubeStagesNum(0);
        ReferenceChain reference(0, true);
        std::vector<float> y(x.size());
        for (size_t b = 0; b < x.size(); b += kBlock) {
            std::vector<float> in(x.begin() + static_cast<long>(b), x.begin() + static_cast<long>(b) + kBlock);
            auto expected = reference.run(in, nullptr, false);
            float* p = in.data();
            switch (entry) {
            case 0: chain.process(p, p, kBlock); break;
            case 1: chain.process_enhanced(p, p, kBlock); break;
            case 2: chain.process_enhanced2(p, p, kBlock); break;
            case 3: chain.process_algo_type_3(p, p, kBlock); break;
            case 4: chain.process_algo_type_4(p, p, kBlock); break;
            case 5: chain.process_algo_type_5(p, p, kBlock); break;
            case 6: chain.process_algo_type_6(p, p, kBlock); break;
            case 7: chain.process_algo_type_7(p, p, kBlock); break;
            default: chain.process_algo_type_8(p, p, kBlock); break;
            }
            for (int i = 0; i < kBlock; ++i)
                ASSERT_NEAR(in[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 1e-5f) << b + i;
        }
    }
}

TEST_F(PreampTubeStagesTest, EnhancedTiltRunsOnceAfterTheThirdStageOnly)
{
    // Driven hard, so the stages' overdrive envelopes move the tilt.
    const auto x = guitar(4 * kBlock, 8.0f);
    for (int stages : {2, 3, 4}) {
        SCOPED_TRACE(stages);
        PreampTubeStages chain;
        chain.setTubeStagesNum(stages);
        ReferenceChain withTilt(stages), withoutTilt(stages);
        std::array<NonLinearRational, 4> shapersA, shapersB;
        for (auto* shapers : {&shapersA, &shapersB})
            for (NonLinearRational& r : *shapers) {
                r.setCurveInfo(0.5f, 0.4f, -0.5f, -0.4f, 1.0f);
                r.setDynamicBiasAttack(onePoleCoefficient(0.001f, 44100.0f * kFactor));
                r.setOverDriveDetectorAttack(onePoleCoefficient(0.001f, 44100.0f * kFactor));
                r.setOverDriveDetectorRelease(onePoleCoefficient(0.05f, 44100.0f * kFactor));
                r.setDynamicClippingAttack(onePoleCoefficient(0.005f, 44100.0f * kFactor));
                r.setDynamicClippingRelease(onePoleCoefficient(0.1f, 44100.0f * kFactor));
            }
        auto shapeWith = [](std::array<NonLinearRational, 4>& shapers) {
            return [&shapers](int s, float* w, float* env, int m) {
                shapers[static_cast<size_t>(s)].process_with_dynamic_coef(w, w, env, m);
            };
        };
        double differenceFromUntilted = 0.0;
        for (size_t b = 0; b < x.size(); b += kBlock) {
            std::vector<float> in(x.begin() + static_cast<long>(b), x.begin() + static_cast<long>(b) + kBlock);
            const auto tilted = withTilt.run(in, shapeWith(shapersA), true);
            const auto untilted = withoutTilt.run(in, shapeWith(shapersB), false);
            chain.process_enhanced(in.data(), in.data(), kBlock);
            // Within rounding: the chain runs its last stage's FIR and the
            // decimator as one filter of the convolved taps.
            for (int i = 0; i < kBlock; ++i) {
                ASSERT_NEAR(in[static_cast<size_t>(i)], tilted[static_cast<size_t>(i)], 1e-5f) << b + i;
                differenceFromUntilted += std::fabs(tilted[static_cast<size_t>(i)] - untilted[static_cast<size_t>(i)]);
            }
        }
        if (stages == 2) {
            EXPECT_EQ(differenceFromUntilted, 0.0);
        }
        else
            EXPECT_GT(differenceFromUntilted, 1e-3);
    }
}

TEST_F(PreampTubeStagesTest, StagedAlgorithmRunsFiltersThenTheNoiseExpanderAfterEachStage)
{
    // Algorithm 7 on three stages with filters after the first two, against
    // the blocks one by one: the staged clippers, the stage filters, and the
    // noise expander's block form (from a second chain with the same settings).
    const auto x = guitar(6 * kBlock, 0.05f);
    PreampTubeStages chain, expanders;
    chain.setTubeStagesNum(3);
    for (PreampTubeStages* c : {&chain, &expanders}) {
        c->setNoiseExpd(0, -60.0f, 1.5f, 0.003f, 0.015f, 5.0f, true);
        c->setNoiseExpd(1, -40.0f, 1.5f, 0.003f, 0.015f, 5.0f, true);
        c->setNoiseExpd(2, -36.0f, 1.5f, 0.003f, 0.015f, 5.0f, false);
    }
    chain.setStagePostHPF(0, 15.0f, true);
    chain.setStagePostLPF(0, 6000.0f, true);
    chain.setStagePostEQ4(0, 1, -8.0f, 100.0f, 1.8f, PreampTubeStages::kLowShelf, true);
    chain.setStagePostEQ4(1, 0, -6.0f, 11000.0f, 1.6f, PreampTubeStages::kHighShelf, true);
    chain.setStagePostEQ4(1, 3, 3.0f, 700.0f, 0.8f, PreampTubeStages::kPeak, true);

    ReferenceChain reference(3);
    std::array<NonLinearRational, 3> shapers;
    FiltOnePole hp, lp;
    hp.setHPF(15.0f / kFactor, kRate);
    lp.setLPF(6000.0f / kFactor, kRate);
    FiltBiquad shelf0, shelf1, peak1;
    shelf0.setLS(-8.0f, 100.0f / kFactor, 1.8f, kRate);
    shelf1.setHS(-6.0f, 11000.0f / kFactor, 1.6f, kRate);
    peak1.setPK(3.0f, 700.0f / kFactor, 0.8f, kRate);
    const auto stage = [&](int s, float* w, int m) {
        const auto count = static_cast<unsigned>(m);
        if (s == 0) {
            shapers[0].process_tessar_ds_1st_stage_algo7(w, w, m);
            lp.LPF_Process(w, w, count);
            hp.HPF_Process(w, w, count);
            shelf0.vDSP_process(w, w, count);
        } else if (s == 1) {
            shapers[1].process_tessar_ds_2nd_stage_algo7(w, w, m);
            shelf1.vDSP_process(w, w, count);
            peak1.vDSP_process(w, w, count);
        } else {
            shapers[2].process_tessar_ds_3rd_stage_algo7(w, w, m);
        }
        expanders.noise_expd_process(s, w, w, m);
    };
    for (size_t b = 0; b < x.size(); b += kBlock) {
        std::vector<float> in(x.begin() + static_cast<long>(b), x.begin() + static_cast<long>(b) + kBlock);
        const auto expected = reference.runStaged(in, stage);
        chain.process_algo_type_7(in.data(), in.data(), kBlock);
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ(in[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << b + i;
    }
}

TEST_F(PreampTubeStagesTest, BypassedWaveshapersKeepTheFiltersAndSkipTheDetector)
{
    const auto x = guitar(2 * kBlock, 4.0f);
    std::vector<std::vector<float>> outputs;
    for (int entry = 0; entry < 3; ++entry) {
        PreampTubeStages chain;
        chain.setNonLinearBypass(true);
        chain.setDynamicDetectorOnOff(true);
        chain.setDynamicDetectorBoostRange(1.0f);
        chain.setStagePostEQ4(0, 1, 6.0f, 1000.0f, 1.0f, PreampTubeStages::kPeak, true);
        chain.setStagePostHPF(1, 80.0f, true);
        auto y = x;
        for (size_t b = 0; b < y.size(); b += kBlock) {
            float* p = y.data() + b;
            if (entry == 0)
                chain.process(p, p, kBlock);
            else if (entry == 1)
                chain.process_enhanced(p, p, kBlock);
            else
                chain.process_enhanced2(p, p, kBlock);
        }
        EXPECT_EQ(chain.getDetectorBoost().size, 0) << "the detector never ran";
        auto compensated = y;
        chain.dynamic_compensate_prcoess(compensated.data(), compensated.data(), kBlock);
        EXPECT_EQ(compensated, y);
        outputs.push_back(y);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    EXPECT_NE(outputs[0], x);
}

TEST_F(PreampTubeStagesTest, DetectorGainReductionBecomesABoost)
{
    struct Case {
        const char* what;
        float ratio;
        float boostRange;
        float input;
        float expectedBoost;
    };
    // With a boost range of 0.25 (R = 1) and 0 dB sensitivity the boost is
    // 2 - r; the stages' linear gains (here 2 x 1) set what the detector hears.
    const float r = std::pow(10.0f, -(1.0f - 1.0f / 2.0f) * (-20.0f - gainToDb(0.0625f)) / 20.0f);
    const Case cases[] = {
        {"ratio 2 at -20 dB", 2.0f, 0.25f, 0.05f, 2.0f - r},
        {"ratio 1 never boosts", 1.0f, 0.25f, 0.5f, 1.0f},
        {"no boost range", 2.0f, 0.0f, 0.5f, 1.0f},
        {"below the knee", 2.0f, 0.25f, 0.01f, 1.0f},
        {"deep reduction approaches 1 + 4 x 0.5", 1000.0f, 0.5f, 1000.0f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreampTubeStages chain;
        chain.setTubeStagesNum(1);
        chain.setStagePreGain(0, 2.0f);
        chain.setDynamicDetectorRatio(c.ratio);
        chain.setDynamicDetectorBoostRange(c.boostRange);
        std::vector<float> x(8, c.input);
        chain.DynamicDetector_estimate(x.data(), 8);
        ASSERT_EQ(chain.getDetectorBoost().size, 8);
        // Attack 0: the envelope reaches the first sample at once.
        EXPECT_NEAR(chain.getDetectorBoost().data[0], c.expectedBoost, 1e-4f);
    }
}

TEST_F(PreampTubeStagesTest, CompensationAppliesTheLastBoostAndOneBeyondIt)
{
    PreampTubeStages chain;
    chain.setDynamicDetectorBoostRange(0.25f);
    chain.setDynamicDetectorRatio(4.0f);
    std::vector<float> loud(64, 0.9f);
    chain.DynamicDetector_estimate(loud.data(), 64);
    const float boost = chain.getDetectorBoost().data[63];
    EXPECT_GT(boost, 1.5f);
    std::vector<float> x(128, 0.25f);
    chain.dynamic_compensate_prcoess(x.data(), x.data(), 128);
    EXPECT_FLOAT_EQ(x[63], 0.25f * boost);
    for (int i = 64; i < 128; ++i)
        ASSERT_EQ(x[i], 0.25f) << "no detector value: a factor of 1";
}

TEST_F(PreampTubeStagesTest, DetectorSettersKeepTheirKnees)
{
    PreampTubeStages chain;
    EXPECT_NEAR(chain.getDetectorThresDb(), -24.0824f, 1e-3f);
    EXPECT_EQ(chain.getDetectorKnee(), 5.0f);
    EXPECT_EQ(chain.getDetectorAttackCoef(), 1.0f);
    EXPECT_FLOAT_EQ(chain.getDetectorReleaseCoef(), onePoleCoefficient(0.2f, 44100.0f));
    chain.setDynamicDetectorCurve(0.5f, 12.0f, 3.0f);
    EXPECT_EQ(chain.getDetectorKnee(), 12.0f);
    EXPECT_EQ(chain.getDetectorRatio(), 3.0f);
    chain.setDynamicDetectorThres(0.25f);
    EXPECT_EQ(chain.getDetectorKnee(), 5.0f);
    EXPECT_NEAR(chain.getDetectorThresDb(), -12.0412f, 1e-3f);

    chain.setAlgo9_atk(-5.0f);
    EXPECT_EQ(chain.getDetectorAttackCoef(), 1.0f);
    chain.setAlgo9_rls(500.0f);
    EXPECT_FLOAT_EQ(chain.getDetectorReleaseCoef(), onePoleCoefficient(0.5f, 44100.0f));
    chain.setSampleRate(48000.0f);
    EXPECT_EQ(chain.getDetectorRatio(), 3.0f);
    EXPECT_NEAR(chain.getDetectorThresDb(), -12.0412f, 1e-3f);
    EXPECT_FLOAT_EQ(chain.getDetectorReleaseCoef(), onePoleCoefficient(0.5f, 48000.0f));
}

TEST_F(PreampTubeStagesTest, NoiseExpanderWorksOnTheMidBandOnly)
{
    // At the oversampled rate: a 1 kHz tone 10 dB under a -60 dB threshold
    // loses a further 5 dB at ratio 1.5; with the expander off it passes.
    const float overRate = 44100.0f * kFactor;
    const int m = 16384;
    std::vector<float> tone(m);
    for (int i = 0; i < m; ++i)
        tone[i] = std::pow(10.0f, -70.0f / 20.0f) * std::sin(2.0f * LibCommon::pi * 1000.0f * i / overRate);

    PreampTubeStages off;
    off.setNoiseExpd(0, -60.0f, 1.5f, 0.003f, 0.015f, 0.0f, false);
    auto passed = tone;
    off.noise_expd_process(0, passed.data(), passed.data(), m);
    EXPECT_EQ(passed, tone);

    PreampTubeStages on;
    on.setNoiseExpd(0, -60.0f, 1.5f, 0.0f, 10.0f, 0.0f, true);
    std::vector<float> expanded(m);
    on.noise_expd_process(0, tone.data(), expanded.data(), m);
    double in = 0.0, out = 0.0;
    for (int i = m / 2; i < m; ++i) {
        in += static_cast<double>(tone[i]) * tone[i];
        out += static_cast<double>(expanded[i]) * expanded[i];
    }
    EXPECT_NEAR(10.0 * std::log10(out / in), -5.0, 0.6);
}

TEST_F(PreampTubeStagesTest, SubBandSettersClampTheirInputs)
{
    PreampTubeStages chain;
    chain.setAlgo9_subclip(-0.5f);
    const NonLinearRational& clip = chain.getSubClip();
    std::vector<float> x = {0.5f, 0.95f, 50.0f, -50.0f}, y(4);
    NonLinearRational copy = clip;
    copy.process(x.data(), y.data(), 4);
    EXPECT_EQ(y[0], 0.5f);
    EXPECT_LT(y[2], 1.0f);
    EXPECT_GT(y[2], 0.99f);
    EXPECT_GT(y[3], -1.0f);
    EXPECT_LT(y[3], -0.99f);

    chain.setAlgo9_subclip(0.7f);
    copy = chain.getSubClip();
    copy.process(x.data(), y.data(), 4);
    EXPECT_LT(y[2], 0.3f + 1e-6f);
}

TEST_F(PreampTubeStagesTest, AlgorithmNineBoostsItsSubBandByTheInputsLowContent)
{
    // Content below 30 Hz drives the detector; the boosted, clipped sub band
    // makes algorithm 9 differ from algorithm 8 on the same chain settings.
    std::vector<float> x(8 * kBlock);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.8f * std::sin(2.0f * LibCommon::pi * 20.0f * i / 44100.0f) +
               0.2f * std::sin(2.0f * LibCommon::pi * 440.0f * i / 44100.0f);
    PreampTubeStages eight, nine;
    for (PreampTubeStages* c : {&eight, &nine}) {
        c->setTubeStagesNum(3);
        c->setDynamicDetectorBoostRange(1.0f);
        c->setAlgo9_freq(60.0f);
        c->setAlgo9_subclip(0.5f);
    }
    auto a = x, b = x;
    for (size_t i = 0; i < x.size(); i += kBlock) {
        eight.process_algo_type_8(a.data() + i, a.data() + i, kBlock);
        nine.process_algo_type_9(b.data() + i, b.data() + i, kBlock);
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(nine.getDetectorBoost().size, kBlock);
    EXPECT_GT(*std::max_element(nine.getDetectorBoost().data, nine.getDetectorBoost().data + kBlock), 1.0f);
    for (float v : b)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(PreampTubeStagesTest, ZeroSamplesWriteNothingAndKeepTheEnvelopes)
{
    PreampTubeStages chain;
    float in[2] = {1.0f, 1.0f}, out[2] = {7.0f, 7.0f};
    chain.process(in, out, 0);
    chain.process_algo_type_9(in, out, 0);
    EXPECT_EQ(out[0], 7.0f);
}

TEST_F(PreampTubeStagesTest, RateChangeKeepsSettingsAndRestoresTheSubFrequency)
{
    // After a rate change algorithm 9's sub split is back at 30 Hz: the chain
    // equals one whose frequency was never set.
    std::vector<float> x(4 * kBlock);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.5f * std::sin(2.0f * LibCommon::pi * 45.0f * i / 48000.0f);
    PreampTubeStages moved, plain;
    moved.setAlgo9_freq(100.0f);
    moved.setSampleRate(48000.0f);
    plain.setSampleRate(48000.0f);
    auto a = x, b = x;
    for (size_t i = 0; i < x.size(); i += kBlock) {
        moved.process_algo_type_9(a.data() + i, a.data() + i, kBlock);
        plain.process_algo_type_9(b.data() + i, b.data() + i, kBlock);
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(LibCommon::sampleRate, 48000.0f);
}

// The last stage's FIR and the decimator run as one composed filter once a
// block has recorded the stage's inputs; blocks of one sample never compose.
// Whatever the block length, and across changes of the stage count, of the
// entry point and a history reset, the output stays that of the plain steps.
TEST_F(PreampTubeStagesTest, ComposedLastFirMatchesThePlainStepsAcrossChanges)
{
    const auto x = guitar(40 * 64, 3.0f);
    const auto run = [&x](int block) {
        PreampTubeStages chain;
        std::vector<float> y = x;
        for (int at = 0; at < static_cast<int>(y.size()); at += block) {
            const int n = std::min(block, static_cast<int>(y.size()) - at);
            const int phase = at / 396; // on block starts for every length below
            chain.setTubeStagesNum(phase % 4 == 1 ? 3 : phase % 4 == 3 ? 1 : 2);
            if (at % 1980 == 0 && at > 0)
                chain.clearHistory();
            float* p = y.data() + at;
            if (phase == 6)
                chain.process_algo_type_3(p, p, n);
            else
                chain.process(p, p, n);
        }
        return y;
    };
    const auto plain = run(1);
    for (int block : {33, 99, 396}) {
        const auto composed = run(block);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(composed[i], plain[i], 1e-5f) << "block " << block << " sample " << i;
    }
}

} // namespace
