/*
 * Tests the tone stack effect: a fixed voicing per model, then bands that follow the knobs. The
 * basic cases set a model and knobs and read back slots, gains and mix weights. The audio cases
 * process a signal and compare it with a reference chain of separate ToneSection objects, set like
 * the effect's own and run in the order its topology asks for. Further tests walk through all
 * models to check the rules of the tables behind them, and the last ones cover knobs out of range,
 * sample rate changes and block lengths.
 */
#include "Amp/tarnOneTonestack.h"
#include "fxlib/Amp/AmpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using amptest::expectSlot;
using amptest::Settings;

namespace {

using TS = tarnOneTonestack;

// Returns a reference into the effect, so it shows later knob changes as well. A test that
// compares before and after has to copy the numbers first.
const FilterSlot& slotOf(const TS& fx, ToneBand band, int slot)
{
    return fx.band(band).slots[static_cast<size_t>(slot)];
}

void setModel(TS& fx, int model)
{
    // The model parameter holds the model number divided by 1000, so model 59 is set as 0.059.
    // Knobs keep their positions, because no other parameter is touched.
    fx.setParameter(TS::kModel, static_cast<float>(model) / 1000.0f);
}

// Sets s like src (its stages, slots and output gain); s keeps its memories.
template <size_t N>
void setLike(ToneSection<N>& s, const ToneSection<N>& src)
{
    // Goes through the setters, so the filters of s are designed from the settings of src and no
    // filter memory is taken over. Copying the whole section would replace the memories of s with
    // those of src.
    s.setHighPass(src.highPassHz, src.highPassOn);
    s.setLowPass(src.lowPassHz, src.lowPassOn);
    for (size_t i = 0; i < N; ++i) {
        const FilterSlot& f = src.slots[i];
        s.setFilter(static_cast<int>(i), f.gainDb, f.frequencyHz, f.q, f.kind, f.on);
    }
    s.outputGain = src.outputGain;
}

// Runs a buffer through fresh filters set like src (clean memories), with
// src's output gain.
template <size_t N>
void runLike(const ToneSection<N>& src, std::vector<float>& buffer)
{
    // Using a new section keeps the sound the effect has already processed out of the reference.
    // The output gain is applied after run, as a separate step, and the same order is kept in the
    // longer tests below.
    ToneSection<N> s;
    s.resetToNeutral();
    setLike(s, src);
    s.run(buffer.data(), static_cast<int>(buffer.size()));
    for (float& v : buffer)
        v *= src.outputGain;
}

// Used to scale tolerances to the signal's level. An empty or silent buffer gives 0, and as the
// limits are tested with a strict less-than, a silent reference cannot pass by accident.
float peakOf(const std::vector<float>& v)
{
    float peak = 0.0f;
    for (float x : v)
        peak = std::max(peak, std::fabs(x));
    return peak;
}

int noMidFlag(TS& fx)
{
    // Starts at -1, which is neither of the two valid answers. If the call reports success but
    // writes nothing, the callers' comparison with 0 or 1 still fails.
    int flag = -1;
    EXPECT_TRUE(fx.getBinaryData(TS::kNoMidFlag, &flag, fx.getBinaryDataSize(TS::kNoMidFlag)));
    return flag;
}

TEST(Tonestack, NewEffectIsJC120WithEveryKnobAtNoon)
{
    TS fx;
    EXPECT_EQ(fx.model(), 0);
    EXPECT_EQ(fx.topology(), kBMT1);
    EXPECT_EQ(fx.getParameterText(TS::kModel), L"JC120");
    // The loop covers the four knobs; together with the model they make the five parameters
    // counted below.
    for (int i = TS::kBass; i <= TS::kTone; ++i)
        EXPECT_EQ(fx.getParameter(i), 0.5f);
    EXPECT_EQ(fx.getNumParameters(), 5);
    // Documented voicing of the default model.
    expectSlot(fx.baseline().slots[0], kLowShelf, {7, 120, 3});
    expectSlot(fx.baseline().slots[1], kHighShelf, {-7, 280, 3.5f});
    expectSlot(fx.baseline().slots[2], kHighShelf, {15, 1150, 3});
    expectSlot(fx.baseline().slots[3], kPeaking, {-0.6f, 570, 1.5f});
    EXPECT_FALSE(fx.baseline().slots[4].on);
    EXPECT_FALSE(fx.baseline().highPassOn);
    EXPECT_FALSE(fx.baseline().lowPassOn);
}

TEST(Tonestack, ModelIndexRoundsTheSinglePrecisionProduct)
{
    struct Case {
        float value;
        int model;
    };
    // The value is multiplied by 1000, rounded with halves going up, and limited to 59. 0.0125
    // gives 12.5 and so 13, where rounding halves to even would give 12. The float 0.0145f lies
    // slightly below 0.0145: a double product would stay under 14.5 and give 14, while the float
    // product lands on 14.5 and gives 15.
    const Case cases[] = {{0.059f, 59}, {0.0595f, 59}, {1.0f, 59}, {0.0585f, 59}, {0.0004f, 0},
                          {0.0006f, 1}, {0.0145f, 15}, {0.0125f, 13}, {1e30f, 59}};
    for (const Case& c : cases) {
        TS fx;
        fx.setParameter(TS::kModel, c.value);
        EXPECT_EQ(fx.model(), c.model) << c.value;
        // The parameter reads back as it was set; only the model number taken from it is rounded
        // and limited.
        EXPECT_EQ(fx.getParameter(TS::kModel), c.value);
    }
}

TEST(Tonestack, NegativeModelPlaysTheJCM800VoicingWithNeutralBands)
{
    TS fx;
    // -0.003 gives a model number below zero. Unlike a number that is too high, it is not moved to
    // the nearest valid model: the voicing and name are those of JCM800, which is model 4, and not
    // those of model 0.
    fx.setParameter(TS::kModel, -0.003f);
    EXPECT_LT(fx.model(), 0);
    EXPECT_EQ(fx.getParameterText(TS::kModel), L"JCM800");
    EXPECT_EQ(fx.topology(), kBMT2);
    EXPECT_EQ(noMidFlag(fx), 0);
    EXPECT_TRUE(fx.baseline().highPassOn);
    EXPECT_EQ(fx.baseline().highPassHz, 30.0f);
    expectSlot(fx.baseline().slots[0], kLowShelf, {4, 245, 2.4f});
    expectSlot(fx.baseline().slots[1], kPeaking, {-3.5f, 605, 0.55f});
    expectSlot(fx.baseline().slots[2], kHighShelf, {2, 1700, 2.4f});
    // The knobs go to their ends to show that they have no effect here. For the real model 4, bass
    // at 0 would cut slot 0 by 9.2 dB.
    fx.setParameter(TS::kBass, 0.0f);
    fx.setParameter(TS::kTreble, 1.0f);
    for (ToneBand b : {ToneBand::bass, ToneBand::mid1, ToneBand::mid2, ToneBand::treble}) {
        EXPECT_EQ(fx.band(b).outputGain, 1.0f);
        for (const FilterSlot& s : fx.band(b).slots) {
            EXPECT_FALSE(s.on);
            EXPECT_EQ(s.gainDb, 0.0f);
        }
    }
}

TEST(Tonestack, OnlyTheTwoKnobModelsReportNoMid)
{
    // The models listed here must report no mid and use the kBT topology. The second set lists the
    // kBMT1 models, and whatever is in neither set has to be kBMT2.
    const std::set<int> twoKnob = {1, 7, 13, 14, 26, 27, 32, 42, 50};
    const std::set<int> bmt1 = {0, 2, 3, 5, 6, 8, 9, 11, 18, 23, 24, 25, 30, 33, 34, 35, 38};
    TS fx;
    EXPECT_EQ(fx.getBinaryDataSize(0), 4);
    EXPECT_EQ(fx.getBinaryDataSize(1), 0);
    // A null buffer and an unknown index are both refused, and the refused call must leave the
    // caller's variable as it was.
    EXPECT_FALSE(fx.getBinaryData(0, nullptr, 4));
    int unused = 7;
    EXPECT_FALSE(fx.getBinaryData(1, &unused, 4));
    EXPECT_EQ(unused, 7);
    // One effect goes through all the models in turn, so the flag and topology must also follow a
    // change of model, not just be right in a new effect.
    for (int m = 0; m < kNumToneStackModels; ++m) {
        setModel(fx, m);
        EXPECT_EQ(noMidFlag(fx), twoKnob.count(m) ? 1 : 0) << m;
        const ToneTopology want = twoKnob.count(m) ? kBT : bmt1.count(m) ? kBMT1 : kBMT2;
        EXPECT_EQ(fx.topology(), want) << m;
    }
}

TEST(Tonestack, ModelNamesAndTexts)
{
    // The position in this array is the model number. A new model needs its name at the matching
    // place, and the sets of model numbers in the other tests need to be looked at too.
    const wchar_t* names[] = {L"JC120", L"DC30", L"Plexi", L"BB1962", L"JCM800", L"TweedBassman", L"TwinReverb",
                              L"VibroChamp", L"TweedDeluxe", L"VH4", L"MarkIIc+", L"JUBILEE", L"XTC100", L"AC15",
                              L"DeluxeReverb", L"Rockerverb100MKII", L"MarkV CH3 MarkIV", L"SLO", L"Archon 100",
                              L"Dual Rectifier", L"6505", L"EVH5150III", L"Cyclops", L"Cyborg Paradise",
                              L"Plasma Hammer", L"JTM45", L"Bassman50 Normal", L"Bassman50 Bass", L"Dual Showman",
                              L"Sunn100S", L"Hiwatt DR103", L"Lonestar Crunch", L"Route66", L"DumbleODS Rock",
                              L"DumbleODS Jazz", L"Pushed Tweed", L"VHT Pitbull", L"ENGL Invader", L"TwoRock SP50",
                              L"FireBall 100", L"SwitchBlade", L"Satan", L"B15", L"SVT-VR", L"TTE500",
                              L"LittleMarkTube", L"Hammer500", L"GK800RB", L"Acoustic Sim", L"Acoustic Flat",
                              L"Acoustic KB", L"Acoustic Loudbox", L"Acoustic AER60", L"EVH5150IIIV2",
                              L"EVH5150IIIV3", L"EVH5150IIIV4", L"AggressiveVane", L"Dual Rectifier V2",
                              L"EVH5150IIIV7", L"EVH5150IIIV8"};
    TS fx;
    for (int m = 0; m < kNumToneStackModels; ++m) {
        setModel(fx, m);
        EXPECT_EQ(fx.getParameterText(TS::kModel), names[m]);
    }
    // Text for a given value and text for the current value differ in form. With a value, 0.25 on
    // the mid knob becomes "Mid 2.5f", ten times the position with a name and an f; without one,
    // the bass knob at noon reads just "5.0". An index beyond the known parameters gives the plain
    // number.
    EXPECT_EQ(fx.getParameterText(TS::kModel, 0.5f), L"5.0f");
    EXPECT_EQ(fx.getParameterText(TS::kBass, 0.5f), L"Bass 5.0f");
    EXPECT_EQ(fx.getParameterText(TS::kMid, 0.25f), L"Mid 2.5f");
    EXPECT_EQ(fx.getParameterText(TS::kTreble, 1.0f), L"Treble 10.0f");
    EXPECT_EQ(fx.getParameterText(TS::kTone, 0.0f), L"Tone 0.0f");
    EXPECT_EQ(fx.getParameterText(5, 0.3f), L"3.0");
    EXPECT_EQ(fx.getParameterText(TS::kBass), L"5.0");
    auto list = fx.getParameterTypeAndValueList(TS::kModel);
    EXPECT_EQ(list.first, 1);
    ASSERT_EQ(list.second.size(), 60u);
    // The list holds the value to set for each model, so its last entry is 59 / 1000.
    EXPECT_FLOAT_EQ(list.second[59], 0.059f);
    EXPECT_EQ(fx.getParameterTypeAndValueList(TS::kBass).first, 0);
    fx.setParameter(7, 0.9f); // ignored
    EXPECT_EQ(fx.getParameter(TS::kTone), 0.5f);
}

// The documented maps: model, knob, position, band, slot, kind, settings.
struct MapCase {
    // One check: set this model, turn one knob to the position and compare one slot of one band.
    // The other knobs stay at noon, which matters for models whose bands also follow a second
    // knob.
    int model;
    int knob;
    float position;
    ToneBand band;
    int slot;
    int kind;
    Settings want;
};

TEST(Tonestack, DocumentedMapsGiveTheirValues)
{
    // Positions between two table rows are interpolated in a straight line for gain, frequency and
    // q alike. JC120's bass at 0.125 lies midway between the rows at 0 and 0.25: -12.5 dB and
    // -10.35 dB put the row at 0.25 at -8.2 dB. DC30's bass gain is 17 * (position - 0.5), which
    // gives -8.5 dB at 0 and 4.25 dB at 0.75.
    const MapCase cases[] = {
        // JC120: the table rows and a point half-way between two of them.
        {0, TS::kBass, 0.0f, ToneBand::bass, 0, kLowShelf, {-12.5f, 250, 2.6f}},
        {0, TS::kBass, 0.125f, ToneBand::bass, 0, kLowShelf, {-10.35f, 222.5f, 2.55f}},
        {0, TS::kBass, 1.0f, ToneBand::bass, 1, kPeaking, {-1.85f, 400, 0.8f}},
        {0, TS::kMid, 0.25f, ToneBand::mid1, 1, kPeaking, {-5, 530, 1.05f}},
        {0, TS::kMid, 0.0f, ToneBand::mid1, 2, kHighShelf, {-0.5f, 1000, 2.2f}},
        {0, TS::kMid, 1.0f, ToneBand::mid2, 1, kPeaking, {3.6f, 525, 0.6f}},
        {0, TS::kMid, 0.0f, ToneBand::mid2, 0, kLowShelf, {0, 240, 2.2f}},
        {0, TS::kTreble, 0.75f, ToneBand::treble, 0, kHighShelf, {2.4f, 400, 4.5f}},
        {0, TS::kTreble, 0.0f, ToneBand::treble, 3, kHighShelf, {-1.5f, 5000, 2.5f}},
        // DC30: straight lines.
        {1, TS::kBass, 0.0f, ToneBand::bass, 0, kPeaking, {-8.5f, 180, 0.7f}},
        {1, TS::kBass, 0.75f, ToneBand::bass, 0, kPeaking, {4.25f, 180, 0.7f}},
        {1, TS::kTreble, 1.0f, ToneBand::treble, 0, kHighShelf, {8, 1500, 1.8f}},
        // JCM800.
        {4, TS::kBass, 0.0f, ToneBand::bass, 0, kPeaking, {-9.2f, 47, 0.22f}},
        {4, TS::kBass, 0.6f, ToneBand::bass, 0, kPeaking, {0.5f, 60, 0.5f}},
        {4, TS::kBass, 0.2f, ToneBand::bass, 2, kPeaking, {-0.35f, 1300, 0.7f}},
        {4, TS::kMid, 0.17f, ToneBand::mid1, 1, kPeaking, {-2.7f, 650, 0.8f}},
        {4, TS::kMid, 1.0f, ToneBand::mid1, 2, kHighShelf, {1.2f, 180, 3}},
        {4, TS::kTreble, 0.25f, ToneBand::treble, 1, kLowShelf, {1.3f, 650, 5}},
        {4, TS::kTreble, 1.0f, ToneBand::treble, 2, kHighShelf, {4.8f, 1000, 2.2f}},
        // Plexi: the documented step of bass slot 0 and its frequency.
        {2, TS::kBass, 0.0f, ToneBand::bass, 0, kPeaking, {-8.2f, 47, 0.22f}},
        {2, TS::kBass, 0.2f, ToneBand::bass, 0, kPeaking, {-5, 44, 0.26f}},
        {2, TS::kBass, 0.4f, ToneBand::bass, 0, kPeaking, {-1.5f, 45, 0.3f}},
        {2, TS::kBass, 0.6f, ToneBand::bass, 0, kPeaking, {0.6f, 50, 0.35f}},
        {2, TS::kBass, 0.8f, ToneBand::bass, 0, kPeaking, {2.8f, 45, 0.25f}},
        {2, TS::kBass, 0.2f, ToneBand::bass, 1, kPeaking, {1.3f, 620, 0.7f}},
        // Route66.
        {32, TS::kBass, 0.25f, ToneBand::bass, 0, kLowShelf, {-2.4f, 170, 1.8f}},
        {32, TS::kBass, 1.0f, ToneBand::bass, 2, kPeaking, {-0.3f, 1111, 0.7f}},
        {32, TS::kTreble, 0.0f, ToneBand::treble, 2, kHighShelf, {-16, 700, 1.5f}},
        {32, TS::kTreble, 0.75f, ToneBand::treble, 2, kHighShelf, {2, 6400, 2.1f}},
        // Straight-line maps.
        {19, TS::kBass, 0.0f, ToneBand::bass, 0, kLowShelf, {-10, 100, 4}},
        {19, TS::kMid, 1.0f, ToneBand::mid1, 0, kPeaking, {8, 600, 1}},
        {57, TS::kTreble, 0.0f, ToneBand::treble, 0, kPeaking, {-8, 1900, 1.5f}},
        {21, TS::kBass, 1.0f, ToneBand::bass, 0, kLowShelf, {6.5f, 100, 4}},
        {21, TS::kMid, 0.0f, ToneBand::mid1, 0, kPeaking, {-6.5f, 800, 0.65f}},
        {21, TS::kTreble, 1.0f, ToneBand::treble, 0, kHighShelf, {6.5f, 1300, 4.2f}},
        {48, TS::kBass, 0.0f, ToneBand::bass, 0, kPeaking, {-12, 80, 0.55f}},
        {49, TS::kMid, 1.0f, ToneBand::mid1, 0, kPeaking, {12, 750, 0.7f}},
        {51, TS::kTreble, 0.0f, ToneBand::treble, 0, kHighShelf, {-12, 2500, 2.3f}},
        {50, TS::kBass, 1.0f, ToneBand::bass, 0, kLowShelf, {12, 120, 3}},
        {50, TS::kTreble, 0.0f, ToneBand::treble, 0, kHighShelf, {-12, 600, 2}},
    };
    // Each case gets a new effect, so no knob position is carried over from the case before it.
    for (const MapCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " knob " << c.knob << " at " << c.position);
        TS fx;
        setModel(fx, c.model);
        fx.setParameter(c.knob, c.position);
        expectSlot(slotOf(fx, c.band, c.slot), c.kind, c.want);
    }
}

TEST(Tonestack, PlexiBassStepsDownJustAboveItsBreakpoint)
{
    TS fx;
    setModel(fx, 2);
    // The curve jumps at 0.2. The breakpoint itself belongs to the stretch below it and gives -5
    // dB; the next larger float, from nextafter, already starts the stretch above it near -6 dB.
    // Treating the breakpoint as the start of the upper stretch would fail here.
    fx.setParameter(TS::kBass, 0.2f);
    EXPECT_NEAR(slotOf(fx, ToneBand::bass, 0).gainDb, -5.0f, 1e-5f);
    fx.setParameter(TS::kBass, std::nextafter(0.2f, 1.0f));
    const float g = slotOf(fx, ToneBand::bass, 0).gainDb;
    EXPECT_GT(g, -6.0f);
    EXPECT_LT(g, -5.99f);
    // The frequency steps back at 0.6: 50 Hz at the breakpoint, 47 just above.
    fx.setParameter(TS::kBass, 0.6f);
    EXPECT_NEAR(slotOf(fx, ToneBand::bass, 0).frequencyHz, 50.0f, 1e-4f);
    fx.setParameter(TS::kBass, std::nextafter(0.6f, 1.0f));
    EXPECT_NEAR(slotOf(fx, ToneBand::bass, 0).frequencyHz, 47.0f, 1e-3f);
}

TEST(Tonestack, BandLevelsBecomeOutputGains)
{
    TS fx;
    setModel(fx, 32);
    fx.setParameter(TS::kBass, 0.0f);
    fx.setParameter(TS::kTreble, 1.0f);
    // A band's level is given in dB and kept as a factor: -5.2 dB becomes about 0.55 and 5 dB
    // about 1.78. The larger factor is given a wider tolerance.
    EXPECT_NEAR(fx.band(ToneBand::bass).outputGain, std::pow(10.0f, -5.2f / 20.0f), 1e-6f);
    EXPECT_NEAR(fx.band(ToneBand::treble).outputGain, std::pow(10.0f, 5.0f / 20.0f), 1e-5f);
    setModel(fx, 4);
    fx.setParameter(TS::kBass, 0.2f);
    EXPECT_NEAR(fx.band(ToneBand::bass).outputGain, std::pow(10.0f, -0.2f / 20.0f), 1e-6f);
}

TEST(Tonestack, MidPathWeightsFollowEachModelsRule)
{
    struct Case {
        int model;
        int knob;
        float position;
        float mix2;
    };
    // Each case gives the weight of the second mid path; the first must have the rest, so that the
    // two add up to 1. For model 0 the weight rises from 0 at treble noon to 0.5 at 0.75 and 1 at
    // full treble. Model 30 follows the bass knob instead, reaching 1 at bass 0, and for model 8
    // full treble leaves the second path silent.
    const Case cases[] = {
        {0, TS::kTreble, 0.0f, 0.0f},   {0, TS::kTreble, 0.5f, 0.0f},  {0, TS::kTreble, 0.75f, 0.5f},
        {0, TS::kTreble, 1.0f, 1.0f},   {11, TS::kTreble, 0.5f, 0.0f}, {11, TS::kTreble, 0.62f, 0.2f},
        {11, TS::kTreble, 0.87f, 0.6f}, {18, TS::kTreble, 0.75f, 0.36f}, {18, TS::kTreble, 0.87f, 0.5f},
        {30, TS::kBass, 0.25f, 0.5f},   {30, TS::kBass, 0.0f, 1.0f},   {30, TS::kBass, 0.6f, 0.0f},
        {30, TS::kTreble, 1.0f, 0.0f},  {8, TS::kTreble, 1.0f, 0.0f},  {24, TS::kTreble, 0.9f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " knob " << c.knob << " at " << c.position);
        TS fx;
        setModel(fx, c.model);
        fx.setParameter(c.knob, c.position);
        EXPECT_NEAR(fx.mix2(), c.mix2, 1e-6f);
        EXPECT_NEAR(fx.mix1(), 1.0f - c.mix2, 1e-6f);
    }
}

TEST(Tonestack, BMT1BlendsItsTwoMidPathsAfterBassAndTreble)
{
    // Model 0 at treble 0.75 plays half of each mid path.
    TS fx;
    fx.setParameter(TS::kTreble, 0.75f);
    fx.setParameter(TS::kMid, 0.1f);
    fx.setParameter(TS::kBass, 0.3f);
    // The reference below uses 0.5 for both paths as a literal, so the test stops here if the
    // weights are different.
    ASSERT_FLOAT_EQ(fx.mix2(), 0.5f);
    amptest::activate(fx);
    const auto out = amptest::run(fx, 8192);

    // The reference starts from the same dry signal. Both mid paths branch off after the treble
    // band and are run from their own copies, because runLike changes its buffer in place.
    auto chain = amptest::dry(8192);
    runLike(fx.baseline(), chain);
    runLike(fx.band(ToneBand::bass), chain);
    runLike(fx.band(ToneBand::treble), chain);
    auto path1 = chain, path2 = chain;
    runLike(fx.band(ToneBand::mid1), path1);
    runLike(fx.band(ToneBand::mid2), path2);
    std::vector<float> want(8192);
    for (size_t i = 0; i < want.size(); ++i)
        want[i] = 0.5f * path1[i] + 0.5f * path2[i];
    EXPECT_LT(amptest::maxDifference(out, want), 1e-4f * peakOf(want));
}

TEST(Tonestack, BlocksOfAnyLengthGiveTheSectionBySectionChainBitForBit)
{
    // The straightforward chain: each section over the whole signal, its
    // output gain, then the mid paths' mix. One model per topology, knobs off
    // noon so band levels and both mid paths are heard.
    struct Case {
        int model;
        ToneTopology topology;
    };
    // Model 23 is a second kBMT1 case, and one whose bands are not neutral even with the knobs at
    // noon.
    const Case cases[] = {{0, kBMT1}, {4, kBMT2}, {1, kBT}, {23, kBMT1}};
    bool gainHeard = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model);
        TS fx;
        setModel(fx, c.model);
        fx.setParameter(TS::kBass, 0.2f);
        fx.setParameter(TS::kMid, 0.85f);
        fx.setParameter(TS::kTreble, 0.9f);
        ASSERT_EQ(fx.topology(), c.topology);
        amptest::activate(fx);

        const int total = 1200;
        auto chain = amptest::dry(total);
        std::vector<float> out(static_cast<size_t>(total));
        {
            // The effect gets its own copy of the input, so the reference signal stays untouched
            // whatever process does with its input buffer.
            auto in = chain;
            // The seven sizes add up to 488 samples. Two rounds make 976, and the third is cut
            // short: after 1, 37, 128 and 2 samples the last block is limited from 255 to the 56
            // that remain. Odd sizes and single samples are there to reach block ends of any kind.
            const int sizes[] = {1, 37, 128, 2, 255, 1, 64};
            for (int done = 0, k = 0; done < total; ++k) {
                const int n = std::min(sizes[k % 7], total - done);
                float* i[1] = {in.data() + done};
                float* o[1] = {out.data() + done};
                fx.process(i, o, n);
                done += n;
            }
        }
        runLike(fx.baseline(), chain);
        runLike(fx.band(ToneBand::bass), chain);
        // In kBMT2 the single mid band sits in series between bass and treble. In kBMT1 the two
        // mid paths run side by side after treble, and in kBT no mid band is run at all.
        if (c.topology == kBMT2)
            runLike(fx.band(ToneBand::mid1), chain);
        runLike(fx.band(ToneBand::treble), chain);
        if (c.topology == kBMT1) {
            auto path1 = chain, path2 = chain;
            runLike(fx.band(ToneBand::mid1), path1);
            runLike(fx.band(ToneBand::mid2), path2);
            for (size_t i = 0; i < chain.size(); ++i)
                chain[i] = fx.mix1() * path1[i] + fx.mix2() * path2[i];
            // With a weight of 0 the second path would be inaudible and the comparison would say
            // nothing about it.
            EXPECT_NE(fx.mix2(), 0.0f);
        }
        for (ToneBand b : {ToneBand::bass, ToneBand::mid1, ToneBand::treble})
            gainHeard = gainHeard || fx.band(b).outputGain != 1.0f;
        // Exact equality holds only if the effect does the same float operations in the same order
        // as this chain. Folding an output gain into a filter or regrouping the mix could change
        // the last bits and fail here, even if it sounds the same.
        for (size_t i = 0; i < chain.size(); ++i)
            ASSERT_EQ(out[i], chain[i]) << "sample " << i;
    }
    // Guards the test itself: if all the gains were 1, a forgotten output gain would go unnoticed.
    EXPECT_TRUE(gainHeard);
}

TEST(Tonestack, AKnobMovedBetweenBlocksKeepsEveryFilterMemory)
{
    // Short blocks, the treble knob moves, short blocks again: the output is
    // that of sections set like the effect's, run section by section and
    // set anew at the move, their memories carried over it.
    for (int model : {0, 4}) {
        SCOPED_TRACE(::testing::Message() << "model " << model);
        TS fx;
        setModel(fx, model);
        fx.setParameter(TS::kBass, 0.2f);
        fx.setParameter(TS::kMid, 0.85f);
        fx.setParameter(TS::kTreble, 0.9f);
        amptest::activate(fx);

        // Unlike runLike, which starts with clean filters each time, these sections live through
        // both parts. Their memories at the end of the first part are what the second part begins
        // with.
        ToneSection<8> baseline;
        std::array<ToneSection<6>, 4> bands;
        baseline.resetToNeutral();
        for (auto& b : bands)
            b.resetToNeutral();
        auto band = [&](ToneBand b) -> ToneSection<6>& { return bands[static_cast<size_t>(b)]; };
        // Brings the settings of the reference up to date with the effect and leaves its filter
        // memories alone. It must run after the knob has moved and before the next piece is
        // processed.
        auto follow = [&] {
            setLike(baseline, fx.baseline());
            for (ToneBand b : {ToneBand::bass, ToneBand::mid1, ToneBand::mid2, ToneBand::treble})
                setLike(band(b), fx.band(b));
        };
        auto runOn = [](auto& section, std::vector<float>& x) {
            section.run(x.data(), static_cast<int>(x.size()));
            for (float& v : x)
                v *= section.outputGain;
        };
        // Takes the signal by value and works on that copy. The mix weights and topology are read
        // from the effect at the moment of the call, so the first piece has to be worked out
        // before the treble knob moves; the loop below keeps to that order.
        auto expected = [&](std::vector<float> x) {
            runOn(baseline, x);
            runOn(band(ToneBand::bass), x);
            if (fx.topology() == kBMT2)
                runOn(band(ToneBand::mid1), x);
            runOn(band(ToneBand::treble), x);
            if (fx.topology() == kBMT1) {
                auto path1 = x, path2 = x;
                runOn(band(ToneBand::mid1), path1);
                runOn(band(ToneBand::mid2), path2);
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = fx.mix1() * path1[i] + fx.mix2() * path2[i];
            }
            return x;
        };

        // Each part is 40 blocks of 16 samples. The reference runs the same 640 samples in one go,
        // so the test also covers memories kept from block to block.
        const int half = 640, block = 16;
        const auto in = amptest::dry(2 * half);
        for (int part = 0; part < 2; ++part) {
            // The new setting has to act in full from the first sample of the second part. A
            // gradual change or a reset of the filters would both show up as a difference there.
            if (part == 1)
                fx.setParameter(TS::kTreble, 0.6f);
            follow();
            std::vector<float> piece(in.begin() + part * half, in.begin() + (part + 1) * half), out(piece.size());
            for (int done = 0; done < half; done += block) {
                float* i[1] = {piece.data() + done};
                float* o[1] = {out.data() + done};
                fx.process(i, o, block);
            }
            const auto want = expected(piece);
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(out[i], want[i]) << "part " << part << " sample " << i;
        }
    }
}

TEST(Tonestack, EveryKnobAtNoonSoundsAsTheVoicingAlone)
{
    // For these three models the bands do something even at noon. The check works both ways, so
    // each of them must show a gain or a level, and no other model may.
    const std::set<int> keepLift = {23, 26, 27};
    for (int m = 0; m < kNumToneStackModels; ++m) {
        SCOPED_TRACE(::testing::Message() << "model " << m);
        TS fx;
        setModel(fx, m);
        bool lifted = false;
        for (ToneBand b : {ToneBand::bass, ToneBand::mid1, ToneBand::mid2, ToneBand::treble}) {
            for (const FilterSlot& s : fx.band(b).slots)
                lifted = lifted || s.gainDb != 0.0f;
            lifted = lifted || fx.band(b).outputGain != 1.0f;
        }
        EXPECT_EQ(lifted, keepLift.count(m) == 1);
        if (fx.topology() == kBMT1) {
            // With the knobs at noon the first mid path carries the full signal. At any other
            // weight, part of it would go through the second path.
            EXPECT_EQ(fx.mix1(), 1.0f);
        }
    }
}

TEST(Tonestack, NoonOutputMatchesTheBaselineSectionRunAlone)
{
    // None of these models is among the three that keep a lift at noon, so the bands should pass
    // the signal unchanged. The neutral sections may still leave tiny differences, hence a limit
    // of 5e-4 of the peak in place of exact equality.
    for (int m : {0, 4, 10, 13, 28, 42}) {
        SCOPED_TRACE(::testing::Message() << "model " << m);
        TS fx;
        setModel(fx, m);
        amptest::activate(fx);
        const auto out = amptest::run(fx, 8192);
        auto ref = amptest::dry(8192);
        runLike(fx.baseline(), ref);
        EXPECT_LT(amptest::maxDifference(out, ref), 5e-4f * peakOf(ref));
    }
}

TEST(Tonestack, KnobsThatAModelDoesNotUseChangeNothing)
{
    struct Case {
        int model;
        int knob;
    };
    // The tone knob never sounds; model 8's knobs set nothing; a two-knob
    // model has no mid band.
    const Case cases[] = {{0, TS::kTone}, {4, TS::kTone}, {8, TS::kBass}, {8, TS::kMid}, {8, TS::kTreble},
                          {1, TS::kMid}, {13, TS::kMid}, {32, TS::kMid}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " knob " << c.knob);
        std::vector<float> outs[2];
        // Each end of the knob gets a new effect, so both runs start with clean filters. The
        // outputs are compared sample for sample without tolerance: a knob that is not used may
        // not change even the last bit.
        for (int i = 0; i < 2; ++i) {
            TS fx;
            setModel(fx, c.model);
            fx.setParameter(c.knob, i == 0 ? 0.0f : 1.0f);
            amptest::activate(fx);
            outs[i] = amptest::run(fx, 4096);
        }
        EXPECT_EQ(outs[0], outs[1]);
    }
}

TEST(Tonestack, SharedMapsGiveTheSameBandsAndSharedVoicingsTheSameBaseline)
{
    // Two separate kinds of sharing. Models with a common map react to the knobs alike but may
    // have different voicings, as 10 and 16; models with a common voicing may have different maps,
    // as 8 and 32. Models 19 and 57 share both.
    const std::vector<std::vector<int>> sharedMaps = {{4, 12, 20, 36, 39, 41, 53, 54, 55, 56, 58, 59}, {10, 16},
                                                      {19, 57}, {37, 40}, {43, 46}, {48, 49, 51}};
    const std::vector<std::vector<int>> sharedVoicings = {{8, 32}, {14, 31}, {18, 24}, {19, 57},
                                                          {21, 53, 54, 55, 56, 58, 59}, {44, 46}, {48, 49, 50, 51, 52}};
    // Compares settings, not coefficients or memories.
    auto sameSlot = [](const FilterSlot& a, const FilterSlot& b) {
        return a.on == b.on && a.kind == b.kind && a.gainDb == b.gainDb && a.frequencyHz == b.frequencyHz && a.q == b.q;
    };
    // Positions for three knobs in a row. TS::kBass + k relies on the three knob parameters having
    // consecutive numbers.
    const float settings[][3] = {{0.1f, 0.9f, 0.3f}, {0.62f, 0.2f, 0.95f}, {1.0f, 0.0f, 0.5f}};
    for (const auto& group : sharedMaps) {
        for (const auto& knobs : settings) {
            TS first;
            setModel(first, group[0]);
            for (int k = 0; k < 3; ++k)
                first.setParameter(TS::kBass + k, knobs[k]);
            for (int m : group) {
                TS other;
                setModel(other, m);
                for (int k = 0; k < 3; ++k)
                    other.setParameter(TS::kBass + k, knobs[k]);
                for (ToneBand b : {ToneBand::bass, ToneBand::mid1, ToneBand::mid2, ToneBand::treble})
                    for (int s = 0; s < 6; ++s)
                        EXPECT_TRUE(sameSlot(slotOf(first, b, s), slotOf(other, b, s))) << "model " << m;
            }
        }
    }
    for (const auto& group : sharedVoicings) {
        TS first;
        setModel(first, group[0]);
        for (int m : group) {
            TS other;
            setModel(other, m);
            for (int s = 0; s < 8; ++s)
                EXPECT_TRUE(sameSlot(first.baseline().slots[s], other.baseline().slots[s])) << "model " << m;
            EXPECT_EQ(first.baseline().highPassOn, other.baseline().highPassOn);
            EXPECT_EQ(first.baseline().lowPassOn, other.baseline().lowPassOn);
        }
    }
}

TEST(Tonestack, EveryModelKeepsTheRulesOfTheTable)
{
    for (int m = 0; m < kNumToneStackModels; ++m) {
        SCOPED_TRACE(::testing::Message() << "model " << m);
        const ToneStackModel& model = toneStackModel(m);
        const ToneVoicing& v = *model.voicing;
        // These ASSERTs end the whole test on failure, so models after the faulty one are not
        // checked in that run.
        ASSERT_GE(v.filters.size(), 1u);
        EXPECT_LE(v.filters.size(), m == 28 ? 8u : 7u);
        for (size_t k = 0; k < v.filters.size(); ++k) {
            // Low-pass filters occur only in model 28. A high-pass may appear in four models, and
            // there it has to be the first filter of the voicing.
            const int kind = v.filters[k].kind;
            if (kind == kLowPass) {
                EXPECT_EQ(m, 28);
            }
            if (kind == kHighPass) {
                EXPECT_TRUE(m == 19 || m == 36 || m == 57 || m == 41);
                EXPECT_EQ(k, 0u);
            }
        }
        // One-pole stages only where documented.
        const float hp = m == 4 ? 30.0f : m == 42 || m == 45 || m == 47 ? 10.0f : m == 43 ? 13.0f : 0.0f;
        const float lp = m == 42 ? 13000.0f : m == 43 ? 18000.0f : 0.0f;
        EXPECT_EQ(v.highPassHz, hp);
        EXPECT_EQ(v.lowPassHz, lp);
        for (const ToneBandMap& band : model.map->bands) {
            // Has to hold before front() and back() are read, which an empty list does not allow.
            ASSERT_GE(band.positions.size(), 2u);
            EXPECT_EQ(band.positions.front(), 0.0f);
            EXPECT_EQ(band.positions.back(), 1.0f);
            // Positions may repeat but not go backwards. A repeated position makes a step, like
            // the one in Plexi's bass at 0.2.
            for (size_t i = 1; i < band.positions.size(); ++i)
                EXPECT_LE(band.positions[i - 1], band.positions[i]);
            if (model.topology == kBT) {
                EXPECT_NE(band.knob, ToneKnob::mid);
            }
            if (model.topology != kBMT1) {
                EXPECT_NE(band.band, ToneBand::mid2);
            }
            for (const ToneSlotCurve& c : band.table.slots) {
                EXPECT_TRUE(c.kind == kPeaking || c.kind == kLowShelf || c.kind == kHighShelf);
                // A curve has either one value, which holds for the whole turn of the knob, or one
                // value per position. Adding a position to a band means extending each of its
                // longer lists.
                for (auto values : {c.gainDb, c.frequencyHz, c.q})
                    EXPECT_TRUE(values.size() == 1 || values.size() == band.positions.size());
            }
        }
    }
}

TEST(Tonestack, EverySettingOfEveryModelDesignsSoundFilters)
{
    // Seven positions for bass and seven for treble make 49 settings per model. Mid is tied to
    // treble as 1 - t, which takes it over its full range without a third loop.
    const float grid[] = {0.0f, 0.13f, 0.3f, 0.5f, 0.62f, 0.87f, 1.0f};
    for (int m = 0; m < kNumToneStackModels; ++m) {
        SCOPED_TRACE(::testing::Message() << "model " << m);
        TS fx;
        setModel(fx, m);
        for (float b : grid)
            for (float t : grid) {
                fx.setParameter(TS::kBass, b);
                fx.setParameter(TS::kTreble, t);
                fx.setParameter(TS::kMid, 1.0f - t);
                for (ToneBand band : {ToneBand::bass, ToneBand::mid1, ToneBand::mid2, ToneBand::treble}) {
                    EXPECT_TRUE(std::isfinite(fx.band(band).outputGain));
                    for (const FilterSlot& s : fx.band(band).slots) {
                        // Written as conditions that must be true, so a value that is not a number
                        // fails as well: comparisons with NaN are false.
                        EXPECT_TRUE(std::fabs(s.gainDb) <= 30.0f) << s.gainDb;
                        EXPECT_TRUE(s.frequencyHz >= 20.0f && s.frequencyHz <= 20000.0f) << s.frequencyHz;
                        EXPECT_TRUE(s.q > 0.1f && s.q <= 8.0f) << s.q;
                    }
                }
                if (fx.topology() == kBMT1) {
                    EXPECT_TRUE(fx.mix2() >= 0.0f && fx.mix2() <= 1.0f);
                }
            }
    }
}

TEST(Tonestack, TapersAndCouplingsShapeTheirBands)
{
    const ToneKnobMap& mark = *toneStackModel(10).map;
    // What the knob maps to at nine points along its turn. The middle value is 0.5 in both lists,
    // so noon stays noon, while the points around it are bent: the second bass value is 0.25 and
    // the second treble value 0.13.
    const float bassTaper[] = {0, 0.25f, 0.35f, 0.43f, 0.5f, 0.56f, 0.65f, 0.73f, 1};
    const float trebleTaper[] = {0, 0.13f, 0.25f, 0.38f, 0.5f, 0.56f, 0.65f, 0.75f, 1};
    ASSERT_EQ(mark.tapers[0].values.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(mark.tapers[0].values[i], bassTaper[i]);
        EXPECT_FLOAT_EQ(mark.tapers[2].values[i], trebleTaper[i]);
    }
    const ToneTaper& cyborg = toneStackModel(23).map->tapers[0];
    // The middle value here is 0.59, not 0.5, which agrees with model 23 being listed among those
    // that keep a lift at noon.
    const float cyborgValues[] = {0, 0.295f, 0.59f, 0.795f, 1};
    ASSERT_EQ(cyborg.values.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(cyborg.values[i], cyborgValues[i]);

    // Which band follows which second knob.
    struct Case {
        int model;
        ToneBand band;
        int own;
        int second;
    };
    // In these models a band depends on a second knob too. The coupling can go both ways, as in
    // model 13, where bass follows treble and treble follows bass.
    const Case coupled[] = {{13, ToneBand::bass, TS::kBass, TS::kTreble},
                            {13, ToneBand::treble, TS::kTreble, TS::kBass},
                            {14, ToneBand::bass, TS::kBass, TS::kTreble},
                            {15, ToneBand::mid1, TS::kMid, TS::kTreble},
                            {10, ToneBand::treble, TS::kTreble, TS::kBass},
                            {16, ToneBand::treble, TS::kTreble, TS::kBass}};
    for (const Case& c : coupled) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model);
        TS fx;
        setModel(fx, c.model);
        fx.setParameter(c.own, 0.8f);
        // The values are copied because slotOf returns a reference into the effect, which the next
        // change of a knob would update.
        const Settings before{slotOf(fx, c.band, 0).gainDb, slotOf(fx, c.band, 0).frequencyHz, slotOf(fx, c.band, 0).q};
        fx.setParameter(c.second, 0.05f);
        const FilterSlot& after = slotOf(fx, c.band, 0);
        EXPECT_TRUE(before.gainDb != after.gainDb || before.frequencyHz != after.frequencyHz || before.q != after.q);
        // Back at the second knob's noon the band is its own knob's alone.
        fx.setParameter(c.second, 0.5f);
        EXPECT_EQ(slotOf(fx, c.band, 0).gainDb, before.gainDb);
    }
    // The counterpart: in model 4, moving the bass knob must leave the treble band exactly as it
    // was.
    TS plain;
    setModel(plain, 4);
    plain.setParameter(TS::kTreble, 0.8f);
    const float g = slotOf(plain, ToneBand::treble, 2).gainDb;
    plain.setParameter(TS::kBass, 0.05f);
    EXPECT_EQ(slotOf(plain, ToneBand::treble, 2).gainDb, g);
}

TEST(Tonestack, OutOfRangeKnobsReadTheEndsOfTheTables)
{
    TS low, high, end0, end1;
    for (TS* fx : {&low, &high, &end0, &end1})
        setModel(*fx, 0);
    // Positions outside 0 to 1 use the end of the table and are not extrapolated, so -3 acts like
    // 0 and 7 like 1. The limit applies when the table is read; the parameter keeps the value it
    // was given.
    low.setParameter(TS::kBass, -3.0f);
    end0.setParameter(TS::kBass, 0.0f);
    high.setParameter(TS::kBass, 7.0f);
    end1.setParameter(TS::kBass, 1.0f);
    EXPECT_EQ(slotOf(low, ToneBand::bass, 0).gainDb, slotOf(end0, ToneBand::bass, 0).gainDb);
    EXPECT_EQ(slotOf(high, ToneBand::bass, 0).gainDb, slotOf(end1, ToneBand::bass, 0).gainDb);
    EXPECT_EQ(low.getParameter(TS::kBass), -3.0f);
}

TEST(Tonestack, RateChangeRedesignsEveryFilter)
{
    TS fx;
    setModel(fx, 28);
    fx.setParameter(TS::kBass, 0.3f);
    fx.setParameter(TS::kTreble, 0.9f);
    // The order matters: fx was set up before the rate changed, so its filters were designed for
    // the earlier rate. They can match those of fresh, which is built after the change, only if
    // prepare designs them again.
    amptest::RateScope rate(96000.0f);
    fx.prepare(96000.0f, fx.maxBlockSize());
    TS fresh;
    setModel(fresh, 28);
    fresh.setParameter(TS::kBass, 0.3f);
    fresh.setParameter(TS::kTreble, 0.9f);
    // Comparing a coefficient is needed here, as gain, frequency and q are the same at both rates.
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(fx.baseline().slots[s].filter.b1, fresh.baseline().slots[s].filter.b1);
    EXPECT_EQ(slotOf(fx, ToneBand::treble, 0).filter.a1, slotOf(fresh, ToneBand::treble, 0).filter.a1);
}

TEST(Tonestack, LowHostRatesKeepTheHighestDesignsStable)
{
    // Model 28 has a 19.5 kHz low-pass and an 11.8 kHz shelf: above Nyquist
    // at 22.05 kHz unless clamped.
    amptest::RateScope rate(22050.0f);
    TS fx;
    setModel(fx, 28);
    amptest::activate(fx);
    const auto out = amptest::run(fx, 22050, 128, 22050.0f);
    // The run is 22050 samples long, one second at this rate. That leaves an unstable filter time
    // to grow past the limit of 100, which a short run might not show.
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 100.0f);
}

TEST(Tonestack, BlockLengthChangesKeepTheFilterMemories)
{
    TS a, b;
    for (TS* fx : {&a, &b}) {
        setModel(*fx, 0);
        fx->setParameter(TS::kTreble, 0.8f);
        amptest::activate(*fx);
    }
    const auto even = amptest::run(a, 4096, 256);
    // The same signal in blocks of 64 then 512: identical output.
    GuitarSignal signal(44100.0f, 3);
    std::vector<float> in(4096), out(4096);
    signal.fill(in.data(), 4096);
    int done = 0;
    // The sizes add up to 4096, the length of both buffers. Changing one without the others would
    // leave part of the output unwritten or read past the end.
    for (int block : {64, 64, 128, 512, 512, 1024, 1792}) {
        float* i[1] = {in.data() + done};
        float* o[1] = {out.data() + done};
        b.process(i, o, block);
        done += block;
    }
    EXPECT_LT(amptest::maxDifference(even, out), 1e-5f);
}

} // namespace
