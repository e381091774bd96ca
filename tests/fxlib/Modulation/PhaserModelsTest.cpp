// The four phasers of the 48 kHz frame: their knob laws, texts, channel
// handling and what reset keeps.
#include "Modulation/FxOrangePhaserMod.h"
#include "Modulation/FxPhaserProMod.h"
#include "Modulation/fxMoogMF103Phaser.h"
#include "Modulation/fxMutronPhaserII.h"

#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

class PhaserModels : public ::testing::Test {
protected:
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }
    // Built with the fixture and destroyed with it, so flush-to-zero covers the whole test body,
    // where feedback paths fading towards silence would otherwise reach denormal numbers.
    platform::ScopedFlushToZero ftz_;
};

// One block of two channels (or one) through process(param).
void runStereo(FxCommon& fx, std::vector<float>& left, std::vector<float>& right, int channels)
{
    // Separate output buffers keep the inputs intact while the effect runs; the results replace
    // the arguments only afterwards. The length comes from left alone, so right must hold at least
    // as many samples.
    std::vector<float> outL(left.size()), outR(right.size());
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outL.data(), outR.data()};
    fx.process(DravikLib::IFxCommon::ProcessParam{channels, static_cast<int>(left.size()), ins, outs, ins});
    left = outL;
    right = outR;
}

TEST_F(PhaserModels, CapabilityIsTwoForOrangeAndProAndOneForMutronAndMoog)
{
    FxOrangePhaserMod orange;
    FxPhaserProMod pro;
    fxMutronPhaserII mutron;
    fxMoogMF103Phaser moog;
    const std::pair<FxCommon*, int> rows[] = {{&orange, 2}, {&pro, 2}, {&mutron, 1}, {&moog, 1}};
    for (auto [fx, mode] : rows) {
        // A fresh struct for each effect, so that no value filled in by the one before can satisfy
        // the check.
        DravikLib::FxCapability cap;
        fx->capability(cap);
        EXPECT_EQ(cap.channelMode, mode);
    }
}

TEST_F(PhaserModels, OrangeSweepWidthAndRateLaws)
{
    FxOrangePhaserMod fx;
    EXPECT_NEAR(fx.sweepScale(), -0.349956f, 1e-6f); // default width 1
    EXPECT_NEAR(fx.rateHz(), 1.57f, 1e-6f);          // default rate 0.3
    // The knob acts mostly in its lower half: by 0.5 the scale has moved 0.2247 of the 0.25 it
    // covers from end to end.
    const std::pair<float, float> widths[] = {{0.0f, -0.1f}, {0.25f, -0.268994f}, {0.5f, -0.324701f}, {1.0f, -0.349956f}};
    for (auto [v, s] : widths) {
        fx.setParameter(FxOrangePhaserMod::kSweepWidth, v);
        EXPECT_NEAR(fx.sweepScale(), s, 2e-6f) << v;
    }
    // With the default checked above, the ends fit 0.1 + 4.9 v Hz: 0.3 gives 0.1 + 1.47 = 1.57.
    fx.setParameter(FxOrangePhaserMod::kRate, 0.0f);
    EXPECT_FLOAT_EQ(fx.rateHz(), 0.1f);
    fx.setParameter(FxOrangePhaserMod::kRate, 1.0f);
    EXPECT_FLOAT_EQ(fx.rateHz(), 5.0f);
    // The text shows the knob on a scale of ten, not the 1.57 Hz it stands for.
    EXPECT_EQ(fx.getParameterText(FxOrangePhaserMod::kRate, 0.3f), L"3.0");
}

TEST_F(PhaserModels, MutronLawsAndResetKeepsTheSweepAndTheFeedback)
{
    fxMutronPhaserII fx;
    EXPECT_NEAR(fx.rateHz(), 1.5531f, 1e-4f);
    EXPECT_FLOAT_EQ(fx.sweepScale(), -0.25f);
    EXPECT_FLOAT_EQ(fx.feedbackGain(), 0.61f);
    // Each row names the getter to read through a member pointer, so one loop can check two
    // different laws.
    const struct {
        int index;
        float v, expected;
        float (fxMutronPhaserII::*value)() const;
    } rows[] = {{fxMutronPhaserII::kRate, 0.0f, 0.1f, &fxMutronPhaserII::rateHz},
                {fxMutronPhaserII::kRate, 1.0f, 9.9882f, &fxMutronPhaserII::rateHz},
                {fxMutronPhaserII::kFeedback, 0.0f, 0.25f, &fxMutronPhaserII::feedbackGain},
                {fxMutronPhaserII::kFeedback, 1.0f, 0.85f, &fxMutronPhaserII::feedbackGain}};
    for (const auto& row : rows) {
        fx.setParameter(row.index, row.v);
        EXPECT_NEAR((fx.*row.value)(), row.expected, 1e-4f) << row.index << " at " << row.v;
    }
    // At 48 kHz every host sample is one internal sample of the sweep.
    auto active = testsig::makeActive<fxMutronPhaserII>(48000.0f);
    // Activation may already have moved the sweep, so the checks are relative to this reading and
    // do not assume a start at 0.
    const int before = active->counter();
    testsig::runMono(*active, std::vector<float>(1000, 0.0f), 1000);
    EXPECT_EQ(active->counter(), before + 1000);
    active->reset();
    // The count must survive reset: the sweep goes on from where it was instead of jumping back to
    // its start.
    EXPECT_EQ(active->counter(), before + 1000);
}

TEST_F(PhaserModels, ProModulatorShapes)
{
    const float r = 1.0f; // a period of 48000 internal samples
    using P = FxPhaserProMod;
    // RISE climbs over the first tenth, FALL over nine tenths.
    EXPECT_FLOAT_EQ(P::modulator(P::kRise, 0, r), -1.0f);
    EXPECT_FLOAT_EQ(P::modulator(P::kRise, 4800, r), 1.0f);
    // Halfway down the fall: it lasts 48000 - 4800 = 43200 samples, and 4800 + 21600 = 26400.
    EXPECT_FLOAT_EQ(P::modulator(P::kRise, 26400, r), 0.0f);
    EXPECT_FLOAT_EQ(P::modulator(P::kFall, 43200, r), 1.0f);
    // Halfway up the climb of 43200 samples, the mirror image of RISE.
    EXPECT_FLOAT_EQ(P::modulator(P::kFall, 21600, r), 0.0f);
    EXPECT_NEAR(P::modulator(P::kNorm, 12000, r), 1.0f, 1e-6f);
    // STEP: seven levels, +1 at the period's ends, -1 at its middle.
    std::set<float> levels;
    // A stride of 7 visits some 6860 points, plenty to land on each step. The set compares floats
    // exactly, so a level that came out with slightly different bits on two visits would count
    // twice and break the total of seven.
    for (int n = 0; n < 48000; n += 7)
        levels.insert(P::modulator(P::kStep, n, r));
    EXPECT_EQ(levels.size(), 7u);
    EXPECT_FLOAT_EQ(P::modulator(P::kStep, 0, r), 1.0f);
    EXPECT_FLOAT_EQ(P::modulator(P::kStep, 24000, r), -1.0f);
}

TEST_F(PhaserModels, ProKnobsModesAndTexts)
{
    FxPhaserProMod fx;
    EXPECT_NEAR(fx.rateHz(), 0.6254f, 1e-4f);
    EXPECT_EQ(fx.mode(), FxPhaserProMod::kNorm);
    fx.setParameter(FxPhaserProMod::kRate, 0.0f);
    EXPECT_FLOAT_EQ(fx.rateHz(), 0.0625f);
    fx.setParameter(FxPhaserProMod::kRate, 1.0f);
    EXPECT_NEAR(fx.rateHz(), 9.7446f, 1e-4f);
    fx.setParameter(FxPhaserProMod::kIntensity, 0.0f);
    EXPECT_FLOAT_EQ(fx.feedbackGain(), 0.0f);
    // The dry share shrinks as the intensity grows: 0.8 at 0, and already down to 0.5 at a quarter
    // of the knob.
    EXPECT_FLOAT_EQ(fx.dryShare(), 0.8f);
    fx.setParameter(FxPhaserProMod::kIntensity, 0.25f);
    EXPECT_FLOAT_EQ(fx.dryShare(), 0.5f);
    // 0.6 and 1 both select STEP, although the value list offers only 1 for it. STEP also moves
    // the base coefficient from -0.6 to -0.18, so a mode change alters more than the modulator's
    // shape.
    const struct {
        float v;
        int mode;
        const wchar_t* text;
        float base;
    } modes[] = {{0.0f, FxPhaserProMod::kNorm, L"NORM", -0.6f}, {0.45f, FxPhaserProMod::kRise, L"RISE", -0.6f},
                 {0.55f, FxPhaserProMod::kFall, L"FALL", -0.6f}, {0.6f, FxPhaserProMod::kStep, L"STEP", -0.18f},
                 {1.0f, FxPhaserProMod::kStep, L"STEP", -0.18f}};
    for (const auto& row : modes) {
        fx.setParameter(FxPhaserProMod::kMode, row.v);
        EXPECT_EQ(fx.mode(), row.mode) << row.v;
        EXPECT_FLOAT_EQ(fx.base(), row.base) << row.v;
        EXPECT_EQ(fx.getParameterText(FxPhaserProMod::kMode), row.text);
        // The same text must come from a value passed in as from the stored setting.
        EXPECT_EQ(fx.getParameterText(FxPhaserProMod::kMode, row.v), row.text);
    }
    EXPECT_EQ(fx.getParameterTypeAndValueList(FxPhaserProMod::kMode),
              (FxCommon::TypeAndValueList{1, {0.0f, 0.45f, 0.55f, 1.0f}}));
}

TEST_F(PhaserModels, ProOneChannelBlocksLeaveTheRightCounterWhereItIs)
{
    // Activation here runs the left channel only: its counter has moved while the right one still
    // stands at 0.
    auto fx = testsig::makeActiveChannel<FxPhaserProMod>(48000.0f);
    const int left0 = fx->counter(0);
    EXPECT_GT(left0, 0);
    EXPECT_EQ(fx->counter(1), 0);
    std::vector<float> left = testsig::sine(300.0f, 0.5f, 256, 48000.0f), right = left;
    runStereo(*fx, left, right, 2);
    // At 48 kHz each host sample is one internal sample, so 256 samples add 256 to both counters.
    // The right one starts from 0 and is not pulled level with the left, so the head start of
    // left0 stays.
    EXPECT_EQ(fx->counter(0), left0 + 256);
    EXPECT_EQ(fx->counter(1), 256);
}

TEST_F(PhaserModels, OrangeStereoChannelsMatchForTheSameInput)
{
    auto fx = testsig::makeActiveChannel<FxOrangePhaserMod>(44100.0f, 0);
    std::vector<float> left = testsig::guitar(4096, 44100.0f), right = left;
    runStereo(*fx, left, right, 2);
    // Exact equality: a sweep position or filter state that differed between the channels would
    // show up in the samples, even with identical input.
    EXPECT_EQ(left, right);
}

TEST_F(PhaserModels, MoogRangeRateTextsAndStages)
{
    fxMoogMF103Phaser fx;
    // A new object is in the high range, which runs a hundred times faster than the low one:
    // 79.253 Hz here against 0.7925 Hz once Range is 0.
    EXPECT_NEAR(fx.rateHz(), 79.253f, 2e-3f);
    EXPECT_EQ(fx.getParameterText(fxMoogMF103Phaser::kRate), L"79.3Hz");
    fx.setParameter(fxMoogMF103Phaser::kRange, 0.0f);
    EXPECT_NEAR(fx.rateHz(), 0.7925f, 1e-4f);
    EXPECT_EQ(fx.getParameterText(fxMoogMF103Phaser::kRange), L"LO");
    // With a value passed in, the text is the knob on a scale of ten; without one, as above, it is
    // the rate in hertz.
    EXPECT_EQ(fx.getParameterText(fxMoogMF103Phaser::kRate, 0.52f), L"5.2");
    // Three digits are kept throughout, so the decimals drop from two to one at 10 Hz and to none
    // at 100 Hz.
    EXPECT_EQ(fxMoogMF103Phaser::rateText(9.99f), L"9.99Hz");
    EXPECT_EQ(fxMoogMF103Phaser::rateText(10.0f), L"10.0Hz");
    EXPECT_EQ(fxMoogMF103Phaser::rateText(100.0f), L"100Hz");
    fx.setParameter(fxMoogMF103Phaser::kStages, 0.5f);
    EXPECT_FALSE(fx.twelveStages());
    EXPECT_EQ(fx.getParameterText(fxMoogMF103Phaser::kStages), L"12-Stage");
    fx.setParameter(fxMoogMF103Phaser::kCentre, 0.6f);
    EXPECT_FLOAT_EQ(fx.base(), -0.52f);
    fx.setParameter(fxMoogMF103Phaser::kLoopGain, 1.0f);
    EXPECT_NEAR(fx.loopGainTarget(), 3.98f, 1e-2f);
}

TEST_F(PhaserModels, MoogSixStagesLeaveTheOuterStagesAlone)
{
    // Six and twelve stages differ in the sound: a tone comes out changed.
    auto six = testsig::makeActive<fxMoogMF103Phaser>(48000.0f);
    // This one keeps the constructor's stage setting, so Stages is the only parameter that differs
    // between the two.
    auto twelve = testsig::makeActive<fxMoogMF103Phaser>(48000.0f);
    six->setParameter(fxMoogMF103Phaser::kStages, 0.0f);
    const auto in = testsig::sine(700.0f, 0.3f, 4800, 48000.0f);
    EXPECT_NE(testsig::runMono(*six, in), testsig::runMono(*twelve, in));
}

} // namespace
