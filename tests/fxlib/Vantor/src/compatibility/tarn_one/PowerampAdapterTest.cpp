/*
 * Checks the adapter that maps numbered parameters onto a power amp engine: 0 picks the model, 1
 * is master and 2 is presence. Most tests set parameters and read back the engine state or the
 * display text. The last one runs audio through a two-channel wrapper and expects exactly what two
 * separate adapters give. The fixture sets the shared sample rate before each test body builds its
 * adapters.
 */
#include "Lib/MultiChannelFx.h"
#include "Vantor/src/compatibility/tarn_one/PowerampAdapter.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// ftz_ is a member so that its scope spans the whole test, including the audio runs.
class VantorPowerampAdapter : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 48000.0f; }
    platform::ScopedFlushToZero ftz_;
};

TEST_F(VantorPowerampAdapter, ModelValuesRoundToTheNearestAmplifier)
{
    struct Row {
        float value;
        const char* preset;
        const wchar_t* name;
    };
    // The model number is the value times 1000, rounded: 7.4 gives 7 and 7.6 gives 8. A value far
    // out of range, such as 2.0, selects model 0 and not the last one.
    const Row rows[] = {
        {0.0074f, "orra-poweramp", L"Orra"},
        {0.0076f, "hk_switch_blade-poweramp", L"SwitchBlade"},
        {0.0f, "evh5150iii-poweramp", L"EVH5150III"},
        {0.004f, "orange_rockerverb_100_mkii-poweramp", L"OrangeRockerverb"},
        {2.0f, "evh5150iii-poweramp", L"EVH5150III"},
    };
    PowerampAdapter fx;
    for (const Row& r : rows) {
        fx.setParameter(0, r.value);
        EXPECT_EQ(fx.engine().currentPresetId(), r.preset) << r.value;
        EXPECT_EQ(fx.getCurrentModelName(), r.name);
    }
}

TEST_F(VantorPowerampAdapter, MasterAndPresenceSurviveAModelChange)
{
    PowerampAdapter fx;
    // Master passes through a power curve, so the default of 0.5 reaches the engine as about
    // 0.607, while presence is handed over as it is.
    EXPECT_FLOAT_EQ(fx.engine().masterTarget(), std::pow(0.5f, 0.72f));
    EXPECT_EQ(fx.engine().presence(), 0.0f);
    fx.setParameter(1, 0.3f);
    fx.setParameter(2, 0.9f);
    // The model changes after both controls were set, so the engine has to hold their values under
    // the new preset.
    fx.setParameter(0, 0.006f);
    EXPECT_EQ(fx.engine().currentPresetId(), "diezel_vh4-poweramp");
    EXPECT_FLOAT_EQ(fx.engine().masterTarget(), std::pow(0.3f, 0.72f));
    EXPECT_EQ(fx.engine().presence(), 0.9f);
    EXPECT_EQ(fx.getParameter(1), 0.3f);
    // An index past the last parameter reads as zero.
    EXPECT_EQ(fx.getParameter(3), 0.0f);
}

TEST_F(VantorPowerampAdapter, Texts)
{
    PowerampAdapter fx;
    fx.setParameter(0, 0.007f);
    EXPECT_EQ(fx.getParameterText(1, 0.5f), L"[PA:Orra] Master 5.0");
    EXPECT_EQ(fx.getParameterText(2, 0.25f), L"[PA:Orra] Presence 2.5");
    // The label follows the model value passed in, not the current model. The number is the value
    // times ten, so 0.001 prints as 0.0 and the last entry of the list below as 0.1.
    EXPECT_EQ(fx.getParameterText(0, 0.001f), L"[PA:DualRectifier] 0.0");
    EXPECT_EQ(fx.getParameterText(3, 1.0f), L"[PA:Orra] 10.0");
    // Without a value the text shows the current setting and leaves out the model label.
    EXPECT_EQ(fx.getParameterText(1), L"5.0");
    const auto models = fx.getParameterTypeAndValueList(0);
    EXPECT_EQ(models.first, 1);
    ASSERT_EQ(models.second.size(), 9u);
    EXPECT_EQ(fx.getParameterText(0, models.second.back()), L"[PA:SwitchBlade] 0.1");
}

TEST_F(VantorPowerampAdapter, TwoChannelsEachGetTheirOwnSignal)
{
    DravikLib::MultiChannelFx stereo("Amp.PowerampX");
    stereo.setChannels(2);
    stereo.setSampleRate(48000.0f);
    stereo.setParameter(0, 0.002f);
    stereo.powerOn(true);
    PowerampAdapter left, right;
    for (PowerampAdapter* mono : {&left, &right}) {
        mono->setParameter(0, 0.002f);
        mono->powerOn(true);
    }
    const int n = 128;
    std::vector<float> source[2] = {std::vector<float>(n), std::vector<float>(n)};
    // Different seeds give the channels different signals, so swapped channels or shared filter
    // state would show up.
    GuitarSignal(48000.0f, 3).fill(source[0].data(), n);
    GuitarSignal(48000.0f, 4).fill(source[1].data(), n);
    for (int block = 0; block < 4; ++block) {
        // The input pointers are writable, so every run gets fresh copies of the source.
        std::vector<float> in[2] = {source[0], source[1]};
        std::vector<float> out[2] = {std::vector<float>(n + 2, 7.0f), std::vector<float>(n + 2, 7.0f)};
        std::vector<float> spare(n, 5.0f);
        float* ins[3] = {in[0].data(), in[1].data(), in[1].data()};
        // Each output starts one sample into a buffer of n + 2, leaving a guard value of 7 at both
        // ends. The third channel lies beyond the two in use and must keep its fives.
        float* outs[3] = {out[0].data() + 1, out[1].data() + 1, spare.data()};
        stereo.process({2, n, ins, outs, ins});
        for (int c = 0; c < 2; ++c) {
            std::vector<float> monoIn = source[c], expected(n);
            float* mi[1] = {monoIn.data()};
            float* mo[1] = {expected.data()};
            (c == 0 ? left : right).process({1, n, mi, mo, mi});
            // Exact equality over four blocks also covers the state each channel carries from one
            // block to the next.
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(out[c][static_cast<size_t>(i) + 1], expected[static_cast<size_t>(i)]) << c << " " << i;
            EXPECT_EQ(out[c].front(), 7.0f);
            EXPECT_EQ(out[c].back(), 7.0f);
        }
        EXPECT_EQ(spare, std::vector<float>(n, 5.0f));
    }
}

} // namespace
