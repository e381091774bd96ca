/*
 * Checks tarnOnePoweramp through its public surface: parameter values and texts, the settings that
 * reach its inner blocks, and the sound it makes from a guitar signal. Tests build instances with
 * make(), which works at the global LibCommon::sampleRate, so the rate has to be set before the
 * instance is made. Audio tests feed the same signal through run() and compare whole outputs
 * between instances that differ in one setting. Selecting a tube type loads a table row over the
 * parameters from kCurveSE on, so edits to those come after the type is chosen.
 */
#include "Amp/tarnOnePoweramp.h"

#include "Amp/tarnOnePowerampTables.h"
#include "Common/DspMath.h"
#include "Common/LibCommon.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using P = tarnOnePoweramp;

// The library rate is global and outlives a test, so SetUp saves it and TearDown puts it back.
// Without that, the test that runs at 22.05 kHz would leave its rate to whatever runs next.
class PowerampTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = LibCommon::sampleRate;
        setRate(48000.0f);
    }
    void TearDown() override { LibCommon::sampleRate = saved_; }

    static void setRate(float rate)
    {
        LibCommon::sampleRate = rate;
    }

    // A powered instance past its fade-in, at the current library rate.
    static std::unique_ptr<P> make()
    {
        auto fx = std::make_unique<P>();
        // The instance takes up the library rate here, before it is switched on and before it sees
        // audio.
        fx->fxOnSampleRateChanged();
        fx->powerOn(true);
        std::vector<float> silence(64, 0.0f);
        float* io[1] = {silence.data()};
        // 16 blocks of 64 are 1024 samples of silence, about 21 ms at 48 kHz, processed in place.
        // Outputs compared during the fade-in would show the ramp as well as the setting under
        // test.
        for (int i = 0; i < 16; ++i)
            fx->process(io, io, 64);
        return fx;
    }

    // Runs a guitar signal through fx in blocks; returns the output.
    static std::vector<float> run(P& fx, int samples, int block = 128)
    {
        std::vector<float> in(static_cast<size_t>(samples));
        // The generator is built anew on each call, so two runs of the same length and rate get
        // the same input. The exact comparisons between instances depend on this.
        GuitarSignal(LibCommon::sampleRate).fill(in.data(), samples);
        std::vector<float> out(in.size());
        for (int at = 0; at < samples; at += block) {
            // The last block takes what is left: 4800 samples in blocks of 128 make 37 full blocks
            // and one of 64.
            const int n = std::min(block, samples - at);
            // Each block is a copy, so anything process() writes to its input stays out of the
            // source signal.
            std::vector<float> chunk(in.begin() + at, in.begin() + at + n);
            float* ins[1] = {chunk.data()};
            float* outs[1] = {out.data() + at};
            fx.process(ins, outs, n);
        }
        return out;
    }

    // Held as a member so that it covers the whole test body on the test's thread, make() and
    // run() included.
    platform::ScopedFlushToZero ftz_;

private:
    float saved_ = 44100.0f;
};

TEST_F(PowerampTest, NewInstanceIsTypeZeroAtUnityLevels)
{
    const auto fx = make();
    EXPECT_NEAR(fx->masterKnob().getPreGain(), 1.0f, 1e-3f);
    EXPECT_EQ(fx->masterKnob().getPostGain(), 1.0f);
    EXPECT_EQ(fx->getParameterText(P::kPreGain), L"Pregain 0.00f dB");
    EXPECT_EQ(fx->getParameterText(P::kPostGain), L"Postgain 0.00f dB");
    EXPECT_EQ(fx->getParameterText(P::kAmpClass), L"Push Pull");
    EXPECT_EQ(fx->getParameterText(P::kTubeType), L"PowerNL Custom");
    EXPECT_EQ(fx->getParameterText(P::kMasterType), L"Master Flat0");
    EXPECT_EQ(fx->getParameter(P::kMasterKnob), 0.5f);
    EXPECT_EQ(fx->getNumParameters(), 27);
    const PowerTubeType& custom = kPowerTubeTypes[0];
    // Row entries count from kCurveSE, so parameter i is entry i - kCurveSE. The loop ends at
    // kHighLevel; of the parameters after it, only the enhance gain is checked here, against 0.5
    // and not against the row.
    for (int i = P::kCurveSE; i <= P::kHighLevel; ++i)
        EXPECT_EQ(fx->getParameter(i), custom.parameters[static_cast<size_t>(i - P::kCurveSE)]) << i;
    EXPECT_EQ(fx->getParameter(P::kDynamicEnhanceGain), 0.5f);
    EXPECT_EQ(fx->tubeStages().getPowerampTubeStageType(), 0);
}

TEST_F(PowerampTest, VibroChampIsSingleEnded)
{
    const auto fx = make();
    // Discrete parameters carry their index divided by 1000, so 0.008 selects type 8. Type 9
    // afterwards must bring the stage type back to 0, which shows that the single-ended stage does
    // not stick.
    fx->setParameter(P::kTubeType, 0.008f);
    EXPECT_EQ(fx->tubeStages().getPowerampTubeStageType(), 1);
    EXPECT_EQ(fx->getParameterText(P::kTubeType), L"PowerNL VibroChamp");
    EXPECT_EQ(fx->getParameterText(P::kPreDC), L"Pre DC 5.0f");
    EXPECT_EQ(fx->getParameter(P::kDynamicBias), -0.1f);
    fx->setParameter(P::kTubeType, 0.009f);
    EXPECT_EQ(fx->tubeStages().getPowerampTubeStageType(), 0);
}

TEST_F(PowerampTest, EveryTypeRewritesParametersSixToTwentySix)
{
    const auto fx = make();
    for (int t = 0; t < kNumPowerTubeTypes; ++t) {
        // Puts a value of our own in place before each type is chosen, so a type that failed to
        // load its row would leave 0.45 behind.
        fx->setParameter(P::kPhaseInverterMix, 0.45f);
        fx->setParameter(P::kTubeType, static_cast<float>(t) / 1000.0f);
        const PowerTubeType& type = kPowerTubeTypes[static_cast<size_t>(t)];
        EXPECT_EQ(fx->getParameterText(P::kTubeType), type.name);
        for (int i = P::kCurveSE; i <= P::kLowCut; ++i)
            ASSERT_EQ(fx->getParameter(i), type.parameters[static_cast<size_t>(i - P::kCurveSE)])
                << "type " << t << " parameter " << i;
    }
}

TEST_F(PowerampTest, TubeTypesOutsideTheTable)
{
    const auto fx = make();
    // 0.5 stands for index 500, far past the table, and loads the last row, 81. Entry 2 of a row
    // is kPreDC, two places after kCurveSE.
    fx->setParameter(P::kTubeType, 0.5f);
    EXPECT_EQ(fx->getParameterText(P::kTubeType), L"PowerNL ArchonV3");
    EXPECT_EQ(fx->getParameter(P::kPreDC), kPowerTubeTypes[81].parameters[2]);

    // Type 11 is loaded first so that the parameters hold something other than the edited mix to
    // compare with. The negative type is then stored and shown under the name of row 0, but no row
    // is loaded: the mix stays 0.33 and kPreDC stays 60.
    fx->setParameter(P::kTubeType, 0.011f);
    fx->setParameter(P::kPhaseInverterMix, 0.33f);
    fx->setParameter(P::kTubeType, -0.002f);
    EXPECT_EQ(fx->getParameter(P::kTubeType), -0.002f);
    EXPECT_EQ(fx->getParameterText(P::kTubeType), L"PowerNL Custom");
    EXPECT_EQ(fx->getParameter(P::kPhaseInverterMix), 0.33f) << "a negative type changes nothing";
    EXPECT_EQ(fx->getParameter(P::kPreDC), 60.0f);
}

TEST_F(PowerampTest, ParameterTexts)
{
    struct Case {
        int index;
        float value;
        const wchar_t* text;
    };
    // Many texts show the value after scaling and limiting. The gains are (v - 0.5) * 60 dB, so
    // 0.25 gives -15 dB. The phase inverter low pass is v * 10000 and at least 4000, so 0.55 gives
    // 5500 but 0.2 gives 4000. The crossover is 100 + v * 1900 Hz, so 1.0 gives 2000, and -1.0
    // stops at 100.
    const Case cases[] = {
        {P::kAmpClass, 0.001f, L"Single Ended"},
        {P::kAmpClass, 0.5f, L"Single Ended"},
        {P::kAmpClass, -0.002f, L"-0.0"},
        {P::kMasterType, 0.013f, L"Master Bassman50 Bass"},
        {P::kMasterType, 0.02f, L"Master Bassman50 Bass"},
        {P::kMasterKnob, 0.75f, L"7.5"},
        {P::kPreGain, 1.0f, L"Pregain 30.00f dB"},
        {P::kPostGain, 0.25f, L"Postgain -15.00f dB"},
        {P::kCurveSE, 0.001f, L"SE Curve 1"},
        {P::kCurvePP, 0.0f, L"PP Curve 0"},
        {P::kCurvePP, 0.25f, L"2.5"},
        {P::kPreDC, 2.0f, L"Pre DC 5.0f"},
        {P::kPostDC, 30.0f, L"Post DC 30.0f"},
        {P::kFixedBias, 0.123f, L"Fixed BIAS 0.12f"},
        {P::kDynamicBias, -0.8f, L"Dyn BIAS -0.80f"},
        {P::kBiasLimit, 0.25f, L"BIAS Limit 0.25f"},
        {P::kPhaseInverterType, 0.004f, L"Phase NL Type 2"},
        {P::kPhaseInverterType, 0.001f, L"Phase NL Type 1"},
        {P::kPhaseInverterGain, 0.6f, L"PI Gain 6.00f dB"},
        {P::kPhaseInverterMix, 0.3f, L"PI Mix 0.30f"},
        {P::kPhaseInverterLowPass, 0.2f, L"PI LP 4000.0f"},
        {P::kPhaseInverterLowPass, 0.55f, L"PI LP 5500.0f"},
        {P::kLowExpanderRatio, 1.05f, L"LowExpdRatio 1.05f"},
        {P::kCrossover, 1.0f, L"LowFreq 2000.0f Hz"},
        {P::kCrossover, -1.0f, L"LowFreq 100.0f Hz"},
        {P::kLowLevel, 0.15f, L"LowLv 1.50f dB"},
        {P::kMidLevel, 0.0f, L"MidLv 0.00f dB"},
        {P::kHighLevel, 1.0f, L"HighLv 10.00f dB"},
        {P::kDynamicEnhance, 0.6f, L"Dynamic Enhance ON"},
        {P::kDynamicEnhance, 0.5f, L"Dynamic Enhance OFF"},
        {P::kDynamicEnhanceGain, 0.5f, L"Dynamic Enhance 0.50f dB"},
        {P::kDynamicEnhanceRange, 0.75f, L"Dynamic Range 0.75f"},
        {P::kTight, 5.0f, L"Tight 5.00f dB"},
        {P::kTight, 15.0f, L"Tight 10.00f dB"},
        {P::kTight, -3.0f, L"Tight -3.00f dB"},
        {P::kLowCut, 0.29f, L"TightnessLowCut OFF"},
        {P::kLowCut, 0.3f, L"TightnessLowCut 0.30f"},
    };
    // One instance serves all cases, so each text is read straight after its own change. No case
    // selects a tube type, which would reload the other parameters.
    const auto fx = make();
    for (const Case& c : cases) {
        fx->setParameter(c.index, c.value);
        EXPECT_EQ(fx->getParameterText(c.index), c.text) << "parameter " << c.index << " at " << c.value;
    }
    // The overload with a value formats its argument and not the stored parameter: the knob still
    // holds 0.75 and the pregain 1.0 from the cases above. It gives ten times the value, without
    // the dB text.
    EXPECT_EQ(fx->getParameterText(P::kMasterKnob, 0.5f), L"5.0f");
    EXPECT_EQ(fx->getParameterText(P::kPreGain, 0.5f), L"5.0");
    // 27 is one past the last parameter and gives an empty text.
    EXPECT_EQ(fx->getParameterText(27), L"");
}

TEST_F(PowerampTest, DiscreteParametersListTheirChoices)
{
    const auto fx = make();
    struct Case {
        int index;
        size_t count;
    };
    // The counts fix the last list entry too: 82 tube types end at 0.081, which is (82 - 1) /
    // 1000.
    for (const Case c : {Case{P::kAmpClass, 2}, Case{P::kCurveSE, 2}, Case{P::kCurvePP, 2}, Case{P::kTubeType, 82},
                         Case{P::kMasterType, 14}, Case{P::kPhaseInverterType, 3}}) {
        const auto [type, values] = fx->getParameterTypeAndValueList(c.index);
        EXPECT_EQ(type, 1) << c.index;
        ASSERT_EQ(values.size(), c.count) << c.index;
        EXPECT_EQ(values[1], 0.001f);
        EXPECT_EQ(values.back(), static_cast<float>(c.count - 1) / 1000.0f);
    }
    const auto [type, values] = fx->getParameterTypeAndValueList(P::kTight);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(values, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(PowerampTest, PhaseInverterSettings)
{
    const auto fx = make();
    fx->setParameter(P::kPhaseInverterType, 0.004f);
    EXPECT_EQ(fx->phaseInverterCurve(), (std::array<float, 4>{1.0f, 0.2f, -10.0f, -1.0f}));
    fx->setParameter(P::kPhaseInverterType, 0.001f);
    EXPECT_EQ(fx->phaseInverterCurve(), (std::array<float, 4>{0.55f, 0.2f, -2.0f, -0.5f}));
    // A negative type keeps the curve in force. It is tried right after type 1, whose last two
    // entries differ from those of type 0, so a fall back to type 0 would show.
    fx->setParameter(P::kPhaseInverterType, -0.001f);
    EXPECT_EQ(fx->phaseInverterCurve(), (std::array<float, 4>{0.55f, 0.2f, -2.0f, -0.5f}));
    fx->setParameter(P::kPhaseInverterType, 0.0f);
    EXPECT_EQ(fx->phaseInverterCurve(), (std::array<float, 4>{0.55f, 0.2f, -10.0f, -1.0f}));

    // 0.2 asks for 2000 Hz and is raised to 4000; 1.5 asks for 15000 and is cut to 10000.
    fx->setParameter(P::kPhaseInverterLowPass, 0.2f);
    EXPECT_EQ(fx->tubeStages().getPhaseInverterLP(), 4000.0f);
    fx->setParameter(P::kPhaseInverterLowPass, 1.5f);
    EXPECT_EQ(fx->tubeStages().getPhaseInverterLP(), 10000.0f);
    fx->setParameter(P::kPhaseInverterMix, 1.5f);
    EXPECT_EQ(fx->tubeStages().getPhaseInverterMix(), 1.0f);
}

// The shelves and the low cut act only in their active ranges: outside them
// the output is exactly that of the neutral setting.
TEST_F(PowerampTest, TightAndLowCutActOnlyInTheirRanges)
{
    struct Case {
        int index;
        float neutral;
        float value;
        bool acts;
    };
    // Tight acts on clearly negative values only: 5.0 and -0.05 leave the sound alone, -3.0 does
    // not. The low cut starts to act at 0.3.
    const Case cases[] = {
        {P::kTight, 0.0f, 5.0f, false},  {P::kTight, 0.0f, -0.05f, false}, {P::kTight, 0.0f, -3.0f, true},
        {P::kLowCut, 0.0f, 0.29f, false}, {P::kLowCut, 0.0f, 0.3f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "parameter " << c.index << " at " << c.value);
        // Two fresh instances with the same history, so that a difference can come only from the
        // setting and not from leftover filter state.
        const auto neutral = make();
        const auto set = make();
        neutral->setParameter(c.index, c.neutral);
        set->setParameter(c.index, c.value);
        const auto a = run(*neutral, 9600);
        const auto b = run(*set, 9600);
        EXPECT_EQ(a != b, c.acts);
    }
    const auto fx = make();
    // The cutoff is a hundred times the parameter, limited to 500 Hz: 0.3 gives 30 Hz, while 9.0
    // would give 900 and stops at 500.
    fx->setParameter(P::kLowCut, 0.3f);
    EXPECT_FLOAT_EQ(fx->lowCutFilter().frequency, 30.0f);
    fx->setParameter(P::kLowCut, 9.0f);
    EXPECT_EQ(fx->lowCutFilter().frequency, 500.0f);
    fx->setParameter(P::kTight, 15.0f);
    EXPECT_EQ(fx->tightDb(), 10.0f);
}

TEST_F(PowerampTest, UserChangesSurviveARateChange)
{
    const auto fx = make();
    // The type goes first, because choosing it rewrites the parameters edited below.
    fx->setParameter(P::kTubeType, 0.023f);
    fx->setParameter(P::kLowExpanderRatio, 1.12f);
    fx->setParameter(P::kCrossover, 0.5f);
    fx->setParameter(P::kDynamicBias, -0.5f);
    fx->setParameter(P::kDynamicEnhance, 1.0f);
    fx->prepare(96000.0f, fx->maxBlockSize());
    EXPECT_EQ(fx->getParameter(P::kTubeType), 0.023f);
    EXPECT_EQ(fx->getParameter(P::kLowExpanderRatio), 1.12f);
    EXPECT_EQ(fx->getParameter(P::kDynamicBias), -0.5f);
    EXPECT_TRUE(fx->multiBand().isLowExpdOn());
    EXPECT_EQ(fx->multiBand().getLowExpdRatio(), 1.12f);
    EXPECT_EQ(fx->multiBand().getSubbandLowPassFreq(), 1050.0f);
    EXPECT_EQ(fx->getParameterText(P::kDynamicEnhance), L"Dynamic Enhance ON");
    // The tube stages run at four times the sample rate, so the attack must have been worked out
    // again for 384 kHz. A coefficient left from 48 kHz would fail here.
    EXPECT_EQ(fx->tubeStages().getDynamicBiasAttack(), onePoleCoefficient(0.001f, 4.0f * 96000.0f));
}

TEST_F(PowerampTest, EnhanceWithoutRangeLeavesTheOutputUnchanged)
{
    // The acoustic types switch Dynamic Enhance on with a range of 0.
    const auto on = make();
    const auto off = make();
    on->setParameter(P::kTubeType, 0.059f);
    off->setParameter(P::kTubeType, 0.059f);
    off->setParameter(P::kDynamicEnhance, 0.0f);
    ASSERT_EQ(on->getParameterText(P::kDynamicEnhance), L"Dynamic Enhance ON");
    EXPECT_EQ(run(*on, 9600), run(*off, 9600));

    on->setParameter(P::kDynamicEnhanceRange, 1.0f);
    // Both start again from a cleared state, so the outputs can differ only through the new range
    // on one of them.
    off->reset();
    on->reset();
    EXPECT_NE(run(*on, 9600), run(*off, 9600));
}

TEST_F(PowerampTest, MasterVoicingSetsTheDriveAndTheOutputTrim)
{
    const auto fx = make();
    fx->setParameter(P::kMasterType, 0.008f);
    fx->setParameter(P::kMasterKnob, 1.0f);
    EXPECT_NEAR(gainToDb(fx->masterKnob().getPreGain()), 20.6f, 1e-3f);
    EXPECT_NEAR(gainToDb(fx->masterKnob().getPostGain()), -2.5f, 1e-3f);

    // Output trim: the master's post gain and parameter 5 scale the output
    // after everything else, so they scale it exactly.
    const auto trimmed = make();
    const auto plain = make();
    // (0.4 - 0.5) * 60 gives -6 dB, the factor that the loop below applies to the plain output.
    trimmed->setParameter(P::kPostGain, 0.4f);
    const auto a = run(*trimmed, 4800);
    const auto b = run(*plain, 4800);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i] * dbToGain(-6.0f), 1e-6f) << i;
}

// Every type plays at every block size with finite output of a sane level,
// also at 22.05 kHz where treble filters of several types lie above
// Nyquist and are designed just below it instead.
TEST_F(PowerampTest, EveryTypePlaysFiniteAndBounded)
{
    for (float rate : {22050.0f, 48000.0f}) {
        // Must come before make(), which takes its rate from the library.
        setRate(rate);
        for (int t = 0; t < kNumPowerTubeTypes; ++t) {
            const auto fx = make();
            fx->setParameter(P::kTubeType, static_cast<float>(t) / 1000.0f);
            // A quarter of a second per type. Even types run in blocks of 128 and odd ones in
            // blocks of 77, so a given type meets one block size only; 12000 samples in blocks of
            // 77 end with one of 65.
            const auto out = run(*fx, static_cast<int>(rate * 0.25f), t % 2 == 0 ? 128 : 77);
            float peak = 0.0f;
            for (float v : out) {
                // Has to come before the peak: std::max(peak, NaN) returns peak, so a NaN would
                // pass both level checks unseen.
                ASSERT_TRUE(std::isfinite(v)) << "type " << t << " at " << rate;
                peak = std::max(peak, std::fabs(v));
            }
            EXPECT_LT(peak, 32.0f) << "type " << t << " at " << rate;
            EXPECT_GT(peak, 1e-3f) << "type " << t << " at " << rate;
        }
    }
}

} // namespace
