/*
 * Runs one set of tests over both universal effects by describing each as a Twin: a table of
 * expected values plus callbacks that look into its record and engine. Parameters edit a working
 * record by index; the knobs reach the engine at once, while record edits set a changed flag and
 * wait for the next block. The tests follow that path from a new effect's defaults through texts
 * and edits to the sound, which is compared with an engine that loaded the same figures as a
 * compiled-in preset. Rate changes, allocation and channel handling are covered as well.
 */
#include "Vantor/src/common/dsp/BloomFirTables.h"
#include "Vantor/src/compatibility/tarn_one/UniversalPowerampAdapter.h"
#include "Vantor/src/compatibility/tarn_one/UniversalPreampAdapter.h"
#include "Vantor/src/poweramp/Poweramp.h"
#include "Vantor/src/poweramp/presets/PowerampPresets.h"
#include "Vantor/src/preamp/Preamp.h"
#include "Vantor/src/preamp/presets/PreampPresets.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The two universal Vantor effects, the preamp and the power amp, held to
// the same behaviours: one suite over a table of what differs between them.
namespace {

using Pre = UniversalPreampAdapter;
using Pow = UniversalPowerampAdapter;
using PreampPreset = qv::vantor::presets::PreampPreset;
using PowerampPreset = qv::vantor::poweramp::presets::PowerampPreset;
using qv::vantor::dsp::PowerTubeType;
namespace fir = qv::vantor::dsp::fir;

constexpr float kRate = 48000.0f;
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Every parameter value that plays the record, in parameter order: gain knob,
// gain-knob model, three stages, the fourteen filters, the dynamic response.
std::vector<float> parametersOf(const PreampPreset& p, float gainKnob, int gainKnobModel)
{
    using qv::vantor::presets::FilterDef;
    using qv::vantor::presets::StageDef;
    // The order has to match the effect's parameter numbers: the knob and its model are 0 and 1,
    // the stages take eight each from 2 to 25, the filters five each from 26 to 95, and the
    // dynamics run from 96 to 113. So postEQ[0], the twelfth filter, starts at 26 + 11 * 5 = 81
    // and its Q is 84. The first two values are passed in, not read from the record.
    std::vector<float> v = {gainKnob, static_cast<float>(gainKnobModel)};
    for (const StageDef* s : {&p.stage1, &p.stage2, &p.stage3})
        v.insert(v.end(), {static_cast<float>(s->type), s->preGain, s->postGain, s->bias, s->biasShiftMax, s->fuzzCeiling,
                           static_cast<float>(s->fuzzMode), s->fuzzKnee});
    const FilterDef* filters[] = {&p.stage1Pre[0],  &p.stage1Pre[1],  &p.stage1Post[0], &p.stage1Post[1], &p.stage2Pre[0],
                                  &p.stage2Pre[1],  &p.stage2Post[0], &p.stage2Post[1], &p.stage2Post[2], &p.stage3Pre[0],
                                  &p.stage3Pre[1],  &p.postEQ[0],     &p.postEQ[1],     &p.postEQ[2]};
    for (const FilterDef* f : filters)
        v.insert(v.end(), {static_cast<float>(f->type), static_cast<float>(f->order), f->fc, f->Q, f->gain});
    // Switches become exactly 1 or 0, the two values that their parameters list as choices.
    auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    v.insert(v.end(), {p.sagDepth_dB, p.sagAttack_ms, p.sagRelease_ms, p.gridAttack_ms, p.gridRelease_ms, p.fcLP_idle,
                       p.fcLP_max, p.fcLP_idle_early, p.fcLP_max_early, p.fcHP_idle, p.fcHP_max, flag(p.millerLP_dyn),
                       flag(p.earlyMiller_dyn), flag(p.gridHP_dyn), p.expanderThresh_dB, p.expanderRatio,
                       p.expanderAttack_ms, p.expanderRelease_ms});
    return v;
}

// The same for the power amp, after its master and presence knobs.
std::vector<float> parametersOf(const PowerampPreset& p, float master, float presence)
{
    // Here the record starts at 2: the tube takes 2 to 5 and the two cut-offs 6 and 7. Each of the
    // four filters then takes four values, as they have no order field, so filter 1 starts at 8 +
    // 4 = 12 and its fc is 13. The last thirteen values run from 24 to 36.
    std::vector<float> v = {master, presence, static_cast<float>(p.type), p.preGain, p.postGain, p.bias, p.lowCutFc, p.highCutFc};
    for (const auto& f : p.postEQ.filters)
        v.insert(v.end(), {static_cast<float>(f.type), f.fc, f.Q, f.gain});
    // The record holds just a pointer to the coefficients, so the type number is recovered by
    // comparing addresses. A null pointer, or a table other than these two, reads as 0.
    const float firType = p.firData == fir::kEVHFIR.data() ? 1.0f : p.firData == fir::kRECTFIR.data() ? 2.0f : 0.0f;
    v.insert(v.end(), {p.attack_ms, p.release_ms, p.depth_dB, p.floor, p.bloomWet, p.bloomShelfGain_dB, p.bloomThumpGain_dB,
                       p.bloomDipGain_dB, p.envSlowRelease_ms, static_cast<float>(p.thumpSemitone),
                       static_cast<float>(p.bloomMode), firType, static_cast<float>(p.length)});
    return v;
}

const Pre& preAmp(const FxCommon& fx)
{
    // The cast is unchecked, so fx has to be a preamp. The suite keeps to this by giving a twin's
    // callbacks only effects that the same twin's make() created.
    return static_cast<const Pre&>(fx);
}
const Pow& powerAmp(const FxCommon& fx)
{
    // The same rule as for preAmp(): calling this on the other twin's effect would be undefined
    // behaviour.
    return static_cast<const Pow&>(fx);
}

bool near(float a, float b)
{
    // The margin is relative to b above 1 and absolute below it: against 2.5 it is 2.5e-6, against
    // 0.7 it is 1e-6. The order of the arguments matters, since b is the expected value.
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(b));
}

std::vector<float> guitar(int n, uint32_t seed = 1, float gain = 1.0f)
{
    std::vector<float> v = testsig::guitar(n, kRate, seed);
    // Scaled after generation, so one seed gives the same waveform at every gain.
    for (float& s : v)
        s *= gain;
    return v;
}

std::vector<float> run(FxCommon& fx, const std::vector<float>& in, int block)
{
    return testsig::runMono(fx, in, block);
}

// Switched on: a block of fade-out that ends in reset, then a block of
// fade-in, both silent. The engine hears only the second.
void activate(FxCommon& fx)
{
    fx.powerOn(true);
    // The 512 samples make up those two blocks of 256. The second also applies a waiting record,
    // so presetChanged() is false afterwards, a state that several tests start from.
    run(fx, std::vector<float>(512, 0.0f), 256);
}

double maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    // The length is taken from a, so b has to be at least as long.
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
    return worst;
}

using Check = std::function<bool(const FxCommon&)>;
using Settings = std::vector<std::pair<int, float>>;

void set(FxCommon& fx, const Settings& settings)
{
    for (const auto& [index, value] : settings)
        fx.setParameter(index, value);
}

// One expected text for a value handed to getParameterText(), which need not be the value the
// effect holds.
struct TextRow {
    int index;
    float value;
    const wchar_t* text;
};
// The type is 1 for a choice among the listed values and 0 for a continuous parameter, whose list
// is empty here.
struct ListRow {
    int index;
    int type;
    std::vector<float> values;
};
// One parameter set on a new effect. The check looks at the working record, which may refuse or
// convert a value that the parameter itself gives back unchanged.
struct EditRow {
    const char* what;
    int index;
    float value;
    Check holds; // on the working record
};

// What tells the twins apart.
struct Twin {
    const char* name;
    std::function<std::unique_ptr<FxCommon>()> make;
    int numParams;
    // The documented working record a new effect starts from, as its parameters.
    std::vector<float> defaults;
    // Reads the record back in parameter order with the default knob values put in front, so that
    // the result can be compared with defaults as a whole. It does not show where the knobs really
    // stand.
    std::function<std::vector<float>(const FxCommon&)> recordParameters;
    std::function<bool(const FxCommon&)> presetChanged;
    // What else a new effect's record and engine hold.
    std::function<void(const FxCommon&)> checkNewEffect;
    TextRow storedText; // a stored default's text
    std::vector<TextRow> texts;
    std::vector<ListRow> lists;
    std::vector<EditRow> edits;
    // Edits through the named entries that name nothing in the record, then
    // one with a known place and a field name that matches none.
    std::function<void(FxCommon&)> editOutside, editUnknownField;
    // Knobs that act at once, and record edits that wait for the next block.
    Settings knobs;
    // Has to hold twice: right after the knobs are set, and again after a block has applied the
    // record edits.
    Check knobsPlay;
    Settings recordEdits;
    Check recordAsBefore, recordEditsPlay;
    // A compiled-in record's values, its input gain and the engine's render
    // of it (256 samples of silence, then the input in blocks of 256).
    std::vector<float> compiledIn;
    // Scales the guitar input for this comparison only; the effect and the reference get the same
    // scaled samples.
    float compiledInGain;
    std::function<std::vector<float>(const std::vector<float>&)> reference;
    // A rate change: the edits, whether the effect applies the record at once
    // (or leaves its engine on the registered preset until the next block),
    // what the engine plays then and after a block, and its oversampled rate
    // at 96 kHz.
    Settings rateEdits;
    bool appliesAtRateChange;
    Check rightAfterRateChange, rateEditsPlay;
    std::function<double(const FxCommon&)> engineRate;
    double oversampledRateAt96k;
    // Real changes made inside the counted part, so that applying different settings is counted
    // along with writing equal values back.
    Settings editsBeforeAllocationCheck;
};

std::vector<float> preampDefaults()
{
    // Eight values to a stage, in the field order that parametersOf() uses: type, pre-gain,
    // post-gain, bias, bias shift, then the three fuzz fields.
    const std::vector<float> stages = {
        1, 2.511886f,  1,          0, -0.1f, 0,     0, 0,     // stage 1
        5, 44.668358f, 0.7943282f, 0, 0,     0.65f, 3, 0.03f, // stage 2
        3, 31.622776f, 0.17782794f, 0, -0.1f, 0,    0, 0,     // stage 3
    };
    // Five values to a filter: type, order, fc, Q and gain. Fourteen filters give 70 values, and
    // with 24 for the stages, 18 for the dynamics and 2 for the knob and its model the list comes
    // to 114.
    const std::vector<float> filters = {
        0, 1, 80,   0.7f, 0,  6, 2, 1200, 0.707f, 1,  // stage1Pre
        0, 1, 80,   0.7f, 0,  1, 1, 6500, 0.707f, 0,  // stage1Post
        6, 2, 3300, 0.7f, 2,  6, 2, 1200, 0.707f, -3, // stage2Pre
        0, 1, 80,   0.7f, 0,  6, 2, 3500, 0.707f, 3,  6, 1, 6000, 0.707f, 0, // stage2Post
        6, 2, 4600, 1.3f, 4,  6, 1, 100,  0.7f,   0,  // stage3Pre
        6, 2, 2000, 0.7f, 6,  3, 2, 1200, 0.7f,   -3, 3, 2, 5200, 1,      2, // postEQ
    };
    // The twelfth to fourteenth values are the switches: 107 and 108 start on and 109 starts off.
    // The edit rows turn 108 off and 109 on, so a setter that did nothing would be noticed.
    const std::vector<float> dynamics = {3, 1, 150, 0.3f, 3, 4000, 8000, 4000, 8000, 50, 80, 1, 1, 0, -72, 2.5f, 0.3f, 90};
    std::vector<float> expected = {0.5f, 0.0f};
    for (const auto* part : {&stages, &filters, &dynamics})
        expected.insert(expected.end(), part->begin(), part->end());
    return expected;
}

EditRow preEdit(const char* what, int index, float value, bool (*holds)(const PreampPreset&))
{
    // The check comes in as a plain function pointer, so the lambdas given for it cannot capture
    // anything. The wrapper keeps the pointer and hands it the working record, not the engine, so
    // no block has to be played before the check.
    return {what, index, value, [holds](const FxCommon& fx) { return holds(preAmp(fx).workingPreset()); }};
}
EditRow powEdit(const char* what, int index, float value, bool (*holds)(const PowerampPreset&))
{
    return {what, index, value, [holds](const FxCommon& fx) { return holds(powerAmp(fx).workingPreset()); }};
}

const Twin& preampTwin()
{
    using FilterDef = qv::vantor::presets::FilterDef;
    using PP = PreampPreset;
    // Built on the first call and kept for the rest of the run, so the address given to the suite
    // stays valid. Values out of range do not all end alike in the edits: a stage or filter type
    // keeps its old value, a gain-knob model falls back to EVH, and order and fuzz mode are stored
    // without a range check, by their whole part, so 3.9 gives order 3.
    static const Twin twin{
        .name = "Preamp",
        .make = [] { return std::make_unique<Pre>(); },
        .numParams = 114,
        .defaults = preampDefaults(),
        .recordParameters = [](const FxCommon& fx) { return parametersOf(preAmp(fx).workingPreset(), 0.5f, 0); },
        .presetChanged = [](const FxCommon& fx) { return preAmp(fx).presetChanged(); },
        .checkNewEffect =
            [](const FxCommon& fx) {
                const PP& p = preAmp(fx).workingPreset();
                EXPECT_STREQ(p.id, "universal");
                EXPECT_STREQ(p.displayName, "Universal");
                // The record points at a table instead of holding a model number, so the address
                // is compared. It has to belong to model 0, the second value in defaults.
                EXPECT_EQ(p.gainKnobTable, &qv::vantor::dsp::EVH_5150III_gainKnobTable);
                EXPECT_FALSE(p.reservedFlag);
            },
        .storedText = {3, 0.0f, L"2.51"},
        .texts =
            {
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
                {2, kNan, L"Unknown"},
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
            },
        .lists =
            {
                {0, 0, {}},
                {1, 1, {0, 1, 2, 3, 4}},
                {2, 1, {0, 1, 2, 3, 4, 5, 6}},
                {18, 1, {0, 1, 2, 3, 4, 5, 6}},
                {3, 0, {}},
                {8, 1, {0, 1, 2, 3}},
                {26, 1, {0, 1, 2, 3, 4, 5, 6}},
                {27, 1, {1, 2}},
                {93, 0, {}},
                {96, 0, {}},
                {107, 1, {0, 1}},
                {109, 1, {0, 1}},
                {110, 0, {}},
            },
        .edits =
            {
                preEdit("stage1Pre[0] type takes the whole part", 26, 2.7f,
                        [](const PP& p) { return p.stage1Pre[0].type == FilterDef::LowShelf; }),
                preEdit("stage type out of range keeps the type", 2, 9.0f, [](const PP& p) { return p.stage1.type == 1; }),
                preEdit("huge stage type keeps the type", 10, 3e9f, [](const PP& p) { return p.stage2.type == 5; }),
                preEdit("filter type out of range keeps the type", 91, -1.0f,
                        [](const PP& p) { return p.postEQ[2].type == FilterDef::HighShelf; }),
                preEdit("0.5 is not above 0.5", 108, 0.5f, [](const PP& p) { return !p.earlyMiller_dyn; }),
                preEdit("switch on above 0.5", 109, 0.75f, [](const PP& p) { return p.gridHP_dyn; }),
                preEdit("stage2Post[1] gain", 65, -4.5f, [](const PP& p) { return p.stage2Post[1].gain == -4.5f; }),
                preEdit("stage3Pre[1] fc", 78, 250.0f, [](const PP& p) { return p.stage3Pre[1].fc == 250.0f; }),
                preEdit("postEQ[0] Q", 84, 2.0f, [](const PP& p) { return p.postEQ[0].Q == 2.0f; }),
                preEdit("order stored unchecked", 72, 3.9f, [](const PP& p) { return p.stage3Pre[0].order == 3; }),
                preEdit("fuzz mode stored unchecked", 16, 7.0f, [](const PP& p) { return p.stage2.fuzzMode == 7; }),
                preEdit("stage 3 fuzz knee", 25, 0.2f, [](const PP& p) { return p.stage3.fuzzKnee == 0.2f; }),
                preEdit("stage 2 bias", 13, 0.25f, [](const PP& p) { return p.stage2.bias == 0.25f; }),
                preEdit("model 2 is SLO100", 1, 2.0f,
                        [](const PP& p) {
                            // The table and the curve name are separate fields, and both have to
                            // follow the model.
                            return p.gainKnobTable == &qv::vantor::dsp::SLO100_gainKnobTable &&
                                   std::strcmp(p.gainKnobCurveId, "SLO100") == 0;
                        }),
                preEdit("model 5 falls to EVH", 1, 5.0f,
                        [](const PP& p) {
                            // The text for model 5 is Unknown, yet the record gets the table and
                            // name of model 0.
                            return p.gainKnobTable == &qv::vantor::dsp::EVH_5150III_gainKnobTable &&
                                   std::strcmp(p.gainKnobCurveId, "EVH_5150III") == 0;
                        }),
                preEdit("sag depth", 96, 6.0f, [](const PP& p) { return p.sagDepth_dB == 6.0f; }),
                preEdit("expander release", 113, 45.0f, [](const PP& p) { return p.expanderRelease_ms == 45.0f; }),
            },
        .editOutside =
            [](FxCommon& fx) {
                // The keys name an index outside its array, a stage beyond the third, or brackets
                // that do not enclose a number. They go through the named entry because no
                // parameter index leads to such places. No default is 999, so a stray write would
                // show when the record is compared.
                auto& a = static_cast<Pre&>(fx);
                for (const char* key : {"stage1Pre[2]", "postEQ[3]", "stage2Post[-1]", "stage4Pre[0]", "stage1Pre0]",
                                        "stage1Pre[0", "stage1Pre]0[", "stage1Pre[x]", ""})
                    a.updateFilterParameter(key, "fc", 999.0f);
                // Stages are counted from 0 here, so 3 and -1 lie just outside the three.
                a.updateStageParameter(3, "preGain", 9.0f);
                a.updateStageParameter(-1, "preGain", 9.0f);
            },
        .editUnknownField = [](FxCommon& fx) { static_cast<Pre&>(fx).updateFilterParameter("postEQ[2]", "slope", 1.0f); },
        .knobs = {{Pre::kGainKnob, 0.8f}},
        .knobsPlay = [](const FxCommon& fx) { return preAmp(fx).engine().gainKnob().knob() == 0.8f; },
        .recordEdits = {{3, 5.0f}, {10, 0.0f}}, // stage 1 preGain, stage 2 type
        .recordAsBefore =
            [](const FxCommon& fx) {
                // The engine counts stages from 0, so stage(0) plays the record's stage1. These
                // are the default figures, type 5 for the second stage included, although the
                // record already holds the edits.
                return near(preAmp(fx).engine().stage(0).preGain(), 2.511886f) &&
                       preAmp(fx).engine().stage(1).type() == qv::vantor::dsp::FUZZ_CORE;
            },
        .recordEditsPlay =
            [](const FxCommon& fx) {
                // Parameter 10 was set to 0, the number of TRIODE_SOFT, and parameter 3 to 5.
                return preAmp(fx).engine().stage(0).preGain() == 5.0f &&
                       preAmp(fx).engine().stage(1).type() == qv::vantor::dsp::TRIODE_SOFT;
            },
        .compiledIn = parametersOf(qv::vantor::presets::kMesaDualRectifier, 0.7f, 1),
        .compiledInGain = 1.0f,
        .reference =
            [](const std::vector<float>& in) {
                const PP& record = qv::vantor::presets::kMesaDualRectifier;
                // The list in compiledIn enters gain-knob model 1 by hand; this confirms that the
                // record uses the table of that model, or the two sides would not be playing the
                // same figures.
                EXPECT_EQ(record.gainKnobTable, &qv::vantor::dsp::RECTIFIER_gainKnobTable);
                qv::vantor::Preamp reference(4096);
                reference.setSampleRate(kRate);
                reference.applyPreset(record.id);
                // The knob is not among the preset's figures, so it is set separately, to the same
                // 0.7 that compiledIn enters as parameter 0.
                reference.setGainKnob(0.7f);
                std::vector<float> silence(256, 0.0f), out(in.size());
                // Stands for the second block of activate(), the one the effect's engine hears, so
                // both engines have the same past when the input begins.
                reference.processBlock(silence.data(), silence.data(), 256);
                // Blocks of 256 match the ones the test plays through the effect. The input length
                // has to be a multiple of 256, as 8192 is, or the last call would read and write
                // past the end.
                for (size_t i = 0; i < in.size(); i += 256)
                    reference.processBlock(in.data() + i, out.data() + i, 256);
                return out;
            },
        .rateEdits = {{3, 5.0f}, {Pre::kGainKnob, 0.3f}},
        .appliesAtRateChange = true,
        .rightAfterRateChange = nullptr, // the edits play at once
        .rateEditsPlay =
            [](const FxCommon& fx) {
                const auto& e = preAmp(fx).engine();
                // The stage keeps the record's own type: the record, not the registered preset.
                return e.stage(0).preGain() == 5.0f && e.stage(0).type() == qv::vantor::dsp::TRIODE_ASYM &&
                       e.gainKnob().knob() == 0.3f;
            },
        .engineRate = [](const FxCommon& fx) { return preAmp(fx).engine().stage(0).sampleRate(); },
        .oversampledRateAt96k = 2.0 * 96000.0,
        .editsBeforeAllocationCheck = {{26, 4.0f}, {1, 3.0f}},
    };
    return twin;
}

const Twin& powerampTwin()
{
    using FilterDef = qv::vantor::poweramp::presets::FilterDef;
    using PP = PowerampPreset;
    // Values out of range end differently by field here: a tube type that is too high, negative or
    // not a number becomes 5, a filter type keeps its old value, and a FIR type becomes none with
    // length 0. The length parameter gives back what was set, but the record's length stays that
    // of the chosen FIR, 256 for both tables.
    static const Twin twin{
        .name = "Poweramp",
        .make = [] { return std::make_unique<Pow>(); },
        .numParams = 37,
        .defaults =
            {
                0.5f, 0.5f,                             // master, presence
                5, 0.7079458f, 1.9952623f, 0,           // power tube
                16, 18000,                              // transformer
                6, 0, 0, 0,  4, 2800, 0.8f, 2,  6, 0, 0, 0,  6, 0, 0, 0, // post EQ
                1, 50, 3, 0.3f,                         // sag
                0.65f, 14, 8, -4, 600, 0, 1,            // bloom
                1, 256,                                 // FIR
            },
        .recordParameters = [](const FxCommon& fx) { return parametersOf(powerAmp(fx).workingPreset(), 0.5f, 0.5f); },
        .presetChanged = [](const FxCommon& fx) { return powerAmp(fx).presetChanged(); },
        .checkNewEffect =
            [](const FxCommon& fx) {
                const PP& p = powerAmp(fx).workingPreset();
                EXPECT_STREQ(p.id, "universal");
                EXPECT_STREQ(p.displayName, "Universal");
                // The same address comparison by which parametersOf() turns this table into FIR
                // type 1, the value in defaults.
                EXPECT_EQ(p.firData, fir::kEVHFIR.data());
                EXPECT_FALSE(p.reservedFlag);
                // The record is applied already; the first block applies it again.
                const auto& e = powerAmp(fx).engine();
                EXPECT_EQ(e.tube().type(), PowerTubeType::PushPull6L6);
                EXPECT_FLOAT_EQ(e.tube().postGain(), 1.9952623f);
                EXPECT_EQ(e.currentPresetId(), "universal");
                EXPECT_FLOAT_EQ(e.presence(), 0.5f);
            },
        .storedText = {2, 0.0f, L"Push-Pull 6L6"},
        .texts =
            {
                {2, 0.0f, L"Triode Soft"},
                {2, 3.5f, L"Pentode 6L6"},
                {2, 5.0f, L"Push-Pull 6L6"},
                {2, 6.0f, L"Push-Pull EL34"},
                {2, 9.0f, L"Unknown"},
                {2, -1.0f, L"Unknown"},
                {8, 0.0f, L"HighPass"},
                {12, 4.0f, L"Peak"},
                {16, 2.2f, L"LowShelf"},
                {20, 6.9f, L"Bypass"},
                {20, 7.0f, L"Unknown"},
                {34, 0.0f, L"Split-band FIR"},
                {34, 1.0f, L"Single-band IIR"},
                {34, 2.0f, L"Unknown"},
                {35, 0.0f, L"None"},
                {35, 1.0f, L"EVH"},
                {35, 2.0f, L"Rectifier"},
                {35, 3.0f, L"Unknown"},
                {35, std::numeric_limits<float>::infinity(), L"Unknown"},
                {0, 0.5f, L"0.50"},
                {9, 2800.0f, L"2800.00"},
                {31, -4.0f, L"-4.00"},
                {33, 2.0f, L"2.00"},
                {36, 256.0f, L"256.00"},
            },
        .lists =
            {
                {0, 0, {}},
                {1, 0, {}},
                {2, 1, {0, 1, 2, 3, 4, 5, 6}},
                {3, 0, {}},
                {8, 1, {0, 1, 2, 3, 4, 5, 6}},
                {9, 0, {}},
                {20, 1, {0, 1, 2, 3, 4, 5, 6}},
                {23, 0, {}},
                {33, 0, {}},
                {34, 1, {0, 1}},
                {35, 1, {0, 1, 2}},
                {36, 0, {}},
            },
        .edits =
            {
                powEdit("tube type 9 gives 5", 2, 9.0f, [](const PP& p) { return p.type == 5; }),
                powEdit("tube type -1 gives 5", 2, -1.0f, [](const PP& p) { return p.type == 5; }),
                powEdit("tube type not a number gives 5", 2, kNan, [](const PP& p) { return p.type == 5; }),
                powEdit("tube type by whole part", 2, 3.7f, [](const PP& p) { return p.type == 3; }),
                powEdit("tube type 6 kept", 2, 6.0f, [](const PP& p) { return p.type == 6; }),
                powEdit("tube bias", 5, 0.2f, [](const PP& p) { return p.bias == 0.2f; }),
                powEdit("low cut", 6, 40.0f, [](const PP& p) { return p.lowCutFc == 40.0f; }),
                powEdit("high cut", 7, 9000.0f, [](const PP& p) { return p.highCutFc == 9000.0f; }),
                powEdit("filter type out of range kept", 12, 9.0f,
                        [](const PP& p) { return p.postEQ.filters[1].type == FilterDef::Peak; }),
                powEdit("filter 3 type", 20, 1.0f, [](const PP& p) { return p.postEQ.filters[3].type == FilterDef::LowPass; }),
                powEdit("filter 1 fc", 13, 1000.0f, [](const PP& p) { return p.postEQ.filters[1].fc == 1000.0f; }),
                powEdit("filter 2 Q", 18, 3.0f, [](const PP& p) { return p.postEQ.filters[2].Q == 3.0f; }),
                powEdit("filter 3 gain", 23, -6.0f, [](const PP& p) { return p.postEQ.filters[3].gain == -6.0f; }),
                powEdit("sag floor", 27, 0.6f, [](const PP& p) { return p.floor == 0.6f; }),
                powEdit("slow release", 32, 300.0f, [](const PP& p) { return p.envSlowRelease_ms == 300.0f; }),
                powEdit("thump semitone by whole part", 33, -2.5f, [](const PP& p) { return p.thumpSemitone == -2; }),
                powEdit("bloom mode unchecked", 34, 5.0f, [](const PP& p) { return p.bloomMode == 5; }),
                powEdit("FIR none", 35, 0.0f, [](const PP& p) { return p.firData == nullptr && p.length == 0; }),
                powEdit("FIR Rectifier", 35, 2.0f,
                        [](const PP& p) { return p.firData == fir::kRECTFIR.data() && p.length == 256; }),
                powEdit("FIR out of range is none", 35, 7.0f,
                        [](const PP& p) { return p.firData == nullptr && p.length == 0; }),
                powEdit("FIR length follows the type", 36, 100.0f,
                        [](const PP& p) { return p.firData == fir::kEVHFIR.data() && p.length == 256; }),
            },
        .editOutside =
            [](FxCommon& fx) {
                auto& a = static_cast<Pow&>(fx);
                // The four filters are 0 to 3, so these two indices lie just outside on either
                // side.
                a.updatePostEQParameter(4, "fc", 100.0f);
                a.updatePostEQParameter(-1, "fc", 100.0f);
            },
        .editUnknownField = [](FxCommon& fx) { static_cast<Pow&>(fx).updateSagParameter("knee", 1.0f); },
        .knobs = {{Pow::kMaster, 1.0f}, {Pow::kPresence, 0.8f}},
        .knobsPlay =
            [](const FxCommon& fx) {
                // The master is smoothed, so its target is checked; the value in use may still be
                // on its way there.
                return powerAmp(fx).engine().masterTarget() == 1.0f && near(powerAmp(fx).engine().presence(), 0.8f);
            },
        .recordEdits = {{Pow::kTubeType, 4.0f}, {Pow::kTubePreGain, 3.0f}},
        .recordAsBefore =
            [](const FxCommon& fx) {
                // The figures of the default record, tube type 5 and its pre-gain, even though the
                // record already holds type 4 and a pre-gain of 3.
                return powerAmp(fx).engine().tube().type() == PowerTubeType::PushPull6L6 &&
                       near(powerAmp(fx).engine().tube().preGain(), 0.7079458f);
            },
        .recordEditsPlay =
            [](const FxCommon& fx) {
                // Type 4 is PentodeEL34, so the number entered as a parameter has to select the
                // matching engine type.
                return powerAmp(fx).engine().tube().type() == PowerTubeType::PentodeEL34 &&
                       powerAmp(fx).engine().tube().preGain() == 3.0f;
            },
        .compiledIn = parametersOf(qv::vantor::poweramp::presets::kMesaDualRectifier_Poweramp, 0.8f, 0.3f),
        .compiledInGain = 2.0f,
        .reference =
            [](const std::vector<float>& in) {
                qv::vantor::Poweramp reference(4096);
                reference.setSampleRate(kRate);
                reference.applyPreset(qv::vantor::poweramp::presets::kMesaDualRectifier_Poweramp.id);
                // Master and presence are knobs outside the preset, so they are set by themselves,
                // to the 0.8 and 0.3 that compiledIn enters as parameters 0 and 1.
                reference.setMasterKnob(0.8f);
                reference.setPresence(0.3f);
                std::vector<float> silence(256, 0.0f), out(in.size());
                // As in the preamp's reference, this replaces the silent block that the effect's
                // engine hears during activate().
                reference.processBlock(silence.data(), silence.data(), 256);
                for (size_t i = 0; i < in.size(); i += 256)
                    reference.processBlock(in.data() + i, out.data() + i, 256);
                return out;
            },
        // Full master: its smoother rests at 1 from the start, so the silent
        // blocks each instance hears leave no trace.
        .rateEdits = {{Pow::kMaster, 1.0f}, {Pow::kTubeType, 0.0f}, {Pow::kTubePreGain, 4.0f}, {Pow::kFirType, 0.0f}},
        .appliesAtRateChange = false,
        .rightAfterRateChange =
            [](const FxCommon& fx) { return powerAmp(fx).engine().tube().type() == PowerTubeType::PushPull6L6; },
        .rateEditsPlay =
            [](const FxCommon& fx) {
                // Type 0 and a pre-gain of 4 come from rateEdits. They differ from the PushPull6L6
                // that the engine shows straight after the rate change, so the two states cannot
                // be confused.
                return powerAmp(fx).engine().tube().type() == PowerTubeType::TriodeSoft &&
                       powerAmp(fx).engine().tube().preGain() == 4.0f;
            },
        .engineRate = [](const FxCommon& fx) { return powerAmp(fx).engine().tube().sampleRate(); },
        .oversampledRateAt96k = 4.0 * 96000.0,
        .editsBeforeAllocationCheck = {{Pow::kFirType, 2.0f}, {Pow::kBloomMode, 0.0f}},
    };
    return twin;
}

// A library rate for the test's own effects, restored afterwards.
class UniversalAdapterRate {
protected:
    // The base is constructed before the test body runs, so the rate is in place when the body
    // creates its effects.
    UniversalAdapterRate() { LibCommon::sampleRate = kRate; }
    ~UniversalAdapterRate() { LibCommon::sampleRate = previous_; }

    platform::ScopedFlushToZero ftz_;

private:
    // A default member initialiser runs before the constructor body, so this keeps the rate from
    // before the assignment to kRate. Moving the save into the body after that line would lose it.
    float previous_ = LibCommon::sampleRate;
};

class UniversalAdapter : public UniversalAdapterRate, public ::testing::TestWithParam<const Twin*> {
protected:
    // The parameter is a pointer to one of the two static tables, so nothing is copied and the
    // reference outlives the test.
    const Twin& twin() const { return *GetParam(); }
};

TEST_P(UniversalAdapter, StartsFromTheDocumentedWorkingRecord)
{
    const auto fx = twin().make();
    // Has to stop the test on failure, since the loop below indexes defaults up to numParams.
    ASSERT_EQ(twin().defaults.size(), static_cast<size_t>(twin().numParams));
    EXPECT_EQ(fx->getNumParameters(), twin().numParams);
    for (int i = 0; i < twin().numParams; ++i)
        EXPECT_FLOAT_EQ(fx->getParameter(i), twin().defaults[static_cast<size_t>(i)]) << "parameter " << i;
    // Parameter values and record fields are read by different routes: the loop above goes through
    // getParameter(), this goes through the record itself. Both have to agree with the same list.
    EXPECT_EQ(twin().recordParameters(*fx), twin().defaults);
    twin().checkNewEffect(*fx);
    EXPECT_TRUE(twin().presetChanged(*fx)) << "the first block applies the record";
}

TEST_P(UniversalAdapter, ValueTextsNameEnumerationsByWholePart)
{
    const auto fx = twin().make();
    for (const TextRow& row : twin().texts)
        EXPECT_EQ(fx->getParameterText(row.index, row.value), row.text) << "index " << row.index << " value " << row.value;
    // This form formats the stored value, so the value in storedText plays no part. For the
    // preamp, the stored 2.511886 gives 2.51.
    EXPECT_EQ(fx->getParameterText(twin().storedText.index), twin().storedText.text);
}

TEST_P(UniversalAdapter, DiscreteParametersListTheirEnumerationNumbers)
{
    const auto fx = twin().make();
    for (const ListRow& row : twin().lists) {
        const auto [type, values] = fx->getParameterTypeAndValueList(row.index);
        EXPECT_EQ(type, row.type) << "index " << row.index;
        EXPECT_EQ(values, row.values) << "index " << row.index;
    }
}

TEST_P(UniversalAdapter, EditsLandInTheirRecordFields)
{
    for (const EditRow& row : twin().edits) {
        // A new effect for each row, so no edit can build on an earlier one.
        const auto fx = twin().make();
        fx->setParameter(row.index, row.value);
        EXPECT_TRUE(row.holds(*fx)) << row.what;
        const float stored = fx->getParameter(row.index);
        // The parameter reads back as set even where the record refused the value: stage type 9
        // reads as 9 while the record keeps type 1. NaN is not equal to itself, so it needs its
        // own comparison.
        EXPECT_TRUE(stored == row.value || (std::isnan(stored) && std::isnan(row.value))) << row.what << ": stored as set";
    }
}

TEST_P(UniversalAdapter, IndicesAndPlacesOutsideTheRecordChangeNothing)
{
    const auto fx = twin().make();
    activate(*fx);
    const std::vector<float> before = twin().recordParameters(*fx);
    // The flag is set on a new effect, so it has to be clear here, or finding it clear after the
    // outside edits would not be a result of those edits.
    ASSERT_FALSE(twin().presetChanged(*fx));

    // Valid indices end at numParams - 1, so these two are the nearest ones on either side.
    fx->setParameter(twin().numParams, 3.0f);
    fx->setParameter(-1, 3.0f);
    twin().editOutside(*fx);
    EXPECT_EQ(fx->getParameter(twin().numParams), 0.0f);
    EXPECT_EQ(twin().recordParameters(*fx), before);
    EXPECT_FALSE(twin().presetChanged(*fx));

    twin().editUnknownField(*fx);
    EXPECT_TRUE(twin().presetChanged(*fx)) << "a name that matches no field still marks the record";
    // The record is marked but its contents are the same, so applying it again brings no new
    // settings.
    EXPECT_EQ(twin().recordParameters(*fx), before);
}

TEST_P(UniversalAdapter, TheKnobsActAtOnceEveryOtherEditAtTheNextBlock)
{
    const auto fx = twin().make();
    activate(*fx);
    set(*fx, twin().knobs);
    // No block has been played since the knobs were set, so the engine can only have got them from
    // setParameter().
    EXPECT_TRUE(twin().knobsPlay(*fx));

    set(*fx, twin().recordEdits);
    EXPECT_TRUE(twin().recordAsBefore(*fx));
    EXPECT_TRUE(twin().presetChanged(*fx));

    // One block of 64 samples is enough to apply the record.
    run(*fx, guitar(64), 64);
    EXPECT_TRUE(twin().recordEditsPlay(*fx));
    EXPECT_TRUE(twin().knobsPlay(*fx)) << "the knobs are set again after the record";
    EXPECT_FALSE(twin().presetChanged(*fx));
}

// The same figures through the parameters play as the compiled-in record
// through the engine: every index reaches its own field.
TEST_P(UniversalAdapter, ACompiledInRecordEnteredFieldByFieldPlaysAsThatRecord)
{
    const auto fx = twin().make();
    ASSERT_EQ(twin().compiledIn.size(), static_cast<size_t>(twin().numParams));
    // Entered before any block is played, so the whole list is waiting as one finished record when
    // activate() runs.
    for (int i = 0; i < twin().numParams; ++i)
        fx->setParameter(i, twin().compiledIn[static_cast<size_t>(i)]);
    activate(*fx);
    const std::vector<float> in = guitar(8192, 1, twin().compiledInGain);
    const std::vector<float> out = run(*fx, in, 256);
    const std::vector<float> expected = twin().reference(in);

    double energy = 0.0;
    for (float v : expected)
        energy += static_cast<double>(v) * v;
    // Two silent outputs would agree as well, so the reference has to carry real sound for the
    // comparison to mean anything.
    EXPECT_GT(energy, 1.0);
    EXPECT_LT(maxDifference(out, expected), 1e-5);
}

// After a rate change the working record plays: at once, or (the power amp)
// from the next block, its engine standing on the registered preset until
// then, and as an effect edited at the new rate plays it.
TEST_P(UniversalAdapter, TheWorkingRecordPlaysAfterARateChange)
{
    // This effect has a past when the rate changes: it is edited, switched on and has played
    // sixteen blocks of guitar at 48 kHz.
    const auto changed = twin().make();
    set(*changed, twin().rateEdits);
    activate(*changed);
    run(*changed, guitar(4096, 3, 2.0f), 256);
    // The block size stays as it was, so the rate is the only thing that changes.
    changed->prepare(96000.0f, changed->maxBlockSize());
    if (twin().appliesAtRateChange) {
        EXPECT_TRUE(twin().rateEditsPlay(*changed));
    } else {
        EXPECT_TRUE(twin().rightAfterRateChange(*changed)) << "the registered preset, until the next block";
        // The record is still waiting, so the block played below has something to apply.
        EXPECT_TRUE(twin().presetChanged(*changed));
    }
    // That is 192 kHz for the preamp, which runs at twice the rate, and 384 kHz for the power amp
    // at four times.
    EXPECT_EQ(twin().engineRate(*changed), twin().oversampledRateAt96k);

    run(*changed, std::vector<float>(256, 0.0f), 256);
    // For the preamp this shows that a block leaves the edits in place; for the power amp it is
    // the first point at which the engine plays them.
    EXPECT_TRUE(twin().rateEditsPlay(*changed));

    // Reset at the new rate, it plays as an effect made at that rate, given
    // the same blocks since. Without the reset the two differ by what each
    // has heard: a rate change keeps the engine's envelopes, glides and
    // tube stage states, and the preamp's working record is not at rest in
    // silence (its stages' offset settles through the high-passes after
    // them for about a quarter of a second after a reset).
    changed->reset();
    // No rate is passed to this effect, so it is created only now, after the change to 96 kHz.
    const auto fresh = twin().make();
    set(*fresh, twin().rateEdits);
    // One effect comes from a reset and the other from construction; from here on both get the
    // same silent blocks and the same input, so their outputs can be compared.
    activate(*changed);
    activate(*fresh);

    const std::vector<float> in = guitar(4096, 1, 2.0f);
    const std::vector<float> a = run(*changed, in, 256);
    const std::vector<float> b = run(*fresh, in, 256);
    EXPECT_LT(maxDifference(a, b), 1e-5);
}

TEST_P(UniversalAdapter, ApplyingAnEditedRecordAllocatesNothing)
{
    const auto fx = twin().make();
    activate(*fx);
    std::vector<float> in = guitar(256), out(256);
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    // Counting starts once the effect, the buffers and the pointer arrays exist, so only the edits
    // and the block are counted.
    AllocationScope scope;
    // Writing a parameter's own value back takes every index through its setter without moving it
    // to another setting.
    for (int i = 0; i < twin().numParams; ++i)
        fx->setParameter(i, fx->getParameter(i));
    set(*fx, twin().editsBeforeAllocationCheck);
    // The edits are applied inside this call. The flag is checked afterwards because a count of
    // zero would say nothing about applying if the record were still waiting.
    fx->process(ins, outs, 256);
    EXPECT_FALSE(twin().presetChanged(*fx));
    EXPECT_EQ(scope.count(), 0u);
}

// Handed a stereo block itself, the mono effect writes its result to both
// outputs. Handed one channel, as the multi-channel wrapper hands each of its
// instances, it leaves the entry after it alone: that is the next instance's
// channel (its input too, when input and output share buffers), or lies past
// the caller's array.
TEST_P(UniversalAdapter, ASecondChannelGetsTheMonoResultOnlyWhenTheBlockHasOne)
{
    const auto fx = twin().make();
    activate(*fx);
    std::vector<float> in[2] = {guitar(512, 1), guitar(512, 7)};
    // The second output is filled with 0.25 beforehand, so a write of any other value is noticed.
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512, 0.25f)};
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};

    // The block declares one channel although both arrays hold two entries, as when the wrapper
    // passes a pointer into its own longer arrays.
    fx->process(DravikLib::IFxCommon::ProcessParam{1, 512, ins, outs, ins});
    EXPECT_EQ(out[1], std::vector<float>(512, 0.25f));
    // The same seed generates the same samples again, which gives an untouched copy of the second
    // input to compare with.
    EXPECT_EQ(in[1], guitar(512, 7));

    fx->process(DravikLib::IFxCommon::ProcessParam{2, 512, ins, outs, ins});
    // The two inputs have different seeds, so equal outputs mean the first channel's result was
    // copied, not that the second input was processed.
    EXPECT_EQ(out[1], out[0]);
    EXPECT_NE(out[0], std::vector<float>(512, 0.0f));
}

// The twin's name becomes the last part of each test's name, so it has to be unique and made only
// of characters the test library accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Twins, UniversalAdapter, ::testing::Values(&preampTwin(), &powerampTwin()),
                         [](const ::testing::TestParamInfo<const Twin*>& info) { return std::string(info.param->name); });

// Uses the same rate handling as the suite above but takes no twin, for a behaviour that concerns
// only the power amp's FIR.
class UniversalPoweramp : public UniversalAdapterRate, public ::testing::Test {};

TEST_F(UniversalPoweramp, TheFirLengthParameterChangesNothingInTheSound)
{
    Pow plain, edited;
    for (Pow* fx : {&plain, &edited}) {
        fx->setParameter(Pow::kBloomMode, 0.0f); // the split-band mode plays the FIR
        activate(*fx);
    }
    // Set after both effects have heard the same silent blocks, so the length is the only
    // difference between them. The FIR's own length is 256, so an engine that used 17 would play a
    // much shorter filter, and the exact comparison would show it.
    edited.setParameter(Pow::kFirLength, 17.0f);
    const std::vector<float> in = guitar(4096, 1, 2.0f);
    EXPECT_EQ(run(plain, in, 256), run(edited, in, 256));
}

} // namespace
