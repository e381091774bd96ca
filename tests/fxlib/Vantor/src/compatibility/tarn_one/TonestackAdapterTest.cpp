/*
 * Compares the tone stack effect with a tone stack runtime set up by hand. The adapter keeps knob
 * values as they were given; for the sound it limits them, remaps them by the chosen model and
 * applies that model's gain, and the tests observe these steps in the output blocks. The helpers
 * make a fixed guitar input and play one block through an effect, whose state carries over from
 * call to call. Other tests cover creation by name, default knobs, texts and value lists.
 */
#include "Lib/FxRegistry.h"
#include "Vantor/src/compatibility/tarn_one/TonestackAdapter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::vector<float> guitar(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    GuitarSignal(44100.0f).fill(v.data(), n);
    return v;
}

// Runs one block of channel 0 with a second output channel that must stay untouched.
std::vector<float> play(TonestackAdapter& fx, const std::vector<float>& input)
{
    // The effect gets a copy because process() takes non-const pointers, while callers reuse the
    // same input for several blocks and effects.
    auto in = input;
    std::vector<float> out(in.size()), spare(in.size(), 3.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), spare.data()};
    fx.process({1, static_cast<int>(in.size()), ins, outs, ins});
    for (float v : spare)
        EXPECT_EQ(v, 3.0f);
    return out;
}

class VantorTonestackAdapter : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(VantorTonestackAdapter, IsRegisteredAndStartsWithTheRemappedDefaultKnobs)
{
    std::unique_ptr<DravikLib::IFxCommon> created(DravikLib::CreateFx("Amp.TonestackX"));
    ASSERT_NE(dynamic_cast<TonestackAdapter*>(created.get()), nullptr);
    TonestackAdapter fx;
    EXPECT_EQ(fx.getNumParameters(), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(fx.getParameter(i), 0.5f);
    EXPECT_EQ(fx.getParameter(0), 0.0f);
    EXPECT_EQ(fx.getCurrentModelName(), L"EVH5150III");
}

// Each model's remap, seen through the sound: the adapter with knobs k
// sounds like a runtime of the model's table at the remapped knobs, after
// the model's make-up gain.
TEST_F(VantorTonestackAdapter, ModelsRemapTheKnobsAndApplyTheirGain)
{
    struct Row {
        float model;
        const ToneStackTable* table;
        float gain, bass, mid, treble; // remapped from knobs 0.2, 0.4, 0.6
        const wchar_t* name;
    };
    // In the first row bass 0.2 becomes 0.17 and treble 0.6 becomes 0.7, while mid stays 0.4. The
    // last two rows lie outside the nine models: they get the first model's table, gain and name,
    // but their knobs pass through without its remap.
    const Row rows[] = {
        {0.000f, &EVH_5150III_Table, 2.710192f, 0.2f * 0.85f, 0.4f, 0.6f * 0.75f + 0.25f, L"EVH5150III"},
        {0.001f, &Rectifier_Table, 3.162278f, 0.2f * 0.8f, 0.4f, 0.6f * 0.6f + 0.2f, L"Rectifier"},
        {0.002f, &SLO100_Table, 2.215644f, 0.2f, 0.4f, 0.6f * 0.8f + 0.2f, L"SLO100"},
        {0.003f, &Mark_IV_Table, 5.854638f, 0.2f * 0.65f, 0.4f, 0.6f, L"MarkIV"},
        {0.004f, &Orange_rockverb_Table, 2.443431f, 0.2f * 0.5f + 0.4f, 0.4f, 0.6f * 0.6f + 0.2f, L"OrangeRockerverb"},
        {0.005f, &PRS_Archon_Table, 2.485994f, 0.2f, 0.4f * 0.5f, 0.6f * 0.6f + 0.2f, L"PRSArchon"},
        {0.006f, &VH4_Table, 2.77332f, 0.2f, 0.4f, 0.6f * 0.8f + 0.2f, L"VH4"},
        {0.007f, &EVH_5150III_Table, 2.710192f, 0.2f, 0.4f, 0.6f * 0.5f + 0.3f, L"Orra"},
        {0.008f, &SwitchBlade_Table, 5.854638f, 0.2f * 0.8f + 0.2f, 0.4f, 0.6f * 0.5f + 0.3f, L"SwitchBlade"},
        {0.009f, &EVH_5150III_Table, 2.710192f, 0.2f, 0.4f, 0.6f, L"EVH5150III"},
        {-0.001f, &EVH_5150III_Table, 2.710192f, 0.2f, 0.4f, 0.6f, L"EVH5150III"},
    };
    const auto in = guitar(256);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.model);
        TonestackAdapter fx;
        fx.setParameter(1, 0.2f);
        fx.setParameter(2, 0.4f);
        fx.setParameter(3, 0.6f);
        // Chosen after the knobs, so the new model's remap has to reach values that are already
        // stored, not only knobs moved later.
        fx.setParameter(0, r.model);
        fx.powerOn(true);
        EXPECT_EQ(fx.getCurrentModelName(), r.name);
        // Past the power fade-in.
        for (int i = 0; i < 3; ++i)
            play(fx, in);
        // Drops the filter state left by the blocks above, because the runtime below starts
        // without any and both have to begin alike.
        fx.reset();
        const auto out = play(fx, in);

        ToneStackRuntime runtime;
        runtime.table = r.table;
        runtime.initialise(44100.0f);
        runtime.setKnobs(r.bass, r.mid, r.treble);
        std::vector<float> expected(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            expected[i] = in[i] * r.gain;
        runtime.process(expected.data(), expected.data(), 256);
        // The margin grows with the sample: 1e-5 near zero and 2e-5 where the expected value is 1.
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-5f * (1.0f + std::fabs(expected[i]))) << i;
    }
}

TEST_F(VantorTonestackAdapter, KnobsBeyondTheRangeSoundAsTheirLimitsAndToneChangesNothing)
{
    TonestackAdapter a, b;
    for (TonestackAdapter* fx : {&a, &b})
        fx->powerOn(true);
    a.setParameter(1, -1.0f);
    a.setParameter(3, 3.0f);
    b.setParameter(1, 0.0f);
    b.setParameter(3, 1.0f);
    b.setParameter(4, 0.9f);
    // The parameter keeps the value it was given; the limit applies only to what the sound uses.
    EXPECT_EQ(a.getParameter(1), -1.0f);
    EXPECT_EQ(a.getParameter(9), 0.0f);
    a.setParameter(9, 0.3f);
    const auto in = guitar(512);
    // Tone is 0.9 in b and still at its default 0.5 in a, so exact equality covers the limits and
    // the unused knob together.
    EXPECT_EQ(play(a, in), play(b, in));
}

TEST_F(VantorTonestackAdapter, TextsCarryTheModelName)
{
    TonestackAdapter fx;
    EXPECT_EQ(fx.getParameterText(4, 0.5f), L"[TS:EVH5150III] Tone 5.0");
    EXPECT_EQ(fx.getParameterText(1, 0.25f), L"[TS:EVH5150III] Bass 2.5");
    EXPECT_EQ(fx.getParameterText(2, 1.0f), L"[TS:EVH5150III] Mid 10.0");
    EXPECT_EQ(fx.getParameterText(3, 0.0f), L"[TS:EVH5150III] Treble 0.0");
    EXPECT_EQ(fx.getParameterText(0, 0.003f), L"[TS:MarkIV] 0.0");
    EXPECT_EQ(fx.getParameterText(7, 0.5f), L"[TS:EVH5150III] 5.0");
    fx.setParameter(0, 0.007f);
    EXPECT_EQ(fx.getParameterText(1, 0.5f), L"[TS:Orra] Bass 5.0");
    EXPECT_EQ(fx.getParameterText(1), L"5.0");
    // Without a value argument the text shows the stored value and leaves out the name. The stored
    // model value 0.007 times ten is 0.07, which prints as 0.1.
    EXPECT_EQ(fx.getParameterText(0), L"0.1");
    EXPECT_EQ(fx.getParameterName(2), L"2");

    const auto models = fx.getParameterTypeAndValueList(0);
    EXPECT_EQ(models.first, 1);
    ASSERT_EQ(models.second.size(), 9u);
    EXPECT_FLOAT_EQ(models.second[7], 0.007f);
    EXPECT_EQ(fx.getParameterTypeAndValueList(1).first, 0);
}

} // namespace
