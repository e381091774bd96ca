/*
 * Drives the mono preamp effect by parameter index and by audio block, and reads the outcome back
 * from the engine behind it. Parameter 0 picks the amplifier in steps of 0.001 and parameter 1 is
 * the gain; the tests check that the gain is kept when the model or the rate changes, and how
 * values appear as text. The last test plays the same input through the multi-channel wrapper and
 * through two separate mono effects, which have to agree sample for sample.
 */
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "Vantor/src/compatibility/tarn_one/PreampAdapter.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class VantorPreampAdapter : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 48000.0f; }
    // As a member it takes effect before SetUp() runs and lasts until the fixture is destroyed, so
    // it covers the whole test body.
    platform::ScopedFlushToZero ftz_;
};

TEST_F(VantorPreampAdapter, ModelValuesRoundToTheNearestAmplifier)
{
    struct Row {
        float value;
        const char* preset;
        const wchar_t* name;
    };
    // The amplifier number is the value times 1000, rounded: 0.0074 gives 7 and 0.0076 gives 8.
    // Numbers with no amplifier, such as 500 from 0.5 or -2 from -0.002, select number 0, the
    // EVH5150III.
    const Row rows[] = {
        {0.0074f, "orra", L"Orra"},         {0.0076f, "hk_switch_blade", L"SwitchBlade"},
        {0.001f, "mesa_dual_rectifier", L"DualRectifier"}, {0.006f, "diezel_vh4", L"DiezelVH4"},
        {0.5f, "evh_5150iii", L"EVH5150III"}, {-0.002f, "evh_5150iii", L"EVH5150III"},
    };
    PreampAdapter fx;
    EXPECT_EQ(fx.engine().currentPresetId(), "evh_5150iii");
    for (const Row& r : rows) {
        fx.setParameter(0, r.value);
        EXPECT_EQ(fx.engine().currentPresetId(), r.preset) << r.value;
        EXPECT_EQ(fx.getCurrentModelName(), r.name);
    }
}

TEST_F(VantorPreampAdapter, GainSurvivesAModelChangeAndARateChange)
{
    PreampAdapter fx;
    EXPECT_EQ(fx.engine().gainKnob().knob(), 0.5f);
    fx.setParameter(1, 0.8f);
    fx.setParameter(0, 0.003f);
    EXPECT_EQ(fx.engine().gainKnob().knob(), 0.8f);
    fx.prepare(96000.0f, fx.maxBlockSize());
    EXPECT_EQ(fx.engine().gainKnob().knob(), 0.8f);
    // Eight times the new 96 kHz rate, so the change has reached the engine's stages.
    EXPECT_EQ(fx.engine().stage(2).sampleRate(), 768000.0);
    EXPECT_EQ(fx.engine().currentPresetId(), "mesa_mark_iv");
}

TEST_F(VantorPreampAdapter, ParametersAndTexts)
{
    PreampAdapter fx;
    EXPECT_EQ(fx.getNumParameters(), 2);
    EXPECT_EQ(fx.getParameter(2), 0.0f);
    fx.setParameter(2, 0.7f);
    EXPECT_EQ(fx.getParameter(2), 0.0f);
    EXPECT_EQ(fx.getParameterText(1, 0.5f), L"[Pre:EVH5150III] Gain 5.0");
    // A model value is formatted like a knob, ten times the value with one decimal, so 0.002
    // becomes 0.02 and prints as 0.0. The name in brackets belongs to the value passed in, not to
    // the current model.
    EXPECT_EQ(fx.getParameterText(0, 0.002f), L"[Pre:SLO100] 0.0");
    EXPECT_EQ(fx.getParameterText(5, 0.5f), L"[Pre:EVH5150III] 5.0");
    EXPECT_EQ(fx.getParameterText(1), L"5.0");
    // The model is a choice of nine whose last value selects the last amplifier.
    const auto models = fx.getParameterTypeAndValueList(0);
    EXPECT_EQ(models.first, 1);
    ASSERT_EQ(models.second.size(), 9u);
    EXPECT_EQ(fx.getParameterText(0, models.second.back()), L"[Pre:SwitchBlade] 0.1");
    const auto gain = fx.getParameterTypeAndValueList(1);
    EXPECT_EQ(gain.first, 0);
    EXPECT_EQ(gain.second, (std::vector<float>{0.0f, 1.0f}));
}

// Run by the wrapper, one instance per channel: each channel gets its own
// preamp's output, and no instance writes past its own channel.
TEST_F(VantorPreampAdapter, TwoChannelsEachGetTheirOwnSignal)
{
    DravikLib::MultiChannelFx stereo("Amp.PreampX");
    stereo.setChannels(2);
    stereo.setSampleRate(48000.0f);
    stereo.setParameter(0, 0.007f);
    stereo.powerOn(true);
    PreampAdapter left, right;
    for (PreampAdapter* mono : {&left, &right}) {
        mono->setParameter(0, 0.007f);
        mono->powerOn(true);
    }

    const int n = 256;
    std::vector<float> source[2] = {std::vector<float>(n), std::vector<float>(n)};
    GuitarSignal(48000.0f, 1).fill(source[0].data(), n);
    GuitarSignal(48000.0f, 9).fill(source[1].data(), n);
    for (int block = 0; block < 4; ++block) {
        std::vector<float> in[2] = {source[0], source[1]};
        std::vector<float> monoIn[2] = {source[0], source[1]};
        // Each output channel sits between guard samples.
        std::vector<float> out[2] = {std::vector<float>(n + 2, 7.0f), std::vector<float>(n + 2, 7.0f)};
        std::vector<float> spare(n, 5.0f);
        // The third entries lie past the two channels passed to process(), so an instance for
        // channel 1 that wrote to the entry after its own would hit spare.
        float* ins[3] = {in[0].data(), in[1].data(), in[1].data()};
        float* outs[3] = {out[0].data() + 1, out[1].data() + 1, spare.data()};
        stereo.process({2, n, ins, outs, ins});

        std::vector<float> expected[2] = {std::vector<float>(n), std::vector<float>(n)};
        for (int c = 0; c < 2; ++c) {
            float* mi[1] = {monoIn[c].data()};
            float* mo[1] = {expected[c].data()};
            (c == 0 ? left : right).process({1, n, mi, mo, mi});
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(out[c][static_cast<size_t>(i) + 1], expected[c][static_cast<size_t>(i)]) << "channel " << c << " sample " << i;
            EXPECT_EQ(out[c].front(), 7.0f);
            EXPECT_EQ(out[c].back(), 7.0f);
        }
        EXPECT_EQ(spare, std::vector<float>(n, 5.0f));
        // If both channels played the same signal, the comparisons above could not tell a mix-up
        // of channels.
        EXPECT_NE(expected[0], expected[1]);
    }
}

} // namespace
