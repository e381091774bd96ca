/*
 * Checks the preamp adapter from its 114 numbered parameters down to the sound of the engine it
 * wraps. Edits by index, by stage number or by filter key change a working record and raise
 * presetChanged(); the next block, or a call to prepare(), brings the record into the engine,
 * while the gain knob acts at once. parametersOf() writes a record out in parameter order, so that
 * records can be compared whole and a compiled-in one can be entered through the parameters. Tests
 * that look at pending edits call activate() first, because a new adapter starts with the flag
 * raised.
 */
#include "Vantor/src/compatibility/tarn_one/UniversalPreampAdapter.h"

#include "Vantor/src/preamp/Preamp.h"
#include "Vantor/src/preamp/presets/PreampPresets.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using qv::vantor::presets::FilterDef;
using qv::vantor::presets::PreampPreset;
using qv::vantor::presets::StageDef;
using P = UniversalPreampAdapter;

constexpr float kRate = 48000.0f;

// Every parameter value that plays the record, in parameter order: gain knob,
// gain-knob model, three stages, the fourteen filters, the dynamic response.
std::vector<float> parametersOf(const PreampPreset& p, float gainKnob, int gainKnobModel)
{
    // The knob position is not part of the record, and the record holds the model as a table
    // pointer and an id, so the caller passes both numbers.
    std::vector<float> v = {gainKnob, static_cast<float>(gainKnobModel)};
    // Eight values for each stage from index 2, so the stages start at 2, 10 and 18; the pre-gain
    // of stage 2 is index 11.
    for (const StageDef* s : {&p.stage1, &p.stage2, &p.stage3})
        v.insert(v.end(), {static_cast<float>(s->type), s->preGain, s->postGain, s->bias, s->biasShiftMax, s->fuzzCeiling,
                           static_cast<float>(s->fuzzMode), s->fuzzKnee});
    // The groups differ in size: stage2Post and postEQ have three filters, the others two. With
    // five values each from index 26, filter k starts at 26 + 5k, so stage2Post[1], k = 7, has its
    // type at 61 and its gain at 65.
    const FilterDef* filters[] = {&p.stage1Pre[0],  &p.stage1Pre[1],  &p.stage1Post[0], &p.stage1Post[1], &p.stage2Pre[0],
                                  &p.stage2Pre[1],  &p.stage2Post[0], &p.stage2Post[1], &p.stage2Post[2], &p.stage3Pre[0],
                                  &p.stage3Pre[1],  &p.postEQ[0],     &p.postEQ[1],     &p.postEQ[2]};
    for (const FilterDef* f : filters)
        v.insert(v.end(), {static_cast<float>(f->type), static_cast<float>(f->order), f->fc, f->Q, f->gain});
    auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    // The last 18 values, indices 96 to 113. The three switches are at 107 to 109 and travel as 0
    // or 1, since a parameter is a float.
    v.insert(v.end(), {p.sagDepth_dB, p.sagAttack_ms, p.sagRelease_ms, p.gridAttack_ms, p.gridRelease_ms, p.fcLP_idle,
                       p.fcLP_max, p.fcLP_idle_early, p.fcLP_max_early, p.fcHP_idle, p.fcHP_max, flag(p.millerLP_dyn),
                       flag(p.earlyMiller_dyn), flag(p.gridHP_dyn), p.expanderThresh_dB, p.expanderRatio,
                       p.expanderAttack_ms, p.expanderRelease_ms});
    return v;
}

// A library rate for the test's own effects, restored afterwards.
class UniversalPreamp : public ::testing::Test {
protected:
    UniversalPreamp() { LibCommon::sampleRate = kRate; }
    ~UniversalPreamp() override { LibCommon::sampleRate = previous_; }

    // The effect switched on and past its power fade on silence.
    static void activate(FxCommon& fx)
    {
        fx.powerOn(true);
        // Four blocks, where the power switch needs two at 48 kHz: the first fades out and the
        // other three reach the engine. A test that needs the engine's history to match a
        // reference exactly therefore runs its own 512 samples instead.
        run(fx, std::vector<float>(1024, 0.0f), 256);
    }

    static std::vector<float> run(FxCommon& fx, const std::vector<float>& in, int block)
    {
        return testsig::runMono(fx, in, block);
    }

    // Repeatable for a given seed, so a test can build the same signal again and compare it with a
    // buffer that should be untouched.
    static std::vector<float> guitar(int n, uint32_t seed = 1)
    {
        return testsig::guitar(n, kRate, seed);
    }

    platform::ScopedFlushToZero ftz_;

private:
    // Takes the old rate before the constructor body overwrites the global, because member
    // initialisers run first.
    float previous_ = LibCommon::sampleRate;
};

TEST_F(UniversalPreamp, StartsFromTheDocumentedWorkingRecord)
{
    P fx;
    // Eight values a row in the order of parametersOf(): type, pre-gain, post-gain, bias, bias
    // shift, then the three fuzz values.
    const std::vector<float> stages = {
        1, 2.511886f,  1,          0, -0.1f, 0,     0, 0,     // stage 1
        5, 44.668358f, 0.7943282f, 0, 0,     0.65f, 3, 0.03f, // stage 2
        3, 31.622776f, 0.17782794f, 0, -0.1f, 0,    0, 0,     // stage 3
    };
    // Five values for each filter: type, order, fc, Q and gain. Type 6 is Bypass, so several of
    // these filters carry figures but are switched out.
    const std::vector<float> filters = {
        0, 1, 80,   0.7f, 0,  6, 2, 1200, 0.707f, 1,  // stage1Pre
        0, 1, 80,   0.7f, 0,  1, 1, 6500, 0.707f, 0,  // stage1Post
        6, 2, 3300, 0.7f, 2,  6, 2, 1200, 0.707f, -3, // stage2Pre
        0, 1, 80,   0.7f, 0,  6, 2, 3500, 0.707f, 3,  6, 1, 6000, 0.707f, 0, // stage2Post
        6, 2, 4600, 1.3f, 4,  6, 1, 100,  0.7f,   0,  // stage3Pre
        6, 2, 2000, 0.7f, 6,  3, 2, 1200, 0.7f,   -3, 3, 2, 5200, 1,      2, // postEQ
    };
    const std::vector<float> dynamics = {3, 1, 150, 0.3f, 3, 4000, 8000, 4000, 8000, 50, 80, 1, 1, 0, -72, 2.5f, 0.3f, 90};
    std::vector<float> expected = {0.5f, 0.0f};
    for (const auto* part : {&stages, &filters, &dynamics})
        expected.insert(expected.end(), part->begin(), part->end());
    // 2 + 24 + 70 + 18 = 114. This is an ASSERT because the loop below indexes the table up to 113
    // and would read past the end of a shorter one.
    ASSERT_EQ(expected.size(), 114u);

    EXPECT_EQ(fx.getNumParameters(), 114);
    for (int i = 0; i < 114; ++i)
        EXPECT_FLOAT_EQ(fx.getParameter(i), expected[static_cast<size_t>(i)]) << "parameter " << i;
    // Compared exactly, and with the knob and model passed in, so this tests the record itself;
    // the loop above tested the stored parameter values.
    EXPECT_EQ(parametersOf(fx.workingPreset(), 0.5f, 0), expected);
    EXPECT_STREQ(fx.workingPreset().id, "universal");
    EXPECT_STREQ(fx.workingPreset().displayName, "Universal");
    // Model 0 has to arrive as the address of this table, since parametersOf() only echoes the
    // model number it is given.
    EXPECT_EQ(fx.workingPreset().gainKnobTable, &qv::vantor::dsp::EVH_5150III_gainKnobTable);
    EXPECT_FALSE(fx.workingPreset().reservedFlag);
    EXPECT_TRUE(fx.presetChanged()) << "the first block applies the record";
    EXPECT_EQ(fx.getParameterText(3), L"2.51");
}

TEST_F(UniversalPreamp, ValueTextsNameEnumerationsByWholePart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Names follow the whole part, cut toward zero, so -0.5 still names type 0 while -1 names
    // nothing. 1e20 and NaN do not fit an int and must be caught before the cast. Filter orders
    // begin at 1, so 0.5 becomes 0 and is Unknown. The switches are not truncated but compared
    // with 0.5: 0.51 is Enabled and 0.5 itself is Disabled.
    struct Row {
        int index;
        float value;
        const wchar_t* text;
    } rows[] = {
        {0, 0.5f, L"0.50"},
        {96, 1200.0f, L"1200.00"},
        {6, -0.1f, L"-0.10"},
        {1, 0.0f, L"EVH 5150III"},
        {1, 1.0f, L"Rectifier"},
        {1, 2.0f, L"SLO100"},
        {1, 3.0f, L"VH4"},
        {1, 4.9f, L"OR30"},
        {1, 5.0f, L"Unknown"},
        {1, -1.0f, L"Unknown"},
        {2, 0.0f, L"TRIODE_SOFT"},
        {10, 4.0f, L"COLD_CLIP_ULTRA"},
        {18, 6.5f, L"DIODE_SHARP_CLIP"},
        {2, -0.5f, L"TRIODE_SOFT"}, // truncated toward zero
        {2, 9.0f, L"Unknown"},
        {2, 1e20f, L"Unknown"},
        {2, nan, L"Unknown"},
        {8, 0.0f, L"Vintage"},
        {16, 2.0f, L"HardEdge"},
        {24, 3.0f, L"VintageDriveIn"},
        {24, 4.0f, L"Unknown"},
        {26, 2.7f, L"LowShelf"},
        {61, 5.0f, L"Notch"},
        {91, 6.0f, L"Bypass"},
        {91, 7.0f, L"Unknown"},
        {27, 1.0f, L"First-Order (6dB/oct)"},
        {92, 2.9f, L"Second-Order (12dB/oct)"},
        {27, 0.5f, L"Unknown"},
        {27, 3.0f, L"Unknown"},
        {107, 1.0f, L"Enabled"},
        {108, 0.5f, L"Disabled"},
        {109, 0.51f, L"Enabled"},
        {28, 1200.0f, L"1200.00"}, // fc
        {113, 90.0f, L"90.00"},
    };
    P fx;
    for (const Row& row : rows)
        EXPECT_EQ(fx.getParameterText(row.index, row.value), row.text) << "index " << row.index << " value " << row.value;
}

TEST_F(UniversalPreamp, DiscreteParametersListTheirEnumerationNumbers)
{
    using List = std::vector<float>;
    const List tubes = {0, 1, 2, 3, 4, 5, 6};
    // The second field is 1 for a parameter with a fixed list and 0 for a continuous one, whose
    // list is empty. Filter types share the list of the tubes because both run from 0 to 6; filter
    // orders list only 1 and 2.
    struct Row {
        int index;
        int type;
        List values;
    } rows[] = {
        {0, 0, {}},       {1, 1, {0, 1, 2, 3, 4}}, {2, 1, tubes},   {18, 1, tubes},  {3, 0, {}},
        {8, 1, {0, 1, 2, 3}}, {26, 1, tubes},      {27, 1, {1, 2}}, {93, 0, {}},     {96, 0, {}},
        {107, 1, {0, 1}}, {109, 1, {0, 1}},        {110, 0, {}},
    };
    P fx;
    for (const Row& row : rows) {
        const auto [type, values] = fx.getParameterTypeAndValueList(row.index);
        EXPECT_EQ(type, row.type) << "index " << row.index;
        EXPECT_EQ(values, row.values) << "index " << row.index;
    }
}

// Checks each edit twice: in the record, which may cut, refuse or replace the value, and in the
// stored parameter, which must return it unaltered. Stage and filter types out of range keep the
// former type, so 3e9, too large for a 32-bit int, leaves stage 2 at 5. Filter order and fuzz mode
// are only cut to whole numbers: order 3.9 is stored as 3 and fuzz mode 7 as 7.
TEST_F(UniversalPreamp, EditsLandInTheirRecordFields)
{
    struct Row {
        const char* what;
        int index;
        float value;
        bool (*holds)(const PreampPreset&);
    } rows[] = {
        {"stage1Pre[0] type takes the whole part", 26, 2.7f, [](const PreampPreset& p) { return p.stage1Pre[0].type == FilterDef::LowShelf; }},
        {"stage type out of range keeps the type", 2, 9.0f, [](const PreampPreset& p) { return p.stage1.type == 1; }},
        {"huge stage type keeps the type", 10, 3e9f, [](const PreampPreset& p) { return p.stage2.type == 5; }},
        {"filter type out of range keeps the type", 91, -1.0f, [](const PreampPreset& p) { return p.postEQ[2].type == FilterDef::HighShelf; }},
        {"0.5 is not above 0.5", 108, 0.5f, [](const PreampPreset& p) { return !p.earlyMiller_dyn; }},
        {"switch on above 0.5", 109, 0.75f, [](const PreampPreset& p) { return p.gridHP_dyn; }},
        {"stage2Post[1] gain", 65, -4.5f, [](const PreampPreset& p) { return p.stage2Post[1].gain == -4.5f; }},
        {"stage3Pre[1] fc", 78, 250.0f, [](const PreampPreset& p) { return p.stage3Pre[1].fc == 250.0f; }},
        {"postEQ[0] Q", 84, 2.0f, [](const PreampPreset& p) { return p.postEQ[0].Q == 2.0f; }},
        {"order stored unchecked", 72, 3.9f, [](const PreampPreset& p) { return p.stage3Pre[0].order == 3; }},
        {"fuzz mode stored unchecked", 16, 7.0f, [](const PreampPreset& p) { return p.stage2.fuzzMode == 7; }},
        {"stage 3 fuzz knee", 25, 0.2f, [](const PreampPreset& p) { return p.stage3.fuzzKnee == 0.2f; }},
        {"stage 2 bias", 13, 0.25f, [](const PreampPreset& p) { return p.stage2.bias == 0.25f; }},
        {"model 2 is SLO100", 1, 2.0f, [](const PreampPreset& p) {
             // The table pointer and the curve id must change together. The id is a C string, so
             // its text is compared and not its address.
             return p.gainKnobTable == &qv::vantor::dsp::SLO100_gainKnobTable && std::strcmp(p.gainKnobCurveId, "SLO100") == 0;
         }},
        {"model 5 falls to EVH", 1, 5.0f, [](const PreampPreset& p) {
             return p.gainKnobTable == &qv::vantor::dsp::EVH_5150III_gainKnobTable &&
                    std::strcmp(p.gainKnobCurveId, "EVH_5150III") == 0;
         }},
        {"sag depth", 96, 6.0f, [](const PreampPreset& p) { return p.sagDepth_dB == 6.0f; }},
        {"expander release", 113, 45.0f, [](const PreampPreset& p) { return p.expanderRelease_ms == 45.0f; }},
    };
    for (const Row& row : rows) {
        // A new adapter for each row keeps the edits apart, so a row's "keeps the type" means the
        // type of the default record.
        P fx;
        fx.setParameter(row.index, row.value);
        EXPECT_TRUE(row.holds(fx.workingPreset())) << row.what;
        EXPECT_EQ(fx.getParameter(row.index), row.value) << row.what << ": the value is stored as set";
    }
}

TEST_F(UniversalPreamp, IndicesAndKeysOutsideTheRecordChangeNothing)
{
    P fx;
    activate(fx);
    // Taken after activation, so that the record is compared with its own earlier state and the
    // flag is known to be down before the ignored calls.
    const std::vector<float> before = parametersOf(fx.workingPreset(), 0.5f, 0);
    ASSERT_FALSE(fx.presetChanged());

    fx.setParameter(114, 3.0f);
    fx.setParameter(-1, 3.0f);
    // The keys fail in different ways: an index past the end or negative, a group that does not
    // exist, a bracket missing or reversed, an index that is no number, and no text at all. Each
    // must be dropped without marking the record.
    for (const char* key : {"stage1Pre[2]", "postEQ[3]", "stage2Post[-1]", "stage4Pre[0]", "stage1Pre0]", "stage1Pre[0",
                            "stage1Pre]0[", "stage1Pre[x]", ""})
        fx.updateFilterParameter(key, "fc", 999.0f);
    // Stages count from 0 in this call, so 3 is one past the last, although the record names its
    // stages 1 to 3.
    fx.updateStageParameter(3, "preGain", 9.0f);
    fx.updateStageParameter(-1, "preGain", 9.0f);

    EXPECT_EQ(fx.getParameter(114), 0.0f);
    EXPECT_EQ(parametersOf(fx.workingPreset(), 0.5f, 0), before);
    EXPECT_FALSE(fx.presetChanged());

    // A known key with a name that matches no field still marks the record.
    fx.updateFilterParameter("postEQ[2]", "slope", 1.0f);
    EXPECT_TRUE(fx.presetChanged());
    // The flag says only that an edit was accepted for a known filter; the record's figures are
    // still the same.
    EXPECT_EQ(parametersOf(fx.workingPreset(), 0.5f, 0), before);
}

TEST_F(UniversalPreamp, TheGainKnobActsAtOnceEveryOtherEditAtTheNextBlock)
{
    P fx;
    activate(fx);
    fx.setParameter(P::kGainKnob, 0.8f);
    EXPECT_EQ(fx.engine().gainKnob().knob(), 0.8f);

    fx.setParameter(3, 5.0f);  // stage 1 preGain
    fx.setParameter(10, 0.0f); // stage 2 type
    // No block has run since the edits, so the engine still has the starting pre-gain and stage
    // type, while the knob above has already moved.
    EXPECT_FLOAT_EQ(fx.engine().stage(0).preGain(), 2.511886f);
    EXPECT_EQ(fx.engine().stage(1).type(), qv::vantor::dsp::FUZZ_CORE);
    EXPECT_TRUE(fx.presetChanged());

    // A single block applies the whole record, and its 64 samples show that no full-sized block is
    // needed for that.
    run(fx, guitar(64), 64);
    EXPECT_EQ(fx.engine().stage(0).preGain(), 5.0f);
    EXPECT_EQ(fx.engine().stage(1).type(), qv::vantor::dsp::TRIODE_SOFT);
    EXPECT_EQ(fx.engine().gainKnob().knob(), 0.8f) << "the knob is set again after the record";
    EXPECT_FALSE(fx.presetChanged());
}

// The same figures through the parameters play as the compiled-in record
// through the engine: every index reaches its own field.
TEST_F(UniversalPreamp, ACompiledInRecordEnteredFieldByFieldPlaysAsThatRecord)
{
    const PreampPreset& record = qv::vantor::presets::kMesaDualRectifier;
    // The model number 1 is passed by hand below. If the record used another table, the adapter
    // would play a different gain curve from the reference and the comparison would fail for the
    // wrong reason.
    ASSERT_EQ(record.gainKnobTable, &qv::vantor::dsp::RECTIFIER_gainKnobTable);
    P fx;
    const std::vector<float> values = parametersOf(record, 0.7f, 1);
    for (int i = 0; i < 114; ++i)
        fx.setParameter(i, values[static_cast<size_t>(i)]);
    // Switched on here without activate(), whose extra silent blocks would give the engine a
    // longer history than the reference gets.
    fx.powerOn(true);
    const std::vector<float> in = guitar(8192);
    // The power switch: a block of fade-out that ends in reset, then a block
    // of fade-in. The engine hears only the second.
    run(fx, std::vector<float>(512, 0.0f), 256);
    const std::vector<float> out = run(fx, in, 256);

    qv::vantor::Preamp reference(4096);
    reference.setSampleRate(kRate);
    reference.applyPreset(record.id);
    reference.setGainKnob(0.7f);
    std::vector<float> silence(256, 0.0f), expected(in.size());
    // Matches the one silent block that the adapter's engine heard during the fade-in, so both
    // start the signal from the same state.
    reference.processBlock(silence.data(), silence.data(), 256);
    // Uses the same block size as the adapter's run; 8192 samples divide into 32 whole blocks.
    for (size_t i = 0; i < in.size(); i += 256)
        reference.processBlock(in.data() + i, expected.data() + i, 256);

    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        error = std::max(error, static_cast<double>(std::fabs(out[i] - expected[i])));
        energy += static_cast<double>(expected[i]) * expected[i];
    }
    // Guards against two silent outputs passing as equal.
    EXPECT_GT(energy, 1.0);
    EXPECT_LT(error, 1e-5);
}

TEST_F(UniversalPreamp, TheWorkingRecordSurvivesARateChange)
{
    P fx;
    activate(fx);
    fx.setParameter(3, 5.0f);
    fx.setParameter(P::kGainKnob, 0.3f);
    // No block runs between the edits and this call or after it, so the new pre-gain can only have
    // reached the engine through prepare() itself. The poweramp adapter differs here: its engine
    // returns to a registered preset until the next block.
    fx.prepare(96000.0f, fx.maxBlockSize());
    EXPECT_EQ(fx.engine().stage(0).preGain(), 5.0f);
    EXPECT_EQ(fx.engine().stage(0).type(), qv::vantor::dsp::TRIODE_ASYM);
    EXPECT_EQ(fx.engine().gainKnob().knob(), 0.3f);
    // The stages run on the oversampled signal at twice the new rate, 192000 Hz.
    EXPECT_EQ(fx.engine().stage(0).sampleRate(), 2.0 * 96000.0);
}

TEST_F(UniversalPreamp, ApplyingAnEditedRecordAllocatesNothing)
{
    P fx;
    activate(fx);
    std::vector<float> in = guitar(256), out(256);
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    // Opened after the adapter and buffers are built, so that only the edits and the block are
    // counted.
    AllocationScope scope;
    // Indices 0 and 1, the gain knob and its model, are left out of the loop; the model is set on
    // its own below. The other 112 are written back with their own values, which takes each
    // through its setter.
    for (int i = 2; i < 114; ++i)
        fx.setParameter(i, fx.getParameter(i));
    fx.setParameter(26, 4.0f);
    fx.setParameter(1, 3.0f);
    fx.process(ins, outs, 256);
    // Confirms that the block applied the record while allocations were being counted.
    EXPECT_FALSE(fx.presetChanged());
    EXPECT_EQ(scope.count(), 0u);
}

// Handed a stereo block itself, the mono effect writes its result to both
// outputs. Handed one channel, as the multi-channel wrapper hands each of its
// instances, it leaves the entry after it alone: that is the next instance's
// channel (its input too, when input and output share buffers), or lies past
// the caller's array.
TEST_F(UniversalPreamp, ASecondChannelGetsTheMonoResultOnlyWhenTheBlockHasOne)
{
    P fx;
    activate(fx);
    std::vector<float> in[2] = {guitar(512, 1), guitar(512, 7)};
    // A constant 0.25 in the second output makes a stray write visible, even one of zeros.
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512, 0.25f)};
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};

    // A count of one with two-entry pointer arrays: the call has to go by the count, since the
    // arrays themselves do not tell it where they end.
    fx.process(DravikLib::IFxCommon::ProcessParam{1, 512, ins, outs, ins});
    EXPECT_EQ(out[1], std::vector<float>(512, 0.25f));
    EXPECT_EQ(in[1], guitar(512, 7));

    fx.process(DravikLib::IFxCommon::ProcessParam{2, 512, ins, outs, ins});
    // The two inputs come from different seeds, so equal outputs show a copy of the first
    // channel's result. The next check rules out that both are merely silent.
    EXPECT_EQ(out[1], out[0]);
    EXPECT_NE(out[0], std::vector<float>(512, 0.0f));
}

} // namespace
