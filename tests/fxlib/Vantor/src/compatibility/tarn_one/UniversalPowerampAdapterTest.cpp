/*
 * Drives the poweramp adapter through its 37 numbered parameters and through its audio path, and
 * checks what arrives in the working record and in the engine behind it. An edit goes into the
 * record and raises presetChanged(); the next processed block applies the record to the engine and
 * lowers the flag, while master and presence reach the engine at once. Tests that need a settled
 * engine therefore call activate() first and then run a block. parametersOf() lays a record out in
 * parameter order, which serves both to compare records and to enter a compiled-in one. The
 * fixture holds the library's global sample rate for the length of a test.
 */
#include "Vantor/src/compatibility/tarn_one/UniversalPowerampAdapter.h"

#include "Vantor/src/common/dsp/BloomFirTables.h"
#include "Vantor/src/poweramp/Poweramp.h"
#include "Vantor/src/poweramp/presets/PowerampPresets.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using qv::vantor::dsp::PowerTubeType;
using qv::vantor::poweramp::presets::FilterDef;
using qv::vantor::poweramp::presets::PowerampPreset;
using P = UniversalPowerampAdapter;
namespace fir = qv::vantor::dsp::fir;

constexpr float kRate = 48000.0f;

// Every parameter value that plays the record, in parameter order.
std::vector<float> parametersOf(const PowerampPreset& p, float master, float presence)
{
    // Master and presence are not fields of the record, so the caller supplies them for indices 0
    // and 1. The tube and transformer values fill 2 to 7.
    std::vector<float> v = {master, presence, static_cast<float>(p.type), p.preGain, p.postGain, p.bias, p.lowCutFc, p.highCutFc};
    // Each filter takes four slots from index 8, so filter n has its type at 8 + 4n: filter 3
    // starts at 20 and has its gain at 23.
    for (const FilterDef& f : p.postEQ.filters)
        v.insert(v.end(), {static_cast<float>(f.type), f.fc, f.Q, f.gain});
    // The record keeps a pointer to the coefficient table rather than a number, so the type is
    // found by comparing addresses. A null pointer, or a table other than these two, reads as 0.
    const float firType = p.firData == fir::kEVHFIR.data() ? 1.0f : p.firData == fir::kRECTFIR.data() ? 2.0f : 0.0f;
    // Sag fills 24 to 27, bloom 28 to 34 and the FIR 35 and 36. The order must match the adapter's
    // indices exactly, since the tests use the position in this vector as the parameter index.
    v.insert(v.end(), {p.attack_ms, p.release_ms, p.depth_dB, p.floor, p.bloomWet, p.bloomShelfGain_dB, p.bloomThumpGain_dB,
                       p.bloomDipGain_dB, p.envSlowRelease_ms, static_cast<float>(p.thumpSemitone),
                       static_cast<float>(p.bloomMode), firType, static_cast<float>(p.length)});
    return v;
}

// The sample rate is a global of the library, so it is set before a test body creates its adapter
// and put back afterwards; otherwise one test's rate would leak into the next.
class UniversalPoweramp : public ::testing::Test {
protected:
    UniversalPoweramp() { LibCommon::sampleRate = kRate; }
    ~UniversalPoweramp() override { LibCommon::sampleRate = previous_; }

    // Switched on: a block of fade-out that ends in reset, then a block of
    // fade-in, both silent. The engine hears only the second.
    static void activate(FxCommon& fx)
    {
        fx.powerOn(true);
        // 512 samples in blocks of 256 are exactly those two blocks at 48 kHz. The second one
        // reaches the engine, so it also applies a pending record and leaves presetChanged()
        // false.
        run(fx, std::vector<float>(512, 0.0f), 256);
    }

    static std::vector<float> run(FxCommon& fx, const std::vector<float>& in, int block)
    {
        return testsig::runMono(fx, in, block);
    }

    // The same seed gives the same samples again, which the second-channel test uses to show that
    // an input buffer was not written to.
    static std::vector<float> guitar(int n, uint32_t seed = 1, float gain = 1.0f)
    {
        std::vector<float> v = testsig::guitar(n, kRate, seed);
        for (float& s : v)
            s *= gain;
        return v;
    }

    // Largest absolute difference between samples at the same position. The loop runs over the
    // length of a, so b must be at least as long.
    static double maxDifference(const std::vector<float>& a, const std::vector<float>& b)
    {
        double worst = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, static_cast<double>(std::fabs(a[i] - b[i])));
        return worst;
    }

    // A member rather than a local, so the mode is set before the test body starts and lasts until
    // it has ended.
    platform::ScopedFlushToZero ftz_;

private:
    // The initialiser runs before the constructor body, so it reads the old rate before kRate
    // replaces it.
    float previous_ = LibCommon::sampleRate;
};

// The parameter values and the record are stored separately, as the edit test below shows, so both
// are compared with the same table. The engine is then read before a block has run, which shows
// that construction alone applied the record.
TEST_F(UniversalPoweramp, StartsFromTheDocumentedWorkingRecordAlreadyApplied)
{
    P fx;
    // In the order of parametersOf(): 2 knobs, 6 tube and transformer values, 4 filters of 4, 4
    // sag, 7 bloom and 2 FIR values make 37.
    const std::vector<float> expected = {
        0.5f, 0.5f,                             // master, presence
        5, 0.7079458f, 1.9952623f, 0,           // power tube
        16, 18000,                              // transformer
        6, 0, 0, 0,  4, 2800, 0.8f, 2,  6, 0, 0, 0,  6, 0, 0, 0, // post EQ
        1, 50, 3, 0.3f,                         // sag
        0.65f, 14, 8, -4, 600, 0, 1,            // bloom
        1, 256,                                 // FIR
    };
    EXPECT_EQ(fx.getNumParameters(), 37);
    for (int i = 0; i < 37; ++i)
        EXPECT_FLOAT_EQ(fx.getParameter(i), expected[static_cast<size_t>(i)]) << "parameter " << i;
    // The two 0.5 arguments come straight back as the first two entries, so this line tests the
    // record and says nothing about the knobs.
    EXPECT_EQ(parametersOf(fx.workingPreset(), 0.5f, 0.5f), expected);
    EXPECT_STREQ(fx.workingPreset().id, "universal");
    EXPECT_STREQ(fx.workingPreset().displayName, "Universal");
    EXPECT_EQ(fx.workingPreset().firData, fir::kEVHFIR.data());
    EXPECT_FALSE(fx.workingPreset().reservedFlag);

    EXPECT_EQ(fx.engine().tube().type(), PowerTubeType::PushPull6L6);
    EXPECT_FLOAT_EQ(fx.engine().tube().postGain(), 1.9952623f);
    EXPECT_EQ(fx.engine().currentPresetId(), "universal");
    EXPECT_FLOAT_EQ(fx.engine().presence(), 0.5f);
    EXPECT_TRUE(fx.presetChanged()) << "the first block applies the record again";
}

TEST_F(UniversalPoweramp, ValueTextsNameEnumerationsByWholePart)
{
    // Enumerations are named after cutting off the fraction: 3.5 reads as 3, and 6.9 as 6, the
    // last filter type, while 7.0 is one past the end. Infinity has no int value, and converting
    // it would be undefined in C++, so it has to be caught before the cast. The remaining
    // parameters print with two decimals, including 33 and 36, which the record holds as whole
    // numbers.
    struct Row {
        int index;
        float value;
        const wchar_t* text;
    } rows[] = {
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
    };
    P fx;
    for (const Row& row : rows)
        EXPECT_EQ(fx.getParameterText(row.index, row.value), row.text) << "index " << row.index << " value " << row.value;
    // Without a value argument the text is made from the stored value, here the starting tube type
    // 5.
    EXPECT_EQ(fx.getParameterText(2), L"Push-Pull 6L6");
}

TEST_F(UniversalPoweramp, DiscreteParametersListTheirEnumerationNumbers)
{
    using List = std::vector<float>;
    const List seven = {0, 1, 2, 3, 4, 5, 6};
    // Type 1 marks a discrete parameter and comes with its list of values; type 0 comes with an
    // empty list. The thump semitone (33) and the FIR length (36) report 0 although the record
    // holds integers for them.
    struct Row {
        int index;
        int type;
        List values;
    } rows[] = {{0, 0, {}},      {1, 0, {}},      {2, 1, seven},  {3, 0, {}},         {8, 1, seven}, {9, 0, {}},
                {20, 1, seven},  {23, 0, {}},     {33, 0, {}},    {34, 1, {0, 1}},    {35, 1, {0, 1, 2}}, {36, 0, {}}};
    P fx;
    for (const Row& row : rows) {
        const auto [type, values] = fx.getParameterTypeAndValueList(row.index);
        EXPECT_EQ(type, row.type) << "index " << row.index;
        EXPECT_EQ(values, row.values) << "index " << row.index;
    }
}

// The record may adjust or refuse a value while the parameter keeps exactly what was set: tube
// type 9 reads back as 9 although the record says 5. Whole parts are cut toward zero, so a thump
// semitone of -2.5 becomes -2. A filter type out of range leaves the filter's former type, Peak
// for filter 1, whereas bloom mode 5 is stored even though only 0 and 1 have names.
TEST_F(UniversalPoweramp, EditsLandInTheirRecordFields)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        int index;
        float value;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*holds)(const PowerampPreset&);
    } rows[] = {
        {"tube type 9 gives 5", 2, 9.0f, [](const PowerampPreset& p) { return p.type == 5; }},
        {"tube type -1 gives 5", 2, -1.0f, [](const PowerampPreset& p) { return p.type == 5; }},
        {"tube type not a number gives 5", 2, nan, [](const PowerampPreset& p) { return p.type == 5; }},
        {"tube type by whole part", 2, 3.7f, [](const PowerampPreset& p) { return p.type == 3; }},
        {"tube type 6 kept", 2, 6.0f, [](const PowerampPreset& p) { return p.type == 6; }},
        {"tube bias", 5, 0.2f, [](const PowerampPreset& p) { return p.bias == 0.2f; }},
        {"low cut", 6, 40.0f, [](const PowerampPreset& p) { return p.lowCutFc == 40.0f; }},
        {"high cut", 7, 9000.0f, [](const PowerampPreset& p) { return p.highCutFc == 9000.0f; }},
        {"filter type out of range kept", 12, 9.0f, [](const PowerampPreset& p) { return p.postEQ.filters[1].type == FilterDef::Peak; }},
        {"filter 3 type", 20, 1.0f, [](const PowerampPreset& p) { return p.postEQ.filters[3].type == FilterDef::LowPass; }},
        {"filter 1 fc", 13, 1000.0f, [](const PowerampPreset& p) { return p.postEQ.filters[1].fc == 1000.0f; }},
        {"filter 2 Q", 18, 3.0f, [](const PowerampPreset& p) { return p.postEQ.filters[2].Q == 3.0f; }},
        {"filter 3 gain", 23, -6.0f, [](const PowerampPreset& p) { return p.postEQ.filters[3].gain == -6.0f; }},
        {"sag floor", 27, 0.6f, [](const PowerampPreset& p) { return p.floor == 0.6f; }},
        {"slow release", 32, 300.0f, [](const PowerampPreset& p) { return p.envSlowRelease_ms == 300.0f; }},
        {"thump semitone by whole part", 33, -2.5f, [](const PowerampPreset& p) { return p.thumpSemitone == -2; }},
        {"bloom mode unchecked", 34, 5.0f, [](const PowerampPreset& p) { return p.bloomMode == 5; }},
        {"FIR none", 35, 0.0f, [](const PowerampPreset& p) { return p.firData == nullptr && p.length == 0; }},
        {"FIR Rectifier", 35, 2.0f, [](const PowerampPreset& p) { return p.firData == fir::kRECTFIR.data() && p.length == 256; }},
        {"FIR out of range is none", 35, 7.0f, [](const PowerampPreset& p) { return p.firData == nullptr && p.length == 0; }},
        {"FIR length follows the type", 36, 100.0f, [](const PowerampPreset& p) { return p.firData == fir::kEVHFIR.data() && p.length == 256; }},
    };
    for (const Row& row : rows) {
        // A new adapter for each row, so that a row starts from the default record and not from
        // the previous edit.
        P fx;
        fx.setParameter(row.index, row.value);
        EXPECT_TRUE(row.holds(fx.workingPreset())) << row.what;
        const float stored = fx.getParameter(row.index);
        // NaN never compares equal to itself, so the row that sets it needs the second half of the
        // condition.
        EXPECT_TRUE(stored == row.value || (std::isnan(stored) && std::isnan(row.value))) << row.what << ": stored as set";
    }
}

TEST_F(UniversalPoweramp, IndicesAndFiltersOutsideTheRecordChangeNothing)
{
    P fx;
    // Activation lowers the flag. Without it presetChanged() would still be true from
    // construction, and the check after the ignored calls could not tell whether they had marked
    // the record.
    activate(fx);
    const std::vector<float> before = parametersOf(fx.workingPreset(), 0.5f, 0.5f);
    ASSERT_FALSE(fx.presetChanged());
    // 37 is one past the last parameter, and 4 below is one past the last filter; -1 tests the
    // lower end of both ranges.
    fx.setParameter(37, 3.0f);
    fx.setParameter(-1, 3.0f);
    fx.updatePostEQParameter(4, "fc", 100.0f);
    fx.updatePostEQParameter(-1, "fc", 100.0f);
    EXPECT_EQ(fx.getParameter(37), 0.0f);
    EXPECT_EQ(parametersOf(fx.workingPreset(), 0.5f, 0.5f), before);
    EXPECT_FALSE(fx.presetChanged());

    fx.updateSagParameter("knee", 1.0f);
    EXPECT_TRUE(fx.presetChanged()) << "a name that matches no field still marks the record";
}

TEST_F(UniversalPoweramp, TheKnobsActAtOnceEveryOtherEditAtTheNextBlock)
{
    P fx;
    activate(fx);
    fx.setParameter(P::kMaster, 1.0f);
    fx.setParameter(P::kPresence, 0.8f);
    EXPECT_EQ(fx.engine().masterTarget(), 1.0f);
    EXPECT_FLOAT_EQ(fx.engine().presence(), 0.8f);

    // These two edits wait in the record: until a block runs, the engine must still show the
    // starting tube type and pre-gain.
    fx.setParameter(P::kTubeType, 4.0f);
    fx.setParameter(P::kTubePreGain, 3.0f);
    EXPECT_EQ(fx.engine().tube().type(), PowerTubeType::PushPull6L6);
    EXPECT_FLOAT_EQ(fx.engine().tube().preGain(), 0.7079458f);

    // One short block is enough, because the whole record is applied when processing starts and
    // not spread over several blocks.
    run(fx, guitar(64), 64);
    EXPECT_EQ(fx.engine().tube().type(), PowerTubeType::PentodeEL34);
    EXPECT_EQ(fx.engine().tube().preGain(), 3.0f);
    EXPECT_FLOAT_EQ(fx.engine().presence(), 0.8f) << "the knobs are set again after the record";
    EXPECT_EQ(fx.engine().masterTarget(), 1.0f);
    EXPECT_FALSE(fx.presetChanged());
}

TEST_F(UniversalPoweramp, TheFirLengthParameterChangesNothingInTheSound)
{
    P plain, edited;
    // Both instances get the same mode, since the default, 1, is the single-band IIR and a
    // comparison there would say nothing about the FIR.
    for (P* fx : {&plain, &edited}) {
        fx->setParameter(P::kBloomMode, 0.0f); // the split-band mode plays the FIR
        activate(*fx);
    }
    edited.setParameter(P::kFirLength, 17.0f);
    const std::vector<float> in = guitar(4096, 1, 2.0f);
    // Compared for exact equality, without a tolerance: the length edit must not change a single
    // sample.
    EXPECT_EQ(run(plain, in, 256), run(edited, in, 256));
}

// The same figures through the parameters play as the compiled-in record
// through the engine: every index reaches its own field.
TEST_F(UniversalPoweramp, ACompiledInRecordEnteredFieldByFieldPlaysAsThatRecord)
{
    const PowerampPreset& record = qv::vantor::poweramp::presets::kMesaDualRectifier_Poweramp;
    P fx;
    // The knob values 0.8 and 0.3 differ from the defaults of 0.5, and the reference engine below
    // gets the same two by its own setters.
    const std::vector<float> values = parametersOf(record, 0.8f, 0.3f);
    for (int i = 0; i < 37; ++i)
        fx.setParameter(i, values[static_cast<size_t>(i)]);
    activate(fx);
    const std::vector<float> in = guitar(8192, 1, 2.0f);
    const std::vector<float> out = run(fx, in, 256);

    qv::vantor::Poweramp reference(4096);
    reference.setSampleRate(kRate);
    reference.applyPreset(record.id);
    reference.setMasterKnob(0.8f);
    reference.setPresence(0.3f);
    // activate() lets the adapter's engine hear one silent block of 256, so the reference gets one
    // too. With a different history the smoothers and filters could start the signal from another
    // state.
    std::vector<float> silence(256, 0.0f), expected(in.size());
    reference.processBlock(silence.data(), silence.data(), 256);
    // The block size matches the adapter's run, and 8192 is 32 whole blocks, so no remainder is
    // left over.
    for (size_t i = 0; i < in.size(); i += 256)
        reference.processBlock(in.data() + i, expected.data() + i, 256);

    // Two silent outputs would also agree, so the reference must first prove that it produces a
    // signal.
    double energy = 0.0;
    for (float v : expected)
        energy += static_cast<double>(v) * v;
    EXPECT_GT(energy, 1.0);
    EXPECT_LT(maxDifference(out, expected), 1e-5);
}

// After a rate change the engine stands on its registered preset until the
// next block applies the working record again.
TEST_F(UniversalPoweramp, TheWorkingRecordPlaysAfterARateChange)
{
    // The edits move the record well away from its defaults (tube type 5 to 0, FIR type 1 to 0),
    // so an engine left on the registered preset would be noticed.
    auto edit = [](P& fx) {
        // Full master: its smoother rests at 1 from the start, so the silent
        // blocks each instance hears leave no trace.
        fx.setParameter(P::kMaster, 1.0f);
        fx.setParameter(P::kTubeType, 0.0f);
        fx.setParameter(P::kTubePreGain, 4.0f);
        fx.setParameter(P::kFirType, 0.0f);
    };
    P changed;
    edit(changed);
    activate(changed);
    changed.prepare(96000.0f, changed.maxBlockSize());
    EXPECT_EQ(changed.engine().tube().type(), PowerTubeType::PushPull6L6) << "the registered preset, until the next block";
    EXPECT_TRUE(changed.presetChanged());

    // Both hear silence at the new rate first: the engine's oversampler
    // primes itself on the first block after a rate change.
    run(changed, std::vector<float>(256, 0.0f), 256);
    P fresh;
    edit(fresh);
    activate(fresh);
    // With the 512 samples of activate() this makes 1024: 512 to fade out and 512 to fade in,
    // lasting as long as 256 each at 48 kHz.
    run(fresh, std::vector<float>(512, 0.0f), 256); // the fades are twice as long at 96 kHz

    const std::vector<float> in = guitar(4096, 1, 2.0f);
    const std::vector<float> a = run(changed, in, 256);
    const std::vector<float> b = run(fresh, in, 256);
    EXPECT_EQ(changed.engine().tube().type(), PowerTubeType::TriodeSoft);
    // The tube works on the oversampled signal, so its own rate is four times the new one: 384000
    // Hz.
    EXPECT_EQ(changed.engine().tube().sampleRate(), 4.0 * 96000.0);
    EXPECT_LT(maxDifference(a, b), 1e-5);
}

TEST_F(UniversalPoweramp, ApplyingAnEditedRecordAllocatesNothing)
{
    P fx;
    activate(fx);
    std::vector<float> in = guitar(256), out(256);
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    // Counting starts here, after the adapter and the buffers exist, so their own allocations stay
    // out of the result.
    AllocationScope scope;
    // Writing each value back unchanged takes every parameter through its setter. The two edits
    // after the loop then give the block a different FIR table and bloom mode to apply.
    for (int i = 0; i < 37; ++i)
        fx.setParameter(i, fx.getParameter(i));
    fx.setParameter(P::kFirType, 2.0f);
    fx.setParameter(P::kBloomMode, 0.0f);
    fx.process(ins, outs, 256);
    // Shows that the record was applied inside the counted scope; otherwise a count of zero would
    // prove little.
    EXPECT_FALSE(fx.presetChanged());
    EXPECT_EQ(scope.count(), 0u);
}

// See the preamp's test of the same name: the wrapper's instances each get
// one channel, and the entry after it belongs to someone else.
TEST_F(UniversalPoweramp, ASecondChannelGetsTheMonoResultOnlyWhenTheBlockHasOne)
{
    P fx;
    activate(fx);
    std::vector<float> in[2] = {guitar(512, 1), guitar(512, 7)};
    // The second output starts at 0.25 throughout, so that even a write of zeros would show.
    std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512, 0.25f)};
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};

    // The first field is the channel count. It says one although the pointer arrays hold two
    // entries, so the second entry must be neither written nor used.
    fx.process(DravikLib::IFxCommon::ProcessParam{1, 512, ins, outs, ins});
    EXPECT_EQ(out[1], std::vector<float>(512, 0.25f));
    EXPECT_EQ(in[1], guitar(512, 7));

    fx.process(DravikLib::IFxCommon::ProcessParam{2, 512, ins, outs, ins});
    // The second input was made with another seed, so equal outputs mean the first channel's
    // result was copied, not that each channel was processed by itself.
    EXPECT_EQ(out[1], out[0]);
    EXPECT_NE(out[0], std::vector<float>(512, 0.0f));
}

} // namespace
