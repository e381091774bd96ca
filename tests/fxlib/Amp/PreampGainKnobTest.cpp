/*
 * Checks a gain knob in two layers: the block that turns a type and a knob position into gains and
 * filters, and the constant tables it reads. Block tests mostly send an impulse through and
 * compare it with the same stages run one after another on separate biquads; table tests compare
 * rows with literal values, with each other and with general rules. Each type has a fixed
 * pre-filter row and a knob-dependent row whose curves are interpolated between break points.
 * Constructing a knob or setting its rate also writes the shared library rate, which the fixture
 * therefore sets before each of its tests.
 */
#include "Amp/PreampGainKnob.h"
#include "Amp/PreampGainKnobTables.h"
#include "Common/DspMath.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/LibCommon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

using namespace preampvoicing;

namespace {

// The rate the designs here are made and compared at.
constexpr float kRate = 44100.0f;

// Samples per impulse response; both sides of a comparison must use the same length.
constexpr int kLength = 256;

// With a unit impulse as input, the output of a filter chain is its impulse response, so equal
// outputs mean equal chains over this length.
std::vector<float> impulse()
{
    std::vector<float> x(kLength, 0.0f);
    x[0] = 1.0f;
    return x;
}

// The knob keeps its filter memory, so a second call on the same object would start with the tail
// of the first. Use a knob that has not yet processed anything when the response must be clean.
std::vector<float> responseOf(PreampGainKnob& knob)
{
    std::vector<float> x = impulse(), y(kLength, 0.0f);
    knob.process(x.data(), y.data(), kLength);
    return y;
}

// A table row's design set on a biquad, as the knob sets it.
void designOn(FiltBiquad& f, const BiquadDesign& d)
{
    // The pass filters take 0 dB because they have no gain of their own. Off sets nothing, so the
    // filter keeps whatever design it held before.
    switch (d.design) {
    case Design::LowShelf: f.setLS(d.gainDb, d.freqHz, d.q, kRate); break;
    case Design::HighShelf: f.setHS(d.gainDb, d.freqHz, d.q, kRate); break;
    case Design::Peak: f.setPK(d.gainDb, d.freqHz, d.q, kRate); break;
    case Design::LowPass: f.setLP(0.0f, d.freqHz, d.q, kRate); break;
    case Design::HighPass: f.setHP(0.0f, d.freqHz, d.q, kRate); break;
    case Design::Off: break;
    }
}

// The impulse response of biquads in series, then a gain: what a voicing
// must equal when it runs exactly these stages.
std::vector<float> expectedResponse(const std::vector<BiquadDesign>& stages, float gain)
{
    // Each stage filters the output of the one before it, in place, and the gain comes last.
    std::vector<float> y = impulse();
    for (const BiquadDesign& d : stages) {
        FiltBiquad f;
        designOn(f, d);
        f.vDSP_process(y.data(), y.data(), kLength);
    }
    for (float& v : y)
        v *= gain;
    return y;
}

// A tolerance of zero demands equal samples. A failing ASSERT returns from this helper only; the
// calling test goes on.
void expectResponsesNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
}

// A curve of a row at a knob position, as the documented interpolation
// defines it (used to check the rules of the data, not the block).
float curveAt(const DiffFilterRow& row, const Curve& curve, float knob)
{
    // Finds the segment holding x and interpolates linearly. The search stops at the last segment,
    // so values beyond either end extend the end lines: points 0.75 and 1 with values 12 and 16
    // give 12 + 4 * 0.45 / 0.25 = 19.2 at 1.2. It needs at least two points, and no two neighbours
    // may be equal, as their distance is the divisor.
    auto piecewise = [](const float* points, const float* values, int count, float x) {
        int i = 0;
        while (i + 2 < count && points[i + 1] < x)
            ++i;
        return values[i] + (values[i + 1] - values[i]) * (x - points[i]) / (points[i + 1] - points[i]);
    };
    // A remap first turns the knob position into another position; the curve is then read there,
    // not at the original knob.
    if (row.remap.points > 0)
        knob = piecewise(row.remap.knob.data(), row.remap.value.data(), row.remap.points, knob);
    return piecewise(row.knob.data(), curve.data(), row.points, knob);
}

// Counts the stages in use wherever they sit; the count says nothing about their indices.
int usedDiffStages(const DiffFilterRow& row)
{
    return static_cast<int>(std::count_if(row.stages.begin(), row.stages.end(),
                                          [](const DiffStage& s) { return s.design != Design::Off; }));
}

// Only the first points entries of each curve are compared. The curves must match even when both
// stages are Off.
bool sameStage(const DiffStage& a, const DiffStage& b, int points)
{
    if (a.design != b.design)
        return false;
    for (int i = 0; i < points; ++i)
        if (a.gainDb[i] != b.gainDb[i] || a.freqHz[i] != b.freqHz[i] || a.q[i] != b.q[i])
            return false;
    return true;
}

// Of the remap only the point count is compared here; its contents are checked by sameDiffFilter.
bool samePreGainCurve(const DiffFilterRow& a, const DiffFilterRow& b)
{
    return a.points == b.points && a.knob == b.knob && a.preGainDb == b.preGainDb && a.remap.points == b.remap.points;
}

bool sameDiffFilter(const DiffFilterRow& a, const DiffFilterRow& b)
{
    if (!samePreGainCurve(a, b) || a.postGainDb != b.postGainDb || a.remap.knob != b.remap.knob ||
        a.remap.value != b.remap.value)
        return false;
    for (int s = 0; s < kDiffStages; ++s)
        if (!sameStage(a.stages[s], b.stages[s], a.points))
            return false;
    return true;
}

// Two Off stages count as equal whatever their remaining fields hold, unlike in sameStage.
bool samePreFilter(const PreFilterRow& a, const PreFilterRow& b)
{
    if (a.highPassHz != b.highPassHz || a.lowPassHz != b.lowPassHz)
        return false;
    for (int s = 0; s < kPreStages; ++s) {
        const BiquadDesign& x = a.stages[s];
        const BiquadDesign& y = b.stages[s];
        if (x.design != y.design || (x.design != Design::Off &&
                                     (x.gainDb != y.gainDb || x.freqHz != y.freqHz || x.q != y.q)))
            return false;
    }
    return true;
}

class PreampGainKnobTest : public ::testing::Test {
protected:
    // The rate test leaves the shared rate at 192 kHz, so each test sets it again instead of
    // relying on what ran before.
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
};

TEST_F(PreampGainKnobTest, NewBlockHoldsTypeZeroAtKnobZeroWithItsThreeLowShelves)
{
    PreampGainKnob knob;
    EXPECT_EQ(knob.getType(), 0);
    EXPECT_EQ(knob.getGainKnob(), 0.0f);
    EXPECT_EQ(knob.getPreGain(), 1.0f);
    EXPECT_EQ(knob.getPostGain(), 1.0f);
    EXPECT_EQ(knob.getSampleRate(), 44100.0f);
    EXPECT_EQ(LibCommon::sampleRate, 44100.0f);
    // Tolerance zero: the block must give the very samples of these three shelves run one by one.
    expectResponsesNear(responseOf(knob),
                        expectedResponse({{Design::LowShelf, -5, 110, 3},
                                          {Design::LowShelf, -6, 30, 2.5f},
                                          {Design::LowShelf, -3, 120, 4}},
                                         1.0f),
                        0.0f);
}

TEST_F(PreampGainKnobTest, ConstructionLeavesTheLibraryRateAt44100)
{
    // A rate other than 44100 is put in place first, so that the check fails unless the
    // constructor itself writes the shared rate.
    LibCommon::sampleRate = 96000.0f;
    PreampGainKnob knob;
    EXPECT_EQ(LibCommon::sampleRate, 44100.0f);
}

TEST_F(PreampGainKnobTest, Type20AtKnob0565InterpolatesHalfwayBetweenBreakPoints)
{
    PreampGainKnob knob;
    knob.setType(20);
    // 0.5 is a break point where the pre gain curve of type 20 is 0 dB, which must come out as
    // exactly 1.
    knob.setGainKnob(0.5f);
    EXPECT_EQ(knob.getPreGain(), 1.0f);
    EXPECT_EQ(knob.getPostGain(), 1.0f);

    // 0.565 is midway between the break points 0.5 and 0.63, so the pre gain is midway between 0
    // and 6 dB.
    knob.setGainKnob(0.565f);
    EXPECT_NEAR(gainToDb(knob.getPreGain()), 3.0f, 1e-4f);
    EXPECT_EQ(knob.getPostGain(), 1.0f);

    PreampGainKnob fresh;
    fresh.setType(20);
    fresh.setGainKnob(0.565f);
    // The first six stages are the fixed pre filter of type 20; the last three follow the knob.
    // Each is the mean of two neighbouring table values: the second shelf takes -4.6 / 2 = -2.3 dB
    // and (450 + 400) / 2 = 425 Hz.
    const std::vector<BiquadDesign> chain = {
        {Design::HighPass, 0, 198, 0.7f},       {Design::Peak, -0.7f, 700, 0.9f},
        {Design::HighShelf, 10, 500, 3},        {Design::HighShelf, -31, 12000, 3},
        {Design::LowShelf, -5.5f, 53, 3.6f},    {Design::Peak, -0.3f, 3000, 0.7f},
        {Design::LowShelf, -0.75f, 30, 4},      {Design::HighShelf, -2.3f, 425, 1.5f},
        {Design::HighShelf, -0.55f, 8000, 1.6f}};
    expectResponsesNear(responseOf(fresh), expectedResponse(chain, dbToGain(3.0f)), 2e-5f);
}

TEST_F(PreampGainKnobTest, KnobOutsideTheRangeExtendsTheEndSegments)
{
    PreampGainKnob knob;
    knob.setType(20);
    // The knob is not clamped. The last segment rises from 12 to 16 dB over 0.25, so 0.45 past its
    // start gives 12 + 4 * 1.8 = 19.2 dB.
    knob.setGainKnob(1.2f);
    EXPECT_NEAR(gainToDb(knob.getPreGain()), 19.2f, 1e-4f);
    // Gain, frequency and q are all extended by the same factor 1.8: the second knob stage gets
    // -9.9 - 3.4 * 1.8 = -16.02 dB and q 1.5 + 0.4 * 1.8 = 2.22.
    const std::vector<BiquadDesign> chain = {
        {Design::HighPass, 0, 198, 0.7f},    {Design::Peak, -0.7f, 700, 0.9f},
        {Design::HighShelf, 10, 500, 3},     {Design::HighShelf, -31, 12000, 3},
        {Design::LowShelf, -5.5f, 53, 3.6f}, {Design::Peak, -0.3f, 3000, 0.7f},
        {Design::LowShelf, -3.9f, 30, 4},    {Design::HighShelf, -16.02f, 280, 2.22f},
        {Design::HighShelf, -2.38f, 8900, 1.6f}};
    PreampGainKnob fresh;
    fresh.setType(20);
    fresh.setGainKnob(1.2f);
    // The tolerance is wider than at knob 0.565 because 19.2 dB multiplies the samples, and their
    // rounding, by about 9.
    expectResponsesNear(responseOf(fresh), expectedResponse(chain, dbToGain(19.2f)), 1e-4f);
}

TEST_F(PreampGainKnobTest, GainsAtDocumentedKnobPositions)
{
    struct Case {
        int type;
        float knob;
        float preDb;
        float postDb;
    };
    // Type 1 at knob 0 pairs -40 dB before with +12 dB after. Type 23 at 0.5 shows its constant
    // offset of 11.22 dB, as the type 20 curve it is built on is 0 dB there.
    const Case cases[] = {
        {0, 0.0f, 0.0f, 0.0f},     {0, 0.25f, 5.3f, 0.0f},   {0, 1.0f, 15.2f, 0.0f},
        {1, 0.0f, -40.0f, 12.0f},  {1, 0.5f, 0.0f, 0.0f},    {1, 0.7167f, 3.0f, 0.0f},
        {1, 1.0f, 17.3f, 0.0f},    {2, 0.0f, -100.0f, 0.0f}, {34, 0.01f, -36.0f, 0.0f},
        {58, 0.01f, -36.0f, 0.0f}, {15, 0.0f, 0.0f, 0.0f},   {15, 1.0f, 0.0f, 0.0f},
        {23, 0.5f, 11.22f, 0.0f},  {29, 0.5f, 31.82f, 0.0f}, {33, 0.0f, -38.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " knob " << c.knob);
        PreampGainKnob knob;
        knob.setType(c.type);
        knob.setGainKnob(c.knob);
        EXPECT_NEAR(gainToDb(knob.getPreGain()), c.preDb, 0.02f);
        EXPECT_NEAR(gainToDb(knob.getPostGain()), c.postDb, 1e-4f);
    }
}

TEST_F(PreampGainKnobTest, Types34And58NearlyMuteAtKnobZero)
{
    for (int type : {34, 58}) {
        PreampGainKnob knob;
        knob.setType(type);
        knob.setGainKnob(0.0f);
        // Divided by the expected 1e-25 (-500 dB) so that the tolerance is relative; an absolute
        // one would accept any tiny gain.
        EXPECT_NEAR(knob.getPreGain() / 1e-25f, 1.0f, 1e-5f) << type;
    }
}

TEST_F(PreampGainKnobTest, PostGainIsUnityFromMidKnobOnInItsThreeTypes)
{
    // The post gain curves of these types reach 0 dB at 0.5 and stay there; for type 1 they run
    // 12, 11, 5, 0.6 and then 0 dB.
    for (int type : {1, 33, 75})
        for (float k : {0.5f, 0.6f, 0.75f, 0.9f, 1.0f}) {
            PreampGainKnob knob;
            knob.setType(type);
            knob.setGainKnob(k);
            EXPECT_EQ(knob.getPostGain(), 1.0f) << type << " at " << k;
        }
}

TEST_F(PreampGainKnobTest, RemapOfType33PutsItsBreakPointsWhereDocumented)
{
    // Knob 0.5 + 0.13 / 0.6 reaches the curves' 0.63 point, 0.75 + 0.1 / 1.4
    // their 0.75 point: the pre gain there is the curve value itself.
    const DiffFilterRow& row = kDiffFilterRows[33];
    PreampGainKnob knob;
    knob.setType(33);
    // The remap has slope 0.6 from 0.5 on: 0.5 + 0.6 * (0.13 / 0.6) = 0.63, the position of curve
    // point 5.
    knob.setGainKnob(0.5f + 0.13f / 0.6f);
    EXPECT_NEAR(gainToDb(knob.getPreGain()), row.preGainDb[5], 1e-3f);
    // From 0.75, where the remap has reached 0.65, the slope is 1.4: 0.65 + 1.4 * (0.1 / 1.4) =
    // 0.75, the position of curve point 6.
    knob.setGainKnob(0.75f + 0.1f / 1.4f);
    EXPECT_NEAR(gainToDb(knob.getPreGain()), row.preGainDb[6], 1e-3f);
    knob.setGainKnob(0.38f);
    EXPECT_NEAR(gainToDb(knob.getPreGain()), row.preGainDb[3], 1e-4f);
}

TEST_F(PreampGainKnobTest, TypeAbove85SelectsTheLastVoicing)
{
    PreampGainKnob knob;
    knob.setType(200);
    EXPECT_EQ(knob.getType(), 85);
    EXPECT_EQ(knob.getFullName(), L"Gain EVH5150IIIV8");
}

TEST_F(PreampGainKnobTest, NegativeTypeKeepsTheFiltersAndGivesUnityGains)
{
    // Holds what the filters would be if knob 0.5 were still applied under the negative type; the
    // knob below must differ from it.
    PreampGainKnob reference;
    reference.setType(20);
    reference.setGainKnob(0.5f);
    PreampGainKnob knob;
    knob.setType(20);
    knob.setGainKnob(0.9f);
    // The filters designed for knob 0.9 stay as they are, while both gains go to 1.
    knob.setType(-1);
    EXPECT_EQ(knob.getType(), -1);
    EXPECT_EQ(knob.getFullName(), L"??");
    EXPECT_EQ(knob.getStatusText(), L"??");
    EXPECT_EQ(knob.getPreGain(), 1.0f);
    EXPECT_EQ(knob.getPostGain(), 1.0f);
    // Under a negative type a knob move derives nothing, neither gains nor filters.
    knob.setGainKnob(0.5f);
    EXPECT_EQ(knob.getPreGain(), 1.0f);
    // Knob 0.9's filters stay: not type 20's response at 0.5.
    const auto kept = responseOf(knob);
    const auto neutral = responseOf(reference);
    // Both knobs have unity gain at this point, so a difference in the summed responses can come
    // from the filters alone.
    double difference = 0.0;
    for (int i = 0; i < kLength; ++i)
        difference += std::fabs(kept[i] - neutral[i]);
    EXPECT_GT(difference, 1e-3);
    knob.setType(20);
    knob.setGainKnob(0.5f);
    EXPECT_EQ(knob.getPreGain(), 1.0f);
}

TEST_F(PreampGainKnobTest, ANewTypeSwitchesOffThePreviousTypesExtraStages)
{
    PreampGainKnob knob;
    knob.setType(38); // one-pole high-pass and seven biquads
    // Type 0 uses fewer stages than type 38. The ones no longer needed must drop out completely,
    // which the zero tolerance below verifies against a new knob.
    knob.setType(0);
    PreampGainKnob fresh;
    expectResponsesNear(responseOf(knob), responseOf(fresh), 0.0f);
}

TEST_F(PreampGainKnobTest, InPlaceEqualsSeparateBuffersAndResetChangesNothing)
{
    PreampGainKnob a, b;
    for (PreampGainKnob* k : {&a, &b}) {
        k->setType(36);
        k->setGainKnob(0.7f);
    }
    std::vector<float> x(300), y(300);
    // A slow sine with a step of 0.2 on each seventh sample, so that low and high frequencies both
    // reach the filters.
    for (int i = 0; i < 300; ++i)
        x[i] = std::sin(0.05f * i) * 0.3f + (i % 7 == 0 ? 0.2f : 0.0f);
    std::vector<float> inPlace = x;
    a.process(x.data(), y.data(), 150);
    // Only a is reset between its two halves. Since b is not, equal outputs show that reset leaves
    // the filter memory alone; they also show that separate buffers and in-place work agree.
    a.reset();
    a.process(x.data() + 150, y.data() + 150, 150);
    b.process(inPlace.data(), inPlace.data(), 150);
    b.process(inPlace.data() + 150, inPlace.data() + 150, 150);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(y[i], inPlace[i]) << i;
}

// One channel's voicing as separate filters, each run over the whole block
// by its own block call and set anew in place at a knob move, so that its
// memory carries over the move.
struct VoicingByHand {
    // One filter object per table stage, used or not, so that a stage's index is also its place in
    // the row.
    std::array<FiltBiquad, kPreStages> pre;
    std::array<FiltBiquad, kDiffStages> diff;
    FiltOnePole highPass, lowPass;
    // Both point into the constant tables and are null until setType, which must therefore come
    // before setKnob and run.
    const PreFilterRow* preRow = nullptr;
    const DiffFilterRow* diffRow = nullptr;

    void setType(int type)
    {
        preRow = &kPreFilterRows[static_cast<size_t>(type)];
        diffRow = &kDiffFilterRows[static_cast<size_t>(type)];
        for (FiltOnePole* f : {&highPass, &lowPass})
            f->setSampleRate(44100.0f);
        // Set even when the row holds 0 Hz; run() skips a one-pole filter whose frequency is not
        // positive.
        highPass.setHPF(preRow->highPassHz, kRate);
        lowPass.setLPF(preRow->lowPassHz, kRate);
        for (int s = 0; s < kPreStages; ++s)
            designOn(pre[static_cast<size_t>(s)], preRow->stages[static_cast<size_t>(s)]);
    }
    void setKnob(float knob)
    {
        // The designs are replaced in the existing filter objects. Building new ones would clear
        // their memory, and the comparison across a knob move would lose its point.
        for (int s = 0; s < kDiffStages; ++s) {
            const DiffStage& d = diffRow->stages[static_cast<size_t>(s)];
            designOn(diff[static_cast<size_t>(s)], {d.design, curveAt(*diffRow, d.gainDb, knob),
                                                    curveAt(*diffRow, d.freqHz, knob), curveAt(*diffRow, d.q, knob)});
        }
    }
    void run(float* x, int n, float gain)
    {
        // The order is fixed: one-pole high-pass, one-pole low-pass, pre stages, knob stages, then
        // the gain. As samples are compared for equality, another order would fail on rounding
        // even where the math is the same.
        const auto count = static_cast<unsigned>(n);
        if (preRow->highPassHz > 0.0f)
            highPass.HPF_Process(x, x, count);
        if (preRow->lowPassHz > 0.0f)
            lowPass.LPF_Process(x, x, count);
        for (int s = 0; s < kPreStages; ++s)
            if (preRow->stages[static_cast<size_t>(s)].design != Design::Off)
                pre[static_cast<size_t>(s)].vDSP_process(x, x, count);
        for (int s = 0; s < kDiffStages; ++s)
            if (diffRow->stages[static_cast<size_t>(s)].design != Design::Off)
                diff[static_cast<size_t>(s)].vDSP_process(x, x, count);
        for (int i = 0; i < n; ++i)
            x[i] *= gain;
    }
};

TEST_F(PreampGainKnobTest, AKnobMovedBetweenBlocksKeepsEveryFilterMemory)
{
    // Two channels in short blocks, both knobs move, short blocks again, in
    // pairs and alone: each channel's output is that of its filters run one
    // by one over each block and set anew at the move, memories carried over.
    constexpr int kBlock = 16, kBlocks = 8, kMoveAt = 3;
    int checked = 0;
    for (int type = 0; type < kNumTypes; ++type) {
        // Types with a remap, which the table rules below give as 33, 34, 58 and 75, are not part
        // of this comparison.
        if (kDiffFilterRows[static_cast<size_t>(type)].remap.points > 0)
            continue;
        SCOPED_TRACE(::testing::Message() << "type " << type);
        PreampGainKnob a, b;
        VoicingByHand handA, handB;
        a.setType(type);
        b.setType(type);
        handA.setType(type);
        handB.setType(type);
        std::array<float, 2> knobs{0.3f, 0.65f};
        // Moves the blocks and their references together, so that both always hold the same knob
        // positions.
        auto setKnobs = [&] {
            a.setGainKnob(knobs[0]);
            b.setGainKnob(knobs[1]);
            handA.setKnob(knobs[0]);
            handB.setKnob(knobs[1]);
        };
        setKnobs();
        for (int block = 0; block < kBlocks; ++block) {
            // The move falls between a block run as a pair and one run alone (blocks 2 and 3), so
            // memory has to survive the move and the change of call at once.
            if (block == kMoveAt) {
                knobs = {0.85f, 0.1f};
                setKnobs();
            }
            std::array<float, kBlock> inA, inB, outA, outB;
            for (int i = 0; i < kBlock; ++i) {
                // Time runs on across blocks, so the sines are continuous. The single spikes at t
                // = 0 and t = 5 excite the filters and differ between the channels, which would
                // expose a mix-up within a pair.
                const int t = block * kBlock + i;
                inA[static_cast<size_t>(i)] = 0.3f * std::sin(0.07f * static_cast<float>(t)) + (t == 0 ? 1.0f : 0.0f);
                inB[static_cast<size_t>(i)] = 0.2f * std::cos(0.11f * static_cast<float>(t)) - (t == 5 ? 0.8f : 0.0f);
            }
            // Even blocks take both channels in one call, odd blocks one call per channel; the two
            // ways must leave the same memory behind.
            if (block % 2 == 0) {
                PreampGainKnob::processPair(a, inA.data(), outA.data(), b, inB.data(), outB.data(), kBlock);
            } else {
                a.process(inA.data(), outA.data(), kBlock);
                b.process(inB.data(), outB.data(), kBlock);
            }
            // Runs after the block has read its input, because the reference overwrites that
            // input. It is given the pre gain only: process applies no post gain, or type 1, whose
            // post gain is not 1 at knob 0.3, would fail.
            handA.run(inA.data(), kBlock, a.getPreGain());
            handB.run(inB.data(), kBlock, b.getPreGain());
            for (int i = 0; i < kBlock; ++i) {
                ASSERT_EQ(outA[static_cast<size_t>(i)], inA[static_cast<size_t>(i)]) << "block " << block << " a " << i;
                ASSERT_EQ(outB[static_cast<size_t>(i)], inB[static_cast<size_t>(i)]) << "block " << block << " b " << i;
            }
        }
        ++checked;
    }
    // Guards against the skip above silently emptying the test.
    EXPECT_GT(checked, 40);
}

TEST_F(PreampGainKnobTest, BlockOfZeroSamplesWritesNothing)
{
    PreampGainKnob knob;
    float in[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    knob.process(in, out, 4);
    // Puts the marker back after a normal block, so that a write by the following call with length
    // 0 would be visible.
    out[0] = 7.0f;
    knob.process(in, out, 0);
    EXPECT_EQ(out[0], 7.0f);
    // The empty block must also leave the knob able to go on processing.
    knob.process(in, out, 2);
    EXPECT_TRUE(std::isfinite(out[1]));
}

TEST_F(PreampGainKnobTest, EveryVoicingStaysStableAtLowAndHighHostRates)
{
    // Several stages sit above Nyquist at 22.05 kHz; their designs are kept
    // below it, so no voicing blows up there.
    for (float rate : {22050.0f, 32000.0f, 192000.0f}) {
        for (int type = 0; type < kNumTypes; ++type) {
            PreampGainKnob knob;
            // Also sets the shared library rate. It comes before the type, so the filters are
            // designed for the rate under test.
            knob.setSampleRate(rate);
            EXPECT_EQ(LibCommon::sampleRate, rate);
            knob.setType(type);
            // The same object runs all three positions, so each move is made with the tail of the
            // previous impulse still in the filters.
            for (float k : {0.0f, 0.5f, 1.0f}) {
                knob.setGainKnob(k);
                std::vector<float> x(2048, 0.0f), y(2048);
                x[0] = 1.0f;
                knob.process(x.data(), y.data(), 2048);
                // The limit grows with the pre gain but never shrinks below that of unity gain, so
                // muted voicings are not held to a tiny bound.
                const float gain = std::max(knob.getPreGain(), 1.0f);
                // The last 248 samples must have decayed. Index 1800 is about 82 ms at 22.05 kHz
                // but only 9.4 ms at 192 kHz.
                for (int i = 1800; i < 2048; ++i)
                    ASSERT_LT(std::fabs(y[i]), 1e-2f * gain) << "rate " << rate << " type " << type << " knob " << k;
                for (float v : y)
                    ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
}

TEST_F(PreampGainKnobTest, StatusTextsNameTheVoicingSwitch)
{
    struct Case {
        int type;
        const wchar_t* text;
    };
    const Case cases[] = {{9, L"On"},          {11, L"On"},          {36, L"On"},         {48, L"On"},
                          {51, L"On"},         {60, L"On"},          {62, L"On"},         {10, L"Off"},
                          {12, L"Off"},        {37, L"Off"},         {49, L"Off"},        {52, L"Off"},
                          {61, L"Off"},        {63, L"Off"},         {22, L"Blue"},       {23, L"Blue Boost"},
                          {24, L"Blue +"},     {25, L"Blue Boost+"}, {26, L"Red"},        {27, L"Red Boost"},
                          {28, L"Red +"},      {29, L"Red Boost+"},  {74, L"??"},         {0, L""},
                          {20, L""},           {85, L""}};
    for (const Case& c : cases) {
        PreampGainKnob knob;
        knob.setType(c.type);
        EXPECT_EQ(knob.getStatusText(), c.text) << c.type;
    }
}

TEST_F(PreampGainKnobTest, NamesAreTheDocumentedOnes)
{
    struct Case {
        int type;
        const wchar_t* name;
    };
    const Case cases[] = {{0, L"Gain JC120"},         {15, L"Gain TweedDeluxe Tone1"},
                          {20, L"Gain 6505"},         {35, L"Gain Rockerverb 100 MKII"},
                          {72, L"Gain SVT-VR"},       {83, L"Gain Dual RectifierV2"}};
    for (const Case& c : cases) {
        PreampGainKnob knob;
        knob.setType(c.type);
        EXPECT_EQ(knob.getFullName(), c.name);
    }
    // A set drops duplicates, so a full count means that no two voicings share a name.
    std::set<std::wstring> unique(kVoicingNames.begin(), kVoicingNames.end());
    EXPECT_EQ(unique.size(), static_cast<size_t>(kNumTypes));
}

// ---------------------------------------------------------------- the data

TEST(PreampGainKnobTables, DocumentedPreFilterRowsAreExact)
{
    using D = Design;
    const std::pair<int, std::vector<BiquadDesign>> rows[] = {
        {0, {{D::LowShelf, -5, 110, 3}, {D::LowShelf, -6, 30, 2.5f}, {D::LowShelf, -3, 120, 4}}},
        {1,
         {{D::LowShelf, -36, 70, 2.15f},
          {D::HighShelf, 4.4f, 5000, 1.7f},
          {D::HighShelf, 3, 4000, 3},
          {D::LowShelf, -3, 1000, 3}}},
        {15,
         {{D::Peak, 6.8f, 72, 0.55f},
          {D::LowShelf, -8, 30, 3},
          {D::HighShelf, -2.5f, 160, 3.5f},
          {D::HighShelf, 5, 1750, 2.4f},
          {D::HighShelf, -33, 20300, 2.8f}}},
        {20,
         {{D::HighPass, 0, 198, 0.7f},
          {D::Peak, -0.7f, 700, 0.9f},
          {D::HighShelf, 10, 500, 3},
          {D::HighShelf, -31, 12000, 3},
          {D::LowShelf, -5.5f, 53, 3.6f},
          {D::Peak, -0.3f, 3000, 0.7f}}},
    };
    for (const auto& [type, stages] : rows) {
        SCOPED_TRACE(type);
        // Stages not listed, and both one-pole frequencies, stay as a default row has them, so an
        // extra stage in the table makes the comparison fail.
        PreFilterRow expected;
        std::copy(stages.begin(), stages.end(), expected.stages.begin());
        EXPECT_TRUE(samePreFilter(kPreFilterRows[type], expected));
    }
}

TEST(PreampGainKnobTables, DocumentedDiffFilterRowsAreExact)
{
    {
        const DiffFilterRow& r = kDiffFilterRows[0];
        EXPECT_EQ(r.points, 5);
        // Type 0 has no knob stages: its knob changes the pre gain and nothing else.
        EXPECT_EQ(usedDiffStages(r), 0);
        const float knob[] = {0, 0.25f, 0.5f, 0.75f, 1};
        const float pre[] = {0, 5.3f, 9.15f, 12.85f, 15.2f};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(r.knob[i], knob[i]);
            EXPECT_EQ(r.preGainDb[i], pre[i]);
            EXPECT_EQ(r.postGainDb[i], 0.0f);
        }
    }
    // Each vector holds one value per knob break point of its row, in the same order; index is the
    // stage's place in the table row.
    struct Stage {
        int index;
        Design design;
        std::vector<float> gain, freq, q;
    };
    struct Row {
        int type;
        std::vector<float> knob;
        std::vector<Stage> stages;
        std::vector<float> pre, post;
    };
    const Row rows[] = {
        {1,
         {0, 0.1f, 0.25f, 0.38f, 0.5f, 0.7167f, 0.8214f, 1},
         {{0, Design::HighShelf, {1.42f, 1.42f, 1.42f, 0.88f, 0, 2.6f, 1.72f, 0.5f},
           {250, 250, 240, 185, 180, 180, 150, 70}, {4.9f, 4.9f, 4.7f, 3.2f, 2, 2, 2.4f, 2.4f}},
          {1, Design::HighShelf, {9.55f, 9.55f, 7.55f, 3.55f, 0, -4.5f, -13.2f, -11},
           {7400, 7400, 7800, 6500, 5800, 5800, 4500, 5200}, {1.3f, 1.3f, 1.58f, 1.65f, 1.6f, 1.6f, 2.15f, 1.57f}}},
         {-40, -28.5f, -18.75f, -6.37f, 0, 3, 13.5f, 17.3f},
         {12, 11, 5, 0.6f, 0, 0, 0, 0}},
        {15,
         {0, 0.25f, 0.5f, 0.7f, 0.85f, 1},
         {{0, Design::LowShelf, {0.8f, 0.5f, 0, -0.8f, -0.8f, -0.8f}, {400, 400, 200, 200, 200, 150}, {4, 4, 4, 4, 4, 4}},
          {1, Design::HighShelf, {-25.5f, -12.5f, 0, 7.3f, 11.8f, 16}, {2300, 1100, 330, 330, 250, 290},
           {2.1f, 2.2f, 2.1f, 2.1f, 2, 1.8f}},
          {2, Design::HighShelf, {0, 12.4f, 0, -6.6f, -8.8f, 2.5f}, {18000, 18000, 12000, 12000, 11000, 15000},
           {2.5f, 2.5f, 2, 2, 2.2f, 2}}},
         {0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0}},
        {20,
         {0, 0.25f, 0.38f, 0.5f, 0.63f, 0.75f, 1},
         {{0, Design::LowShelf, {4.5f, 3.5f, 1, 0, -1.5f, -3, -3.5f}, {30, 30, 30, 30, 30, 30, 30}, {4, 4, 4, 4, 4, 4, 4}},
          {1, Design::HighShelf, {10, 6, 2.6f, 0, -4.6f, -9.9f, -13.3f}, {1000, 800, 660, 450, 400, 280, 280},
           {2, 1.8f, 1.7f, 1.5f, 1.5f, 1.5f, 1.9f}},
          {2, Design::HighShelf, {6, 3.8f, 1.2f, 0, -1.1f, -1.75f, -2.1f}, {11000, 10500, 9300, 8000, 8000, 8000, 8500},
           {2, 2, 2, 1.6f, 1.6f, 1.6f, 1.6f}}},
         {-24, -12, -4.2f, 0, 6, 12, 16},
         {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.type);
        const DiffFilterRow& r = kDiffFilterRows[expected.type];
        const int n = static_cast<int>(expected.knob.size());
        // Fatal, because the loops below index both the table and the expected vectors up to n.
        ASSERT_EQ(r.points, n);
        // Without a remap the break points are real knob positions.
        EXPECT_EQ(r.remap.points, 0);
        // Comparing the count catches a stage that is used in the table but not listed here.
        EXPECT_EQ(usedDiffStages(r), static_cast<int>(expected.stages.size()));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(r.knob[i], expected.knob[i]);
            EXPECT_EQ(r.preGainDb[i], expected.pre[i]);
            EXPECT_EQ(r.postGainDb[i], expected.post[i]);
        }
        for (const Stage& s : expected.stages) {
            const DiffStage& actual = r.stages[s.index];
            EXPECT_EQ(actual.design, s.design);
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(actual.gainDb[i], s.gain[i]);
                EXPECT_EQ(actual.freqHz[i], s.freq[i]);
                EXPECT_EQ(actual.q[i], s.q[i]);
            }
        }
    }
}

TEST(PreampGainKnobTables, PreFilterRowsKeepTheirRules)
{
    // One-pole frequencies occur only with these values; 0 means that the filter is not used.
    const std::set<float> highPasses = {38, 60, 80, 100, 200, 250};
    const std::set<float> lowPasses = {5000, 7500, 8000, 12000};
    // Types whose pre filter does nothing at all; the check below works both ways, so a type
    // missing from this list fails too.
    const std::set<int> empty = {48, 49, 50, 51, 52, 53, 56, 57, 60, 61, 69, 73, 74};
    int largest = 0;
    for (int t = 0; t < kNumTypes; ++t) {
        SCOPED_TRACE(t);
        const PreFilterRow& r = kPreFilterRows[t];
        if (r.highPassHz != 0.0f) {
            EXPECT_TRUE(highPasses.count(r.highPassHz));
        }
        if (r.lowPassHz != 0.0f) {
            EXPECT_TRUE(lowPasses.count(r.lowPassHz));
        }
        int used = 0;
        // Turns true at the first Off stage; a used stage after that breaks the rule that stages
        // fill up from index 0.
        bool gap = false;
        for (const BiquadDesign& d : r.stages) {
            if (d.design == Design::Off) {
                gap = true;
                continue;
            }
            EXPECT_FALSE(gap) << "stages are used from stage 0 without gaps";
            ++used;
            EXPECT_GE(d.gainDb, -45.0f);
            EXPECT_LE(d.gainDb, 23.0f);
            EXPECT_GE(d.freqHz, 30.0f);
            EXPECT_LE(d.freqHz, 20300.0f);
            EXPECT_GE(d.q, 0.25f);
            EXPECT_LE(d.q, 5.0f);
            if (d.design == Design::LowPass || d.design == Design::HighPass) {
                EXPECT_EQ(d.gainDb, 0.0f);
            }
        }
        // The comparisons add 0 or 1 each, so the total counts biquads and one-pole filters
        // together.
        const int total = used + (r.highPassHz != 0.0f) + (r.lowPassHz != 0.0f);
        EXPECT_EQ(total == 0, empty.count(t) == 1);
        largest = std::max(largest, total);
    }
    // The maximum is reached by type 38: one high-pass plus seven biquads. As gaps are ruled out,
    // stage 6 being in use implies all seven.
    EXPECT_EQ(largest, 8);
    EXPECT_EQ(kPreFilterRows[38].highPassHz, 38.0f);
    EXPECT_EQ(kPreFilterRows[38].stages[6].design != Design::Off, true);
    int biquads70 = 0;
    for (const BiquadDesign& d : kPreFilterRows[70].stages)
        biquads70 += d.design != Design::Off;
    EXPECT_EQ(biquads70, 3);
    EXPECT_EQ(kPreFilterRows[70].highPassHz + kPreFilterRows[70].lowPassHz, 0.0f);
}

TEST(PreampGainKnobTables, PreFilterRowsAreSharedExactlyByTheDocumentedGroups)
{
    // Types within one group have identical rows; types of different groups, or in no group, must
    // differ.
    const std::vector<std::vector<int>> groups = {{2, 3},         {4, 5, 55}, {15, 16},
                                                  {62, 63, 76},   {79, 80, 81, 82, 84, 85},
                                                  {48, 49, 50, 51, 52, 53, 56, 57, 60, 61, 69, 73, 74}};
    auto groupOf = [&](int t) {
        for (size_t g = 0; g < groups.size(); ++g)
            if (std::find(groups[g].begin(), groups[g].end(), t) != groups[g].end())
                return static_cast<int>(g);
        // A type outside the groups gets a negative number of its own, such as -8 for type 7,
        // which can equal neither a group index nor another type's number.
        return -1 - t;
    };
    // Visits each pair once and compares both truth values, so an unlisted match fails just as a
    // listed mismatch does.
    for (int a = 0; a < kNumTypes; ++a)
        for (int b = a + 1; b < kNumTypes; ++b)
            EXPECT_EQ(samePreFilter(kPreFilterRows[a], kPreFilterRows[b]), groupOf(a) == groupOf(b))
                << a << " and " << b;
}

TEST(PreampGainKnobTables, DiffFilterRowsKeepTheirRules)
{
    const std::set<int> noStages = {0, 8, 38, 44, 54, 55, 63, 71, 72, 74};
    const std::set<int> withPostGain = {1, 33, 75};
    const std::set<int> remapped = {33, 34, 58, 75};
    int neutral = 0;
    for (int t = 0; t < kNumTypes; ++t) {
        SCOPED_TRACE(t);
        const DiffFilterRow& r = kDiffFilterRows[t];
        ASSERT_GE(r.points, 5);
        ASSERT_LE(r.points, kMaxBreakPoints);
        // Break points span the whole knob range, so interpolation extends a segment only for
        // knobs outside 0 to 1.
        EXPECT_EQ(r.knob[0], 0.0f);
        EXPECT_EQ(r.knob[r.points - 1], 1.0f);
        // Strictly rising positions keep the interpolation from dividing by zero.
        for (int i = 1; i < r.points; ++i)
            EXPECT_LT(r.knob[i - 1], r.knob[i]);
        EXPECT_EQ(r.remap.points > 0, remapped.count(t) == 1);
        // A remap must keep both ends of the knob in place; it only bends the path between them.
        if (r.remap.points > 0) {
            EXPECT_EQ(r.remap.knob[0], 0.0f);
            EXPECT_EQ(r.remap.value[0], 0.0f);
            EXPECT_EQ(r.remap.knob[r.remap.points - 1], 1.0f);
            EXPECT_EQ(r.remap.value[r.remap.points - 1], 1.0f);
        }

        const int used = usedDiffStages(r);
        EXPECT_EQ(used == 0, noStages.count(t) == 1);
        EXPECT_LE(used, (t == 36 || t == 37) ? 5 : 4);
        // The last knob stage is Off in each row, even in types 36 and 37 with their five stages.
        EXPECT_EQ(r.stages[5].design, Design::Off);
        for (const DiffStage& s : r.stages)
            EXPECT_TRUE(s.design == Design::Off || s.design == Design::LowShelf || s.design == Design::HighShelf ||
                        s.design == Design::Peak);

        // Neutral means 0 dB pre gain and 0 dB in each used stage at knob 0.5, where shelves and
        // peaks pass the signal unchanged. Type 20 qualifies; type 23, with its 11.22 dB offset,
        // does not.
        bool isNeutral = std::fabs(curveAt(r, r.preGainDb, 0.5f)) < 1e-6f;
        for (const DiffStage& s : r.stages)
            if (s.design != Design::Off)
                isNeutral = isNeutral && std::fabs(curveAt(r, s.gainDb, 0.5f)) < 1e-6f;
        // Rows without stages are not counted, even if their pre gain is 0 dB at mid knob.
        neutral += isNeutral && used > 0;

        for (float k = 0.0f; k <= 1.0f; k += 0.01f) {
            const float post = curveAt(r, r.postGainDb, k);
            // The three types with a post gain are exempt below mid knob only; from 0.5 on they
            // follow the same rule as the others.
            if (withPostGain.count(t) == 0 || k >= 0.5f) {
                EXPECT_NEAR(post, 0.0f, 1e-6f) << "knob " << k;
            }
        }
        if (withPostGain.count(t)) {
            EXPECT_EQ(r.postGainDb[0], 12.0f);
        }
    }
    EXPECT_EQ(neutral, 51);
}

TEST(PreampGainKnobTables, DiffFiltersAreSharedAsDocumented)
{
    // Each member is compared with the first of its group. Unlike the pre filter test, this does
    // not check that different groups differ.
    const std::vector<std::vector<int>> whole = {
        {20, 22, 42, 79, 80, 81, 82, 84, 85}, {17, 30}, {21, 31}, {3, 32}, {6, 64}, {19, 66, 68, 70},
        {33, 75}, {34, 58}, {35, 67}, {36, 37}, {39, 45}, {41, 65, 83}, {46, 78}, {48, 51, 77}, {49, 52},
        {0, 74}, {38, 44}, {54, 55}, {71, 72}};
    for (const auto& group : whole)
        for (int t : group)
            EXPECT_TRUE(sameDiffFilter(kDiffFilterRows[group[0]], kDiffFilterRows[t])) << group[0] << " and " << t;

    // The offsets are built from two steps, 10.3 and 11.22 dB: 21.52 is one of each, 20.6 is twice
    // the first, and 31.82 is 20.6 + 11.22.
    const std::pair<int, float> xtc[] = {{23, 11.22f}, {24, 10.3f}, {25, 21.52f}, {26, 10.3f},
                                         {27, 21.52f}, {28, 20.6f}, {29, 31.82f}};
    const DiffFilterRow& base = kDiffFilterRows[20];
    // These rows keep the stages of type 20 and shift its pre gain curve by a constant, so the
    // same offset applies at each break point.
    for (const auto& [t, offset] : xtc) {
        const DiffFilterRow& r = kDiffFilterRows[t];
        ASSERT_EQ(r.points, base.points);
        for (int s = 0; s < kDiffStages; ++s)
            EXPECT_TRUE(sameStage(r.stages[s], base.stages[s], base.points)) << t;
        for (int i = 0; i < base.points; ++i)
            EXPECT_NEAR(r.preGainDb[i], base.preGainDb[i] + offset, 1e-4f) << t;
    }

    // Only the pre gain curves are required to agree here; nothing is said about the stages of
    // these pairs.
    const std::pair<int, int> preGainPairs[] = {{7, 8}, {11, 12}, {15, 16}, {60, 61}, {62, 63}, {48, 49}};
    for (const auto& [a, b] : preGainPairs)
        EXPECT_TRUE(samePreGainCurve(kDiffFilterRows[a], kDiffFilterRows[b])) << a << " and " << b;
    // The first type of each pair uses just the first two stages of the second, with the same
    // curves.
    for (const auto& [part, whole2] : {std::pair{49, 48}, std::pair{52, 48}, std::pair{61, 60}}) {
        const DiffFilterRow& r = kDiffFilterRows[part];
        EXPECT_EQ(usedDiffStages(r), 2);
        for (int s = 0; s < 2; ++s)
            EXPECT_TRUE(sameStage(r.stages[s], kDiffFilterRows[whole2].stages[s], r.points)) << part;
    }
    // Knob stages may leave gaps, unlike pre-filter stages: this row starts at stage 2. Code that
    // walks a knob row must skip Off stages instead of stopping at the first.
    const DiffFilterRow& r62 = kDiffFilterRows[62];
    EXPECT_EQ(r62.stages[0].design, Design::Off);
    EXPECT_EQ(r62.stages[1].design, Design::Off);
    EXPECT_NE(r62.stages[2].design, Design::Off);
    EXPECT_NE(r62.stages[3].design, Design::Off);
    EXPECT_EQ(usedDiffStages(kDiffFilterRows[36]), 5);
}

} // namespace
