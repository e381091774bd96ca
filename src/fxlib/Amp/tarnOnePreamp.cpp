/*
 * Turns one channel of guitar signal into a voiced preamp sound and lets its tube type be changed
 * by way of a second, prepared voicing. A block passes the Tight filters, one or more gain knobs,
 * tube chain A and the multiband unit; topologies above 0 also feed a quieter copy through chain B
 * and a compressor and mix it back in. Parameters reach these blocks through applyParameter, where
 * the tube type overwrites the later parameters, so index order matters. The wrapper owns two
 * voicings: stageParameter sets up the spare, installStaged swaps it in, and the displaced one
 * becomes the next spare.
 */
#include "Amp/tarnOnePreamp.h"

#include "Amp/AmpTypeValues.h"
#include "Amp/PreampHistory.h"
#include "Amp/tarnOnePreampTypes.h"
#include "Common/DspMath.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/PairedFade.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

using namespace preamptypes;

namespace {

// A type value's index; NaN reads as the first choice.
int roundIndex(float v)
{
    return ampTypeIndex(v, 0);
}

// These lists give the choices of the type-like parameters in kParams. Their lengths bound what is
// offered, not what is stored: any value may still arrive, so the cases in applyParameter and the
// texts check their own ranges.
constexpr auto kTopologyValues = ampTypeValues<4>();
constexpr auto kTubeStageTypeValues = ampTypeValues<kNumTypes>();
constexpr auto kKnobTypeValues = ampTypeValues<86>();
constexpr auto kCurvePairValues = ampTypeValues<11>();
constexpr auto kCompLevelValues = ampTypeValues<5>();

// Every value is stored as given; the setters hold what needs holding.
// Parameters 10 to 34 take the values the default type writes (0 here only
// until it does). The first six read "%1.1ff" as values, the rest as plain
// knobs.
constexpr FxParam kParams[] = {
    {.name = "Topology", .text = ampValueText, .choices = kTopologyValues},
    {.name = "TubeStageType", .text = ampValueText, .choices = kTubeStageTypeValues},
    {.name = "KnobAType", .defaultValue = 0.001f, .text = ampValueText, .choices = kKnobTypeValues},
    {.name = "KnobAGain", .defaultValue = 0.5f, .text = ampValueText},
    {.name = "KnobBType", .text = ampValueText, .choices = kKnobTypeValues},
    {.name = "KnobBGain", .defaultValue = 0.5f, .text = ampValueText},
    {.name = "CompanionType", .choices = kTubeStageTypeValues},
    {.name = "CompanionGain", .defaultValue = 0.5f},
    {.name = "PreGain", .defaultValue = 0.5f},
    {.name = "PostGain", .defaultValue = 0.5f},
    {.name = "Algorithm"},
    {.name = "CleanPreGain"},
    {.name = "CleanPostGain"},
    {.name = "TubeCurvePair", .choices = kCurvePairValues},
    {.name = "PreDCCut"},
    {.name = "PostDCCut"},
    {.name = "Spare16"},
    {.name = "Spare17"},
    {.name = "DynamicBiasGain"},
    {.name = "FixedBias"},
    {.name = "LowCrossover"},
    {.name = "HighCrossover"},
    {.name = "LowExpdThres"},
    {.name = "LowExpdRatio"},
    {.name = "LowCompThres"},
    {.name = "LowCompLevel", .choices = kCompLevelValues},
    {.name = "MidCompThres"},
    {.name = "MidCompLevel", .choices = kCompLevelValues},
    {.name = "MidExpdThres"},
    {.name = "MidExpdRatio"},
    {.name = "Spare30"},
    {.name = "Spare31"},
    {.name = "Spare32"},
    {.name = "Spare33"},
    {.name = "Spare34"},
    {.name = "DynamicEnhance"},
    {.name = "DynamicEnhanceMax", .defaultValue = 9.0f},
    {.name = "DynamicEnhanceRange", .defaultValue = 1.0f},
    {.name = "Tight"},
};
// The table is positional: entry i describes parameter i, and the constructor reads its defaults
// by index. This catches a missing or extra row but not two swapped ones, so a new parameter needs
// its row at the same place as its enum value.
static_assert(std::size(kParams) == PreampParams::kNumParams);

// One tube stage's transfer curve, in the order setStageCurveInfo takes it. In the table below the
// upper pair is positive and the lower pair negative, and sign is 1 or -1.
struct Curve {
    float upperLimit, upperKnee, lowerLimit, lowerKnee, sign;
};

// Curves for the first two stages and, where hasStage2 is set, a third. With hasStage2 false the
// empty stage2 is not sent, so the chain's third stage keeps the curve it had.
struct CurvePair {
    Curve stage0, stage1;
    bool hasStage2;
    Curve stage2;
};

// Pair 0 also serves every index outside 1 to 10.
constexpr std::array<CurvePair, 11> kCurvePairs = {{
    {{0.5f, 0.4f, -0.6f, -0.5f, -1}, {0.5f, 0.4f, -0.6f, -0.5f, -1}, false, {}},
    {{0.62f, 0.3f, -2.5f, -1, -1}, {0.51f, 0.28f, -2.5f, -1, -1}, false, {}},
    {{0.68f, 0.27f, -8.5f, -1, -1}, {1.8f, 0.2f, -2.5f, -1, -1}, false, {}},
    {{0.4f, 0.3f, -2.5f, -1, 1}, {0.5f, 0.4f, -0.6f, -0.5f, 1}, false, {}},
    {{0.4f, 0.25f, -2.5f, -1, 1}, {0.5f, 0.4f, -0.6f, -0.5f, 1}, false, {}},
    {{0.5f, 0.2f, -2.5f, -1, -1}, {0.63f, 0.11f, -2.5f, -1, -1}, false, {}},
    {{0.48f, 0.05f, -2.5f, -1, -1}, {0.58f, 0.3f, -0.62f, -0.4f, -1}, false, {}},
    {{1, 0.25f, -1, -0.25f, -1}, {1, 0.2f, -1, -0.3f, -1}, false, {}},
    {{1, 0.25f, -1, -0.25f, -1}, {1, 0.2f, -1, -0.3f, -1}, true, {1, 0.2f, -1, -0.3f, -1}},
    {{1, 0.25f, -1, -0.25f, -1}, {1, 0.2f, -1, -0.3f, -1}, true, {0.2f, 0.15f, -1.8f, -0.3f, -1}},
    {{0.55f, 0.2f, -1.45f, -0.28f, -1}, {1, 0.2f, -1, -0.3f, -1}, true, {0.9f, 0.18f, -1.1f, -0.28f, -1}},
}};

// Adds one row filter to a chain and switches it on. The pass filters use just the stage and
// frequency; band, gain, q and type count for Eq alone. Nothing is cleared here, so callers reset
// the chain's post filters first.
void applyChainFilter(PreampTubeStages& chain, const ChainFilter& f)
{
    switch (f.kind) {
    case ChainFilter::HighPass: chain.setStagePostHPF(f.stage, f.hz, true); break;
    case ChainFilter::LowPass: chain.setStagePostLPF(f.stage, f.hz, true); break;
    case ChainFilter::Eq: chain.setStagePostEQ4(f.stage, f.band, f.gainDb, f.hz, f.q, f.type, true); break;
    }
}

// One-pole coefficient with a time constant of 1 ms, counted in oversampled samples. At 44100 Hz
// and 4 times that is 176.4 samples, giving about 0.00565; at 8 times it is 352.8 samples and
// about 0.00283. It must be worked out again whenever the rate or the factor changes, or the
// attack time shifts.
float dynamicBiasAttack(int overSampling, float rate)
{
    return 1.0f - std::exp(-1.0f / (static_cast<float>(overSampling) * rate * 0.001f));
}

} // namespace

PreampVoicing::PreampVoicing()
    : FxFrame(kParams, Storage::AsGiven)
{
    for (PreampGainKnob* knob : {&knobA, &knobB, &knobC, &knobD, &knobE, &knobF})
        knob->setSampleRate(44100.0f);
    // onSampleRateChanged sends this factor to both chains and to the bias attack, so it needs a
    // value before that call.
    overSampling = 4;
    tweedMain = tweedSecond = 0.0f;
    dynamicEnhanceOn = false;
    // Built at 44.1 kHz, as its knobs are, until it is prepared.
    m_fRate = 44100.0f;
    onSampleRateChanged();
    // The type rewrites 10 to 38; the defaults of 0 to 9 and of 35 to 38 are
    // set after it.
    for (int i : {kTopology, kTubeStageType, kKnobAType, kKnobAGain, kKnobBType, kKnobBGain, kCompanionType,
                  kCompanionGain, kPreGain, kPostGain, kDynamicEnhance, kDynamicEnhanceMax, kDynamicEnhanceRange,
                  kTight})
        setParameter(i, param(i).defaultValue);
}

// Works from storage to rates to values: buffers are reserved for the largest block, each unit
// gets the new rate, the fixed constants are set, and the parameters come last because several of
// them build filters from rate(). Re-applying them earlier would compute those filters for the old
// rate.
void PreampVoicing::onSampleRateChanged()
{
    for (AutoBuffer* b : {&scratch1, &scratch2, &scratch3, &scratch4})
        b->reserve(maxBlockSize());
    for (PreampGainKnob* knob : {&knobA, &knobB, &knobC, &knobD, &knobE, &knobF})
        knob->reserveBlock(maxBlockSize());
    chainA.reserveBlock(maxBlockSize());
    chainB.reserveBlock(maxBlockSize());
    multiBand.reserveBlock(maxBlockSize());
    const float fs = rate();
    for (PreampGainKnob* knob : {&knobA, &knobB, &knobC, &knobD, &knobE, &knobF})
        knob->setSampleRate(fs);
    chainA.setSampleRate(fs);
    chainB.setSampleRate(fs);
    multiBand.setSampleRate(fs);
    chainA.setUpSampleFactor(overSampling);
    chainB.setUpSampleFactor(overSampling);
    for (int s = 0; s < 3; ++s)
        chainA.setStageDynamicBiasAttack(s, dynamicBiasAttack(overSampling, fs));
    // The clarity path's low-pass is fixed at 3000 Hz and belongs to no parameter, so it has to be
    // rebuilt here for each new rate.
    clarityLowPass.setLP(0.0f, 3000.0f, 0.7f, rate());

    // The clarity compressor's settings are constants too. The knee edges are written out as
    // threshold plus and minus half the knee: -30 - 3.75 = -33.75 and -30 + 3.75 = -26.25 dB. A
    // new threshold or knee needs both edges changed with it, and clarityLaw is filled after them
    // since it takes their values.
    clarityEnv = 0.0f;
    clarityAttackTime = 0.00005f;
    clarityReleaseTime = 0.6f;
    clarityAttackCoef = onePoleCoefficient(clarityAttackTime, fs);
    clarityReleaseCoef = onePoleCoefficient(clarityReleaseTime, fs);
    clarityRatio = 10.0f;
    clarityThres = -30.0f;
    clarityMakeup = dbToGain(15.0f);
    clarityKnee = 7.5f;
    clarityKneeLow = -33.75f;
    clarityKneeHigh = -26.25f;
    clarityLaw = {clarityThres, clarityRatio, clarityKnee, clarityKneeLow, clarityKneeHigh};

    // The detector starts switched off with its fixed threshold and ratio; re-applying the
    // parameters below then sets the switch, the range and, when it is on, the gain.
    dynamicEnhanceOn = false;
    dynamicEnhanceThres = 0.0625f;
    chainA.setDynamicDetectorThres(0.0625f);
    chainA.setDynamicDetectorRatio(2.0f);
    chainA.setDynamicDetectorOnOff(false);

    // Re-applies the tube-stage type first, so parameters 10 to 38 return to
    // the type's values.
    reapplyAll();
}

// Turns a stored value into settings of the blocks. Some cases call back into parameters: the tube
// type writes a whole run of them, and the enhance maximum re-applies knob A's gain. Parameters
// are therefore expected in index order, with a type before the gain that depends on it.
void PreampVoicing::applyParameter(int index, float v)
{
    switch (index) {
    case kTopology: topology = std::min(roundIndex(v), 3); break;
    case kTubeStageType: setTubeStageType(roundIndex(v)); break;
    // A knob's post gain depends on its type as well as its position, so the cached copy used by
    // the output gain is read again after either one changes.
    case kKnobAType:
        knobA.setType(roundIndex(v));
        knobAPostGain = knobA.getPostGain();
        break;
    case kKnobAGain:
        // The voicing's curves extend past 0..1 without limit, where their
        // filters go unstable; the knob itself only turns from 0 to 1.
        knobA.setGainKnob(std::clamp(v, 0.0f, 1.0f));
        knobAPostGain = knobA.getPostGain();
        // Type 9 blends two knob voicings over the upper half of knob A. Up to 0.5 the main one
        // has all the weight; at 0.75, w is 2 * 0.25 = 0.5 and each gets half; at 1 the second has
        // it all.
        if (tubeStageType == 9) {
            const float w = std::max(0.0f, 2.0f * (v - 0.5f));
            tweedSecond = w;
            tweedMain = 1.0f - w;
        }
        // The boost grows over the upper half of the knob: with a maximum of 9 dB, 0.75 gives 4.5
        // dB and 0.5 or less gives 0. It is worked out just while the enhance is on, so the switch
        // (35) has to be applied before the maximum (36), which runs this case again.
        if (dynamicEnhanceOn) {
            dynamicEnhanceDb = dynamicEnhanceMaxDb * (v > 0.5f ? 2.0f * (v - 0.5f) : 0.0f);
            chainA.setDynamicDetectorGaindB(dynamicEnhanceDb);
        }
        break;
    case kKnobBType:
        knobB.setType(roundIndex(v));
        knobBPostGain = knobB.getPostGain();
        break;
    case kKnobBGain:
        knobB.setGainKnob(std::clamp(v, 0.0f, 1.0f));
        knobBPostGain = knobB.getPostGain();
        break;
    case kCompanionType:
        companionType = std::min(roundIndex(v), kNumTypes - 1);
        // Companion type 9 gives the four extra knobs their voicings: C and D shape the driven
        // path and E and F the clarity path, each pair holding types 15 and 16. Another type
        // leaves these knobs as they were.
        if (companionType == 9) {
            knobC.setType(15);
            knobD.setType(16);
            knobE.setType(15);
            knobF.setType(16);
        }
        break;
    // Acts for companion type 9 alone, so the companion type has to be applied first. One value
    // turns all four extra knobs together.
    case kCompanionGain:
        if (companionType == 9)
            for (PreampGainKnob* knob : {&knobC, &knobD, &knobE, &knobF})
                knob->setGainKnob(std::clamp(v, 0.0f, 1.0f));
        break;
    // Maps 0 to 1 onto -60 to 60 dB, with 0.5 as 0 dB and so a gain of 1. The value is not
    // clamped. kPostGain uses the same scale.
    case kPreGain:
        preGainDb = 120.0f * v - 60.0f;
        preGain = dbToGain(preGainDb);
        break;
    case kPostGain:
        postGainDb = 120.0f * v - 60.0f;
        postGain = dbToGain(postGainDb);
        break;
    // Unlike the type parameters, this value is a plain number, matched to the whole number within
    // half a step: 2.4 gives 2. The comparisons are strict, so an exact half such as 2.5 matches
    // neither neighbour and gives 0, as does anything outside 0.5 to 9.5 or a NaN.
    case kAlgorithm:
        algorithmType = 0;
        for (int k = 1; k <= 9; ++k)
            if (static_cast<float>(k) - 0.5f < v && v < static_cast<float>(k) + 0.5f)
                algorithmType = k;
        break;
    case kCleanPreGain:
        cleanPreGainDb = v;
        cleanPreGain = dbToGain(v);
        break;
    case kCleanPostGain:
        cleanPostGainDb = v;
        cleanPostGain = dbToGain(v);
        break;
    case kTubeCurvePair:
        tubeCurvePair = roundIndex(v);
        updateTubeCurvePair();
        break;
    // Held to 5 Hz or more, and sent to both chains so that the driven path and the clarity path
    // get the same cut.
    case kPreDCCut:
        preDCCut = std::max(v, 5.0f);
        chainA.setPreDC(preDCCut);
        chainB.setPreDC(preDCCut);
        break;
    case kPostDCCut:
        postDCCut = std::max(v, 5.0f);
        chainA.setPostDC(postDCCut);
        chainB.setPostDC(postDCCut);
        break;
    // The bias gain belongs to the last active stage: stage 1 of two, stage 2 of three. Clearing
    // the others first keeps an old value from staying on a stage that was last before. The stage
    // count must be final by now, which is why setTubeStageType sets it before writing this
    // parameter.
    case kDynamicBiasGain: {
        const int n = chainA.getTubeStagesNum();
        chainA.resetDynamicBiasGain();
        dynamicBiasGain = v;
        if (n >= 2 && n <= 4)
            chainA.setStageDynamicBiasGain(n - 1, v);
        break;
    }
    // Follows the same rule as the dynamic bias gain: every stage is cleared, then the last active
    // one gets the value.
    case kFixedBias: {
        const int n = chainA.getTubeStagesNum();
        chainA.resetFixedBias();
        fixedBias = v;
        if (n >= 2 && n <= 4)
            chainA.setStageFixedBias(n - 1, v);
        break;
    }
    case kLowCrossover:
        lowCrossover = std::clamp(v, 30.0f, 20000.0f);
        multiBand.setSubbandLowPassFreq(lowCrossover);
        break;
    case kHighCrossover:
        highCrossover = std::clamp(v, 30.0f, 20000.0f);
        multiBand.setSubbandHighCutFreq(highCrossover);
        break;
    case kLowExpdThres:
        lowExpdThres = v;
        updateMultiCompStg();
        break;
    case kLowExpdRatio:
        lowExpdRatio = v;
        updateMultiCompStg();
        break;
    case kLowCompThres:
        lowCompThres = v;
        updateMultiCompStg();
        break;
    // Each level picks a ratio and a make-up gain in dB as a pair; index 1 gives 2.2 and 4 dB. An
    // index outside the table keeps the last pair, while the stored level still changes for the
    // text.
    case kLowCompLevel: {
        lowCompLevel = roundIndex(v);
        constexpr std::pair<float, float> levels[] = {{1.5f, 2.0f}, {2.2f, 4.0f}, {4.0f, 4.0f}};
        if (lowCompLevel >= 0 && lowCompLevel < 3) {
            lowCompRatio = levels[lowCompLevel].first;
            lowCompMakeupDb = levels[lowCompLevel].second;
        }
        updateMultiCompStg();
        break;
    }
    case kMidCompThres:
        midCompThres = v;
        updateMultiCompStg();
        break;
    case kMidCompLevel: {
        midCompLevel = roundIndex(v);
        constexpr std::pair<float, float> levels[] = {{1.5f, 1.0f}, {3.0f, 5.0f}, {5.0f, 9.0f}, {4.0f, 6.0f}};
        if (midCompLevel >= 0 && midCompLevel < 4) {
            midCompRatio = levels[midCompLevel].first;
            midCompMakeupDb = levels[midCompLevel].second;
        }
        updateMultiCompStg();
        break;
    }
    case kMidExpdThres:
        midExpdThres = v;
        updateMultiCompStg();
        break;
    case kMidExpdRatio:
        // A ratio below 1 is raised to 1 before it reaches the expander.
        midExpdRatio = std::max(v, 1.0f);
        updateMultiCompStg();
        break;
    case kSpare30: spareInt = roundIndex(v); break;
    case kSpare31: case kSpare32: case kSpare33: case kSpare34:
        spareFloats[static_cast<size_t>(index - kSpare31)] = v;
        break;
    case kDynamicEnhance:
        dynamicEnhanceOn = v > 0.5f;
        chainA.setDynamicDetectorOnOff(dynamicEnhanceOn);
        break;
    // The boost depends on both this maximum and knob A's position, so knob A's case is run again
    // instead of repeating its formula here.
    case kDynamicEnhanceMax:
        dynamicEnhanceMaxDb = v;
        reapply({kKnobAGain});
        break;
    case kDynamicEnhanceRange: chainA.setDynamicDetectorBoostRange(v); break;
    // Both filters deepen in proportion to the value: at 1 the wide peak at 470 Hz cuts 10.8 dB
    // and the shelf at 3000 Hz cuts 2.25 dB; at 0.5 the cuts are 5.4 and 1.125 dB. At 0 or below
    // processBlock leaves both filters out, so a negative value does not boost.
    case kTight:
        tightPeak.setPK(-10.8f * v, 470.0f, 0.25f, rate());
        tightShelf.setHS(-2.25f * v, 3000.0f, 2.7f, rate());
        break;
    default: break;
    }
}

// Loads a whole type from its table row. The defaults of two stages and 4 times oversampling are
// set first and then raised where the row asks, so nothing of a larger previous type stays behind.
// A negative type stops after these defaults and leaves gains, filters and parameters alone; one
// past the end plays the last type.
void PreampVoicing::setTubeStageType(int type)
{
    const float fs = rate();
    tubeStageType = std::min(type, kNumTypes - 1);
    chainA.setTubeStagesNum(2);
    chainB.setTubeStagesNum(2);
    overSampling = 4;
    for (int s = 0; s < 3; ++s)
        chainA.setStageDynamicBiasAttack(s, dynamicBiasAttack(4, fs));
    chainA.setUpSampleFactor(4);
    chainB.setUpSampleFactor(4);
    if (tubeStageType < 0)
        return;

    const TubeStageType& row = kTubeStageTypes[static_cast<size_t>(tubeStageType)];
    // The factor goes to three places that must agree: both chains and the bias attack, whose
    // coefficient counts oversampled samples.
    if (row.overSampling == 8) {
        overSampling = 8;
        for (int s = 0; s < 3; ++s)
            chainA.setStageDynamicBiasAttack(s, dynamicBiasAttack(8, fs));
        chainA.setUpSampleFactor(8);
        chainB.setUpSampleFactor(8);
    }
    if (row.stages == 3)
        chainA.setTubeStagesNum(3);
    // Chain A alone takes the row's stage gains. The noise expander settings are touched just for
    // rows that carry them, and differ between stages in their threshold and in the last argument,
    // which is true for stages 0 and 1 and false for stage 2.
    for (int s = 0; s < row.stages; ++s) {
        const StageGains& g = row.gains[static_cast<size_t>(s)];
        chainA.setStagePreGainConst(s, dbToGain(g.preConstDb));
        chainA.setStagePostGainConst(s, dbToGain(g.postConstDb));
        chainA.setStagePreGain(s, dbToGain(g.preDb));
        chainA.setStagePostGain(s, dbToGain(g.postDb));
        if (row.noiseExpanders)
            chainA.setNoiseExpd(s, row.noiseThresDb[static_cast<size_t>(s)], 1.5f, 0.003f, 0.015f, 5.0f, s < 2);
    }
    if (row.subBand) {
        chainA.setAlgo9_freq(row.subFreqHz);
        chainA.setAlgo9_atk(row.subAttackMs);
        chainA.setAlgo9_rls(row.subReleaseMs);
        chainA.setAlgo9_subclip(row.subClip);
    }
    // Rows differ in how many filters they have, so the old ones are cleared before the new are
    // added; otherwise a short row would keep leftovers of a longer one. Chain B and the multiband
    // unit below follow the same order.
    chainA.resetStagePostFilters();
    for (int i = 0; i < row.chainACount; ++i)
        applyChainFilter(chainA, row.chainA[static_cast<size_t>(i)]);
    // Chain B feeds the clarity path with its nonlinearity bypassed, so the row gives it filters
    // but no stage gains.
    chainB.setNonLinearBypass(true);
    chainB.resetStagePostFilters();
    for (int i = 0; i < row.chainBCount; ++i)
        applyChainFilter(chainB, row.chainB[static_cast<size_t>(i)]);

    multiBand.setLowExpdON(row.multibandOn[0]);
    multiBand.setLowCompON(row.multibandOn[1]);
    multiBand.setMidCompON(row.multibandOn[2]);
    multiBand.setMidExpdON(row.multibandOn[3]);
    multiBand.resetAllFilters();
    for (int i = 0; i < row.preCount; ++i) {
        const BandFilter& f = row.pre[static_cast<size_t>(i)];
        multiBand.setPreFilters(f.slot, f.gainDb, f.hz, f.q, f.type, true);
    }
    for (int i = 0; i < row.postCount; ++i) {
        const BandFilter& f = row.post[static_cast<size_t>(i)];
        multiBand.setPostFilters(f.slot, f.gainDb, f.hz, f.q, f.type, true);
    }
    // The row's parameters go through setParameter, so the stored values change along with the
    // blocks, and edits made to them under the last type are replaced. This comes last because the
    // bias cases ask chain A for its stage count.
    for (int i = 0; i < kNumTypeParams; ++i)
        setParameter(kFirstTypeParam + i, row.params[static_cast<size_t>(i)]);
}

// Sends the chosen curves to chain A. Index 0, a negative one or one above 10 takes the first
// pair, so 11 sounds like 0, although their texts differ.
void PreampVoicing::updateTubeCurvePair()
{
    const bool known = tubeCurvePair >= 1 && tubeCurvePair <= 10;
    const CurvePair& pair = kCurvePairs[known ? static_cast<size_t>(tubeCurvePair) : 0];
    auto set = [&](int s, const Curve& c) {
        chainA.setStageCurveInfo(s, c.upperLimit, c.upperKnee, c.lowerLimit, c.lowerKnee, c.sign);
    };
    set(0, pair.stage0);
    set(1, pair.stage1);
    if (pair.hasStage2)
        set(2, pair.stage2);
}

// Sends all four dynamics units their settings whenever one of them changes. Three knees follow
// the threshold, so a threshold of -30 dB gives a knee of 30 dB; the low expander keeps its own
// knee. While a type writes its parameters this runs once for each, with old and new values mixed,
// and the last call leaves the complete set.
void PreampVoicing::updateMultiCompStg()
{
    multiBand.setLowExpd(lowExpdThres, lowExpdRatio, lowExpdAttack, lowExpdRelease, lowExpdKnee);
    lowCompKnee = std::fabs(lowCompThres);
    multiBand.setLowComp(lowCompThres, lowCompRatio, lowCompAttack, lowCompRelease, lowCompKnee, lowCompMakeupDb);
    midCompKnee = std::fabs(midCompThres);
    multiBand.setMidComp(midCompThres, midCompRatio, midCompAttack, midCompRelease, midCompKnee, midCompMakeupDb);
    midExpdKnee = std::fabs(midExpdThres);
    multiBand.setMidExpd(midExpdThres, midExpdRatio, midExpdAttack, midExpdRelease, midExpdKnee);
}

// ------------------------------------------------------------------- texts

// Kept as they have always read, since presets and the page show them: the
// letter f after the numbers, type 0 as the custom type, and the plain knob
// text where a value lies outside its list.
std::wstring PreampVoicing::getParameterText(int index)
{
    // The fallback prints the stored value itself. The other texts mostly use the members set by
    // applyParameter, so they show what is in effect after limits: a DC cut stored as 2 reads
    // 5.00f Hz.
    const auto fallback = [&] { return knobText(value(index)); };
    switch (index) {
    case kTopology: {
        static const wchar_t* const names[] = {L"Single GainKnob", L"Dual Parallel GainKnob", L"Dual Series GainKnob",
                                               L"TweedDeluxe Style"};
        return topology >= 0 && topology <= 3 ? names[topology] : fallback();
    }
    case kTubeStageType:
        return tubeStageType >= 1 && tubeStageType < kNumTypes ? kTubeStageTypeNames[static_cast<size_t>(tubeStageType)]
                                                               : L"PreampNL Custom";
    case kKnobAType: return knobA.getStatusText();
    case kKnobBType: return knobB.getStatusText();
    case kPreGain: return wstringWithFormat(L"Pregain %1.2ff dB", preGainDb);
    case kPostGain: return wstringWithFormat(L"Postgain %1.2ff dB", postGainDb);
    case kAlgorithm: return wstringWithFormat(L"Algorithm Type %d", algorithmType);
    case kCleanPreGain: return wstringWithFormat(L"CleanPre %1.2ff dB", cleanPreGainDb);
    case kCleanPostGain: return wstringWithFormat(L"CleanPost %1.2ff dB", cleanPostGainDb);
    case kTubeCurvePair:
        return tubeCurvePair >= 0 && tubeCurvePair <= 10 ? wstringWithFormat(L"TubePair %d", tubeCurvePair)
                                                         : L"TubePair default";
    case kPreDCCut: return wstringWithFormat(L"pre DC %1.2ff Hz", preDCCut);
    case kPostDCCut: return wstringWithFormat(L"post DC %1.2ff Hz", postDCCut);
    case kSpare16: case kSpare17: case kSpare30: case kSpare31: case kSpare32: case kSpare33: case kSpare34:
        return L"x";
    case kDynamicBiasGain: return wstringWithFormat(L"Dyn BiasGain %1.2ff", dynamicBiasGain);
    case kFixedBias: return wstringWithFormat(L"Fixed Bias %1.2ff", fixedBias);
    case kLowCrossover: return wstringWithFormat(L"MultiBandLow %1.1ff Hz", lowCrossover);
    case kHighCrossover: return wstringWithFormat(L"MultiBandHigh %1.1ff Hz", highCrossover);
    case kLowExpdThres: return wstringWithFormat(L"Low Expd Thres %1.1ff dB", lowExpdThres);
    case kLowExpdRatio: return wstringWithFormat(L"Low Expd Ratio %1.2ff", lowExpdRatio);
    case kLowCompThres: return wstringWithFormat(L"Low Comp Thres %1.1ff dB", lowCompThres);
    // Levels count from 1 in the text and from 0 in the value, so index 0 reads as level 1.
    case kLowCompLevel:
        return lowCompLevel >= 0 && lowCompLevel <= 4 ? wstringWithFormat(L"Low Comp Lv %d", lowCompLevel + 1)
                                                      : fallback();
    case kMidCompThres: return wstringWithFormat(L"Mid Comp Thres %1.1ff dB", midCompThres);
    case kMidCompLevel:
        return midCompLevel >= 0 && midCompLevel <= 4 ? wstringWithFormat(L"Mid Comp Lv %d", midCompLevel + 1)
                                                      : fallback();
    case kMidExpdThres: return wstringWithFormat(L"Mid Expd Thres %1.1ff dB", midExpdThres);
    case kMidExpdRatio: return wstringWithFormat(L"Mid Expd Ratio %1.2ff", midExpdRatio);
    case kDynamicEnhance: return dynamicEnhanceOn ? L"Dynamic Enhance ON" : L"Dynamic Enhance OFF";
    case kDynamicEnhanceMax: return wstringWithFormat(L"Dynamic Enhance Max %1.2ff dB", dynamicEnhanceMaxDb);
    case kDynamicEnhanceRange:
        return wstringWithFormat(L"Dynamic Enhance Range %1.2ff", value(kDynamicEnhanceRange));
    case kTight: return wstringWithFormat(L"Tight %1.2ff", value(kTight));
    default: return fallback();
    }
}

// -------------------------------------------------------------- processing

void PreampVoicing::reset()
{
    // Clears running state and leaves settings alone, so no parameter has to be re-applied
    // afterwards. stageParameter relies on this to silence the spare after setting it up.
    for (PreampGainKnob* knob : {&knobA, &knobB, &knobC, &knobD, &knobE, &knobF})
        knob->reset();
    chainA.reset();
    chainB.reset();
    multiBand.reset();
    // The blocks' own resets leave their filters, FIRs and envelopes running;
    // a reset of the effect must not ring on, so every history goes too.
    for (PreampGainKnob* knob : {&knobA, &knobB, &knobC, &knobD, &knobE, &knobF})
        knob->clearHistory();
    chainA.clearHistory();
    chainB.clearHistory();
    multiBand.clearHistory();
    for (FiltBiquad* f : {&clarityLowPass, &tightPeak, &tightShelf})
        preamphistory::forget(*f);
    clarityEnv = 0.0f;
}

// Runs chain A in place with the chosen algorithm. The two-knob topologies stop at algorithm 2, so
// a stored 7 plays as 2 there and as 7 with the single knob. The default case serves 6, the one
// number from 0 to 9 without its own label.
void PreampVoicing::runChainA(float* b, int n, bool dual)
{
    int algorithm = algorithmType;
    if (dual && algorithm > 2)
        algorithm = 2;
    switch (algorithm) {
    case 0: chainA.process(b, b, n); break;
    case 1: chainA.process_enhanced(b, b, n); break;
    case 2: chainA.process_enhanced2(b, b, n); break;
    case 3: chainA.process_algo_type_3(b, b, n); break;
    case 4: chainA.process_algo_type_4(b, b, n); break;
    case 5: chainA.process_algo_type_5(b, b, n); break;
    case 7: chainA.process_algo_type_7(b, b, n); break;
    case 8: chainA.process_algo_type_8(b, b, n); break;
    case 9: chainA.process_algo_type_9(b, b, n); break;
    default: chainA.process_algo_type_6(b, b, n); break;
    }
}

// Works in place on the quieter copy: chain B's filters, the 3000 Hz low-pass, then the
// compressor. Its output is not yet at its final level; cleanPostGain is applied when the paths
// are mixed.
void PreampVoicing::runClarityPath(float* b, int n)
{
    chainB.process(b, b, n);
    clarityLowPass.vDSP_process(b, b, static_cast<unsigned>(n));
    clarity_comp_process(b, b, n);
}

// The pre gain is written back into the input buffer, so the input does not survive even when out
// is another buffer. It comes before the follower, so a higher CleanPreGain also means more
// compression. The envelope carries over between blocks through clarityEnv, which keeps the gain
// from jumping at block edges.
void PreampVoicing::clarity_comp_process(float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        in[i] *= cleanPreGain;
    using namespace dynamics;
    const GainComputer<GainLaw::Compressor>& computer = clarityLaw;
    float e = clarityEnv;
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        e = followEnvelope(e, std::fabs(x), clarityAttackCoef, clarityReleaseCoef);
        out[i] = x * computer.gainFor(e) * clarityMakeup;
    }
    clarityEnv = e;
}

void PreampVoicing::processBlock(float* x, float* y, int n)
{
    float* b1 = scratch1.resizeTo(n);
    float* b2 = scratch2.resizeTo(n);
    float* b3 = scratch3.resizeTo(n);
    float* b4 = scratch4.resizeTo(n);
    if (n <= 0)
        return;
    const auto count = static_cast<unsigned>(n);
    // These filters work in place, so the caller's input buffer changes when Tight is above 0.
    // Their result has to be there before any knob reads x.
    if (value(kTight) > 0.0f) {
        tightPeak.vDSP_process(x, x, count);
        tightShelf.vDSP_process(x, x, count);
    }

    // Unity-or-below copy of a voicing's output for the clarity path.
    const auto unboosted = [n](const float* from, float* to, float gain) {
        // The division takes a knob's boost back out: a pre gain of 4 divides by 4, while 0.5 is
        // copied as it is and not raised.
        if (gain > 1.0f)
            for (int i = 0; i < n; ++i)
                to[i] = from[i] / gain;
        else if (to != from)
            std::memcpy(to, from, sizeof(float) * static_cast<size_t>(n));
    };

    // A negative topology (only a negative parameter 0 gives one) would leave
    // the output unwritten; it plays as the single knob.
    if (topology <= 0) {
        singleKnobIn(x, b1, n);
        runChainA(b1, n, false);
        singleKnobOut(b1, n);
    } else {
        const float gA = knobA.getPreGain();
        const float gB = knobB.getPreGain();
        if (topology == 1) {
            // Both knobs hear the same input. The clarity copy is made from their separate outputs
            // before b1 becomes the driven sum, and it is their average, while the driven path
            // takes the full sum.
            knobA.process(x, b1, n);
            knobB.process(x, b2, n);
            unboosted(b1, b3, gA);
            unboosted(b2, b4, gB);
            for (int i = 0; i < n; ++i)
                b3[i] = (b3[i] + b4[i]) * 0.5f;
            runClarityPath(b3, n);
            for (int i = 0; i < n; ++i)
                b1[i] = (b1[i] + b2[i]) * preGain;
        } else if (topology == 2) {
            // In series, knob B works in place on knob A's output, so b1 holds the result of both.
            // The clarity copy is taken before preGain multiplies b1.
            knobA.process(x, b1, n);
            knobB.process(b1, b1, n);
            if (gA > 1.0f) {
                const float gain = gA * gB;
                for (int i = 0; i < n; ++i)
                    b3[i] = b1[i] / gain;
            } else {
                std::memcpy(b3, b1, sizeof(float) * count);
            }
            runClarityPath(b3, n);
            for (int i = 0; i < n; ++i)
                b1[i] *= preGain;
        } else {
            knobA.process(x, b1, n);
            knobB.process(x, b2, n);
            for (int i = 0; i < n; ++i)
                b1[i] = b1[i] + b2[i];
            unboosted(b1, b3, gA);
            unboosted(b2, b4, gB);
            for (int i = 0; i < n; ++i)
                b3[i] = (b3[i] + b4[i]) * 0.5f;
            // Knob F must run before knob E, because E works in place and overwrites the b3 that F
            // reads. Knobs D and C below share b1 in the same way. Both blends use the weights
            // that knob A's gain sets.
            knobF.process(b3, b4, n);
            knobE.process(b3, b3, n);
            for (int i = 0; i < n; ++i)
                b3[i] = tweedMain * b3[i] + tweedSecond * b4[i];
            runClarityPath(b3, n);
            knobD.process(b1, b2, n);
            knobC.process(b1, b1, n);
            for (int i = 0; i < n; ++i)
                b1[i] = (tweedMain * b1[i] + tweedSecond * b2[i]) * preGain;
        }
        runChainA(b1, n, true);
        // The driven path takes the post gains of both main knobs and PostGain; the clarity path
        // has cleanPostGain alone, so PostGain also shifts the balance between the two.
        const float dry = knobAPostGain * knobBPostGain * postGain;
        for (int i = 0; i < n; ++i)
            b1[i] = dry * b1[i] + cleanPostGain * b3[i];
    }

    finishBlock(b1, y, n);
}

// Split off from the chain so that processBlock reads as three steps. processBlockPair repeats
// this step with the paired knob call, so a change here has to be made there as well.
void PreampVoicing::singleKnobIn(float* x, float* b1, int n)
{
    knobA.process(x, b1, n);
    for (int i = 0; i < n; ++i)
        b1[i] *= preGain;
}

void PreampVoicing::singleKnobOut(float* b1, int n)
{
    const float gain = knobAPostGain * postGain;
    for (int i = 0; i < n; ++i)
        b1[i] *= gain;
}

// The multiband unit moves the signal from the scratch buffer to the output, and the enhance gain
// then works in place on it. It goes through chain A, which holds the detector's settings,
// although the tube stages have already run.
void PreampVoicing::finishBlock(float* b1, float* y, int n)
{
    multiBand.process(b1, y, n);
    if (dynamicEnhanceOn)
        chainA.dynamic_compensate_prcoess(y, y, n);
}

// Gives each channel the steps of processBlock for a single knob, in the same order, so that a
// block may run paired or alone. Both voicings must qualify; one that does not sends both through
// processBlock.
void PreampVoicing::processBlockPair(PreampVoicing& a, float* xA, float* yA, PreampVoicing& b, float* xB, float* yB,
                                     int n)
{
    // The single knob with the standard tube chain pairs; the other
    // topologies and algorithms run one channel after the other.
    if (n <= 0 || a.topology > 0 || b.topology > 0 || a.algorithmType != 0 || b.algorithmType != 0) {
        a.processBlock(xA, yA, n);
        b.processBlock(xB, yB, n);
        return;
    }
    float* b1[2] = {};
    PreampVoicing* both[2] = {&a, &b};
    float* x[2] = {xA, xB};
    for (int c = 0; c < 2; ++c) {
        PreampVoicing& p = *both[c];
        b1[c] = p.scratch1.resizeTo(n);
        p.scratch2.resizeTo(n);
        p.scratch3.resizeTo(n);
        p.scratch4.resizeTo(n);
        if (p.value(kTight) > 0.0f) {
            p.tightPeak.vDSP_process(x[c], x[c], static_cast<unsigned>(n));
            p.tightShelf.vDSP_process(x[c], x[c], static_cast<unsigned>(n));
        }
    }
    // singleKnobIn of both.
    PreampGainKnob::processPair(a.knobA, x[0], b1[0], b.knobA, x[1], b1[1], n);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            b1[c][i] *= both[c]->preGain;
    // When the pair call declines, the chains run one after the other from the same b1 buffers, so
    // a refusal has to leave those buffers and the chains' state untouched.
    if (!PreampTubeStages::processPair(a.chainA, b1[0], b1[0], b.chainA, b1[1], b1[1], n)) {
        a.runChainA(b1[0], n, false);
        b.runChainA(b1[1], n, false);
    }
    a.singleKnobOut(b1[0], n);
    b.singleKnobOut(b1[1], n);
    // finishBlock of both.
    PreampMultiBand::processPair(a.multiBand, b1[0], yA, b.multiBand, b1[1], yB, n);
    for (int c = 0; c < 2; ++c)
        if (both[c]->dynamicEnhanceOn)
            both[c]->chainA.dynamic_compensate_prcoess(c == 0 ? yA : yB, c == 0 ? yA : yB, n);
}

// -------------------------------------------------------------- the wrapper

tarnOnePreamp::tarnOnePreamp()
    : voicing(std::make_unique<PreampVoicing>()), spare(std::make_unique<PreampVoicing>()),
      preparedRate(voicing->rate()), preparedBlock(voicing->maxBlockSize())
{
}

// The mutex covers spare, preparedRate and preparedBlock together. The spare may be out with a
// staged change at this moment; it is then skipped here, and returnSpare compares it with the
// values stored now and prepares it on its return.
void tarnOnePreamp::onSampleRateChanged()
{
    std::lock_guard guard(spareMutex);
    preparedRate = rate();
    preparedBlock = maxBlockSize();
    voicing->prepare(preparedRate, preparedBlock);
    if (spare)
        spare->prepare(preparedRate, preparedBlock);
}

// Mono: channel 0 is the one read and written. The lambda goes through the voicing pointer when it
// runs, so a swap by installStaged takes effect without anything else being told.
void tarnOnePreamp::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1,
                    [this, in, out, numSamples] { voicing->processBlock(in[0], out[0], numSamples); });
}

// The first lambda runs both voicings side by side and the second runs one alone, for blocks the
// twin helper cannot pair.
bool tarnOnePreamp::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](tarnOnePreamp& a, float* inA, float* outA, tarnOnePreamp& b, float* inB, float* outB, int n) {
            PreampVoicing::processBlockPair(*a.voicing, inA, outA, *b.voicing, inB, outB, n);
        },
        [](tarnOnePreamp& x, float* in, float* out, int n) { x.voicing->processBlock(in, out, n); });
}

// The spare voicing, set up for a type change: it hands the voicing back
// to the preamp when it goes, whichever one it holds by then.
struct tarnOnePreamp::StagedVoicing : DravikLib::IFxCommon::Staged {
    // The owner is a plain pointer, so the preamp must outlive the staged object, whose destructor
    // calls back into it. It stays null until a spare has been taken, which makes an early exit
    // from stageParameter give nothing back.
    tarnOnePreamp* owner = nullptr;
    std::unique_ptr<PreampVoicing> voicing;
    ~StagedVoicing() override
    {
        if (owner != nullptr && voicing)
            owner->returnSpare(std::move(voicing));
    }
};

std::unique_ptr<PreampVoicing> tarnOnePreamp::takeSpare()
{
    // Moving from the unique_ptr leaves spare null, so a second request gets null until the first
    // staged object is destroyed. This keeps it to one staged change at a time.
    std::lock_guard guard(spareMutex);
    return std::move(spare);
}

void tarnOnePreamp::returnSpare(std::unique_ptr<PreampVoicing> v)
{
    // The lock is held across the comparison and any preparing, so a rate change cannot slip in
    // between and leave a spare made for the old values.
    std::lock_guard guard(spareMutex);
    // Prepared for another rate or block length meanwhile: made again.
    if (v->rate() != preparedRate || v->maxBlockSize() != preparedBlock)
        v->prepare(preparedRate, preparedBlock);
    spare = std::move(v);
}

std::unique_ptr<DravikLib::IFxCommon::Staged> tarnOnePreamp::stageParameter(int index, float value)
{
    // A null result covers two cases: a parameter that is not staged at all, and a tube type asked
    // for while the spare is out. Other parameters are cheap enough to be left to the ordinary
    // route.
    if (index != kTubeStageType)
        return nullptr;
    auto staged = std::make_unique<StagedVoicing>();
    staged->voicing = takeSpare();
    if (!staged->voicing)
        return nullptr;
    staged->owner = this;
    // This voicing's settings, restored in index order as a new rate
    // restores them, then the change itself.
    PreampVoicing& next = *staged->voicing;
    // Index order matters: copying the current type (1) rewrites 10 to 38, and the copies that
    // follow put the edited values back. The new type then rewrites 10 to 38 for good, so knobs,
    // topology and gains carry over while edits to the type's own parameters do not.
    for (int i = 0; i < kNumParams; ++i)
        next.setParameter(i, voicing->getParameter(i));
    next.setParameter(kTubeStageType, value);
    // The spare may have played before and still hold old filter and envelope states, which would
    // sound when it is swapped in.
    next.reset();
    return staged;
}

bool tarnOnePreamp::installStaged(std::unique_ptr<Staged>& staged)
{
    // Refuses a staged object that is empty, of another kind or made for another preamp, and one
    // whose rate or block length no longer matches because the preamp was prepared again after
    // staging. On refusal the playing voicing is unchanged.
    auto* next = dynamic_cast<StagedVoicing*>(staged.get());
    if (next == nullptr || next->owner != this || !next->voicing || next->voicing->rate() != voicing->rate()
        || next->voicing->maxBlockSize() != voicing->maxBlockSize())
        return false;
    // A pointer swap, with no allocation or preparing. The staged object stays with the caller and
    // now holds the old voicing, which goes back as the spare when the caller destroys it.
    voicing.swap(next->voicing);
    return true;
}
