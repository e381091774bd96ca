/*
 * Runs a mono signal through the master knob, the pre gain with an optional bass cut, the tube
 * stages, the multiband unit and an output tail. runBlock does this for one instance and
 * runBlockPair for two at once, sharing blockIn and blockTail so both paths treat the sound alike.
 * Settings arrive through applyParameter, which updates cached fields and the units. The tube type
 * is special: choosing one writes parameters 6 to 26 through setParameter, so code that sets
 * several values must set the type before those.
 */
#include "Amp/tarnOnePoweramp.h"

#include "Amp/AmpTypeValues.h"
#include "Amp/PowerampDsp.h"
#include "Amp/tarnOnePowerampTables.h"
#include "Common/DspMath.h"
#include "Common/PairedFade.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace {

// A type value's index. NaN lands far below every table, which each choice
// treats as "keep what was set".
int choiceIndex(float value)
{
    return ampTypeIndex(value, -1000000);
}

// Curve values (upper limit, upper knee, lower limit, lower knee) of the
// three phase-inverter types.
constexpr std::array<std::array<float, 4>, 3> kPhaseInverterCurves = {{
    {0.55f, 0.2f, -10.0f, -1.0f},
    {0.55f, 0.2f, -2.0f, -0.5f},
    {1.0f, 0.2f, -10.0f, -1.0f},
}};

// Both shelves share this corner and Q, so the boost after the tubes sits on the same band as the
// cut before them.
constexpr float kTightShelfHz = 140.0f;
constexpr float kTightShelfQ = 3.5f;

constexpr auto kTwoValues = ampTypeValues<2>();
constexpr auto kTubeTypeValues = ampTypeValues<kNumPowerTubeTypes>();
constexpr auto kMasterTypeValues = ampTypeValues<PowerampMasterKnob::kNumTypes>();
constexpr auto kPhaseTypeValues = ampTypeValues<3>();

// Every value is stored as given; the setters hold what needs holding.
// Parameters 6 to 21 take the values the default type writes (0 here only
// until it does). The first four read "%1.1ff" as values, the rest as plain
// knobs.
constexpr FxParam kParams[] = {
    {.name = "AmpClass", .text = ampValueText, .choices = kTwoValues},
    {.name = "TubeType", .text = ampValueText, .choices = kTubeTypeValues},
    {.name = "MasterType", .text = ampValueText, .choices = kMasterTypeValues},
    {.name = "MasterKnob", .defaultValue = 0.5f, .text = ampValueText},
    {.name = "PreGain", .defaultValue = 0.5f},
    {.name = "PostGain", .defaultValue = 0.5f},
    {.name = "CurveSE", .choices = kTwoValues},
    {.name = "CurvePP", .choices = kTwoValues},
    {.name = "PreDC"},
    {.name = "PostDC"},
    {.name = "FixedBias"},
    {.name = "DynamicBias"},
    {.name = "BiasLimit"},
    {.name = "PhaseInverterType", .choices = kPhaseTypeValues},
    {.name = "PhaseInverterGain"},
    {.name = "PhaseInverterMix"},
    {.name = "PhaseInverterLowPass"},
    {.name = "LowExpanderRatio"},
    {.name = "Crossover"},
    {.name = "LowLevel"},
    {.name = "MidLevel"},
    {.name = "HighLevel"},
    {.name = "DynamicEnhance"},
    {.name = "DynamicEnhanceGain", .defaultValue = 0.5f},
    {.name = "DynamicEnhanceRange", .defaultValue = 0.5f},
    {.name = "Tight"},
    {.name = "LowCut"},
};
// The table is indexed by the Param values. This catches a missing or extra row, but not two rows
// in the wrong order.
static_assert(std::size(kParams) == tarnOnePoweramp::kNumParams);

} // namespace

tarnOnePoweramp::tarnOnePoweramp()
    : FxFrame(kParams, Storage::AsGiven)
{
    masterKnob_.setSampleRate(44100.0f);
    factor_ = 4;
    enhanceOn_ = false;
    onSampleRateChanged();
    // The type rewrites 6 to 26; the defaults of its own settings and of 22
    // to 26 are set after it.
    for (int i : {kAmpClass, kTubeType, kMasterType, kMasterKnob, kPreGain, kPostGain, kDynamicEnhance,
                  kDynamicEnhanceGain, kDynamicEnhanceRange, kTight, kLowCut})
        setParameter(i, param(i).defaultValue);
}

void tarnOnePoweramp::onSampleRateChanged()
{
    work_.reserve(maxBlockSize());
    masterKnob_.reserveBlock(maxBlockSize());
    tubeStages_.reserveBlock(maxBlockSize());
    multiBand_.reserveBlock(maxBlockSize());
    const float fs = rate();
    masterKnob_.setSampleRate(fs);
    tubeStages_.setSampleRate(fs);
    multiBand_.setSampleRate(fs);

    multiBand_.setLowExpdON(true);
    multiBand_.setLowCompON(false);
    multiBand_.setMidCompON(false);
    multiBand_.setMidExpdON(false);
    multiBand_.setLowExpd(lowExpThresholdDb_, lowExpRatio_, lowExpAttackSeconds_, lowExpReleaseSeconds_,
                          lowExpKneeDb_);
    // The type's post filters are set again after this reset, when the loop below applies
    // parameter 1.
    multiBand_.resetAllFilters();

    // The coefficient is designed at the upsampled rate: with factor 4 and 44100 Hz that is 176400
    // Hz.
    tubeStages_.setDynamicBiasAttack(onePoleCoefficient(0.001f, static_cast<float>(factor_) * fs));
    enhanceOn_ = false;
    tubeStages_.setDynamicDetectorThres(enhanceThreshold_);
    tubeStages_.setDynamicDetectorRatio(2.0f);
    // Off for now; the loop below turns it on again if parameter 22 is held above 0.5.
    tubeStages_.setDynamicDetectorOnOff(false);

    // Parameter 1 rewrites 6 to 26 with the type's values; setting them again
    // from the copy keeps the user's own changes across the rate change.
    std::array<float, kNumParams> held{};
    for (int i = 0; i < kNumParams; ++i)
        held[static_cast<size_t>(i)] = value(i);
    // Ascending order matters: parameter 1 goes before the held 6 to 26, which then replace what
    // the type wrote. The tight shelves and the low cut are designed again on the way, as their
    // cases read rate().
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, held[static_cast<size_t>(i)]);
}

void tarnOnePoweramp::setTubeStageType(int type)
{
    // A type above the table falls back to the last one. A negative one, which is also what NaN
    // becomes, goes no further than the return below, so the loaded voicing and parameters 6 to 26
    // stay.
    type = std::min(type, kNumPowerTubeTypes - 1);
    tubeType_ = type;
    factor_ = 4;
    tubeStages_.setDynamicBiasAttack(onePoleCoefficient(0.001f, rate() * 4.0f));
    tubeStages_.setUpSampleFactor(factor_);
    if (type < 0)
        return;

    const PowerTubeType& t = kPowerTubeTypes[static_cast<size_t>(type)];
    tubeStages_.setPowerampTubeStageType(t.stageType);
    tubeStages_.setPreGainConst(dbToGain(t.preGainConstDb));
    tubeStages_.setPreGain(dbToGain(t.preGainDb));
    tubeStages_.setPostGainConst(dbToGain(t.postGainConstDb));
    tubeStages_.setPostGain(dbToGain(t.postGainDb));
    // Reset comes first, because the loop below fills just the type's first numEqBands slots; the
    // slots above them are left as the reset makes them.
    tubeStages_.resetAllPostFilters();
    tubeStages_.setPostHPF(t.postHighPassHz, t.postHighPassOn);
    tubeStages_.setPostLPF(t.postLowPassHz, t.postLowPassOn);
    for (int b = 0; b < t.numEqBands; ++b) {
        const PowerTubeFilter& f = t.eqBands[static_cast<size_t>(b)];
        tubeStages_.setPostEQ4(b, f.gainDb, f.freqHz, f.q, f.kind, true);
    }

    multiBand_.resetAllFilters();
    for (int s = 0; s < t.numPostFilters; ++s) {
        const PowerTubeFilter& f = t.postFilters[static_cast<size_t>(s)];
        multiBand_.setPostFilters(s, f.gainDb, f.freqHz, f.q, f.kind, true);
    }

    // Goes through setParameter rather than the setters, so that the stored values and cached
    // fields follow the type. That re-enters applyParameter, but the range starts above kTubeType
    // and so cannot recurse into this method. kCurveSE, 6, takes entry 0 and kLowCut, 26, takes
    // entry 20.
    for (int i = kCurveSE; i <= kLowCut; ++i)
        setParameter(i, t.parameters[static_cast<size_t>(i - kCurveSE)]);
}

void tarnOnePoweramp::setPhaseTubeType(int type)
{
    type = std::min(type, 2);
    phaseType_ = type;
    // A negative type keeps the curve chosen before, which is then sent to the stages again.
    if (type >= 0)
        phaseCurve_ = kPhaseInverterCurves[static_cast<size_t>(type)];
    tubeStages_.setPhaseInverterPara(phaseCurve_[0], phaseCurve_[1], phaseCurve_[2], phaseCurve_[3]);
}

void tarnOnePoweramp::applyParameter(int index, float value)
{
    switch (index) {
    case kAmpClass:
        // Capped at the top only: an index of 5 becomes 1, while a negative one stays negative and
        // getParameterText then shows the plain knob text.
        ampClass_ = std::min(choiceIndex(value), 1);
        break;
    case kTubeType:
        setTubeStageType(choiceIndex(value));
        break;
    case kMasterType:
        masterKnob_.setType(choiceIndex(value));
        // The post gain is cached for blockTail and may move with the type or the knob, so both
        // cases read it again after the change.
        masterPostGain_ = masterKnob_.getPostGain();
        break;
    case kMasterKnob:
        masterKnob_.setMasterKnob(value);
        masterPostGain_ = masterKnob_.getPostGain();
        break;
    case kPreGain:
        // Spans -30 to +30 dB with 0 dB at 0.5; a knob at 0.75 gives 60 * 0.75 - 30 = 15 dB. The
        // post gain uses the same mapping.
        preGainDb_ = 60.0f * value - 30.0f;
        preGain_ = dbToGain(preGainDb_);
        break;
    case kPostGain:
        postGainDb_ = 60.0f * value - 30.0f;
        postGain_ = dbToGain(postGainDb_);
        break;
    case kCurveSE:
        curveSE_ = choiceIndex(value);
        tubeStages_.setCurveTypeSE(curveSE_);
        break;
    case kCurvePP:
        curvePP_ = choiceIndex(value);
        tubeStages_.setCurveTypePP(curvePP_);
        break;
    case kPreDC:
        // The value is a frequency in Hz rather than a 0 to 1 knob, and is held at 5 Hz or above.
        preDcHz_ = std::max(value, 5.0f);
        tubeStages_.setPreDC(preDcHz_);
        break;
    case kPostDC:
        postDcHz_ = std::max(value, 5.0f);
        tubeStages_.setPostDC(postDcHz_);
        break;
    case kFixedBias:
        fixedBias_ = value;
        tubeStages_.setFixedBias(value);
        break;
    case kDynamicBias:
        dynamicBias_ = value;
        tubeStages_.setDynamicBiasGain(value);
        break;
    case kBiasLimit:
        biasLimit_ = value;
        tubeStages_.setBiasLimit(value);
        break;
    case kPhaseInverterType:
        setPhaseTubeType(choiceIndex(value));
        break;
    case kPhaseInverterGain:
        // Ten dB per unit, so 0.3 gives 3 dB and a negative value lowers the level; the three band
        // levels work alike.
        phaseGain_ = dbToGain(10.0f * value);
        tubeStages_.setPhaseInverterGain(phaseGain_);
        break;
    case kPhaseInverterMix:
        phaseMix_ = value;
        tubeStages_.setPhaseInverterMix(value);
        break;
    case kPhaseInverterLowPass:
        // Only 0.4 to 1 moves the frequency: 0.3 maps to 3000 Hz and is raised to 4000 Hz, 0.75
        // gives 7500 Hz.
        phaseLowPassHz_ = std::clamp(10000.0f * value, 4000.0f, 10000.0f);
        tubeStages_.setPhaseInverterLP(phaseLowPassHz_);
        break;
    case kLowExpanderRatio:
        lowExpRatio_ = value;
        // setLowExpd takes all five values together, so the stored threshold, times and knee are
        // passed along again although the ratio alone changes.
        multiBand_.setLowExpd(lowExpThresholdDb_, lowExpRatio_, lowExpAttackSeconds_, lowExpReleaseSeconds_,
                              lowExpKneeDb_);
        break;
    case kCrossover:
        // Below the knob's range the mapping turns negative, and a low-pass
        // designed at a negative frequency is unstable: hold the crossover at
        // the knob's lowest setting.
        crossoverHz_ = std::max(1900.0f * value + 100.0f, 100.0f);
        multiBand_.setSubbandLowPassFreq(crossoverHz_);
        break;
    case kLowLevel:
        lowLevel_ = dbToGain(10.0f * value);
        multiBand_.setLowBandLevel(lowLevel_);
        break;
    case kMidLevel:
        midLevel_ = dbToGain(10.0f * value);
        multiBand_.setMidBandLevel(midLevel_);
        break;
    case kHighLevel:
        highLevel_ = dbToGain(10.0f * value);
        multiBand_.setHighBandLevel(highLevel_);
        break;
    case kDynamicEnhance:
        enhanceOn_ = value > 0.5f;
        tubeStages_.setDynamicDetectorOnOff(enhanceOn_);
        break;
    case kDynamicEnhanceGain:
        enhanceGainDb_ = value;
        tubeStages_.setDynamicDetectorGaindB(value);
        break;
    case kDynamicEnhanceRange:
        tubeStages_.setDynamicDetectorBoostRange(value);
        break;
    case kTight:
        // The value is in dB. At -6 the first shelf cuts 6 dB and the second lifts 6 dB; at +6
        // both are designed, but blockIn and blockTail leave them out.
        tightDb_ = std::clamp(value, -10.0f, 10.0f);
        tightNegDb_ = -tightDb_;
        tightPre_.setLS(tightDb_, kTightShelfHz, kTightShelfQ, rate());
        tightPost_.setLS(tightNegDb_, kTightShelfHz, kTightShelfQ, rate());
        break;
    case kLowCut:
        // 100 Hz per unit: 0.8 gives 80 Hz, and 5 or more stays at 500 Hz. The 30 Hz floor matches
        // 0.3, the value at which blockTail begins to run the filter.
        lowCut_.setHP(0.0f, std::clamp(100.0f * value, 30.0f, 500.0f), 0.7f, rate());
        break;
    default:
        break;
    }
}

// Kept as they have always read, since presets and the page show them: the
// letter f after the numbers, the plain knob text where a value lies outside
// its list, and nothing at all for an index outside the count.
std::wstring tarnOnePoweramp::getParameterText(int index)
{
    if (!validIndex(index))
        return L"";
    const float v = value(index);
    switch (index) {
    case kAmpClass: {
        const int ampClass = std::min(choiceIndex(v), 1);
        if (ampClass == 0)
            return L"Push Pull";
        if (ampClass == 1)
            return L"Single Ended";
        return knobText(v);
    }
    case kTubeType:
        return kPowerTubeTypes[static_cast<size_t>(std::max(tubeType_, 0))].name;
    case kMasterType:
        return masterKnob_.getTypeName();
    case kMasterKnob:
        return knobText(v);
    case kPreGain:
        return wstringWithFormat(L"Pregain %1.2ff dB", preGainDb_);
    case kPostGain:
        return wstringWithFormat(L"Postgain %1.2ff dB", postGainDb_);
    case kCurveSE:
    case kCurvePP: {
        const int curve = choiceIndex(v);
        if (curve == 0 || curve == 1)
            return wstringWithFormat(index == kCurveSE ? L"SE Curve %d" : L"PP Curve %d", curve);
        return knobText(v);
    }
    case kPreDC:
        return wstringWithFormat(L"Pre DC %1.1ff", preDcHz_);
    case kPostDC:
        return wstringWithFormat(L"Post DC %1.1ff", postDcHz_);
    case kFixedBias:
        return wstringWithFormat(L"Fixed BIAS %1.2ff", v);
    case kDynamicBias:
        return wstringWithFormat(L"Dyn BIAS %1.2ff", v);
    case kBiasLimit:
        return wstringWithFormat(L"BIAS Limit %1.2ff", v);
    case kPhaseInverterType:
        return wstringWithFormat(L"Phase NL Type %d", std::min(choiceIndex(v), 2));
    case kPhaseInverterGain:
        return wstringWithFormat(L"PI Gain %1.2ff dB", gainToDb(phaseGain_));
    case kPhaseInverterMix:
        return wstringWithFormat(L"PI Mix %1.2ff", v);
    case kPhaseInverterLowPass:
        // Shows the clamped frequency, not the knob: 0.3 reads 4000.0.
        return wstringWithFormat(L"PI LP %1.1ff", phaseLowPassHz_);
    case kLowExpanderRatio:
        return wstringWithFormat(L"LowExpdRatio %1.2ff", v);
    case kCrossover:
        return wstringWithFormat(L"LowFreq %1.1ff Hz", crossoverHz_);
    case kLowLevel:
        return wstringWithFormat(L"LowLv %1.2ff dB", gainToDb(lowLevel_));
    case kMidLevel:
        return wstringWithFormat(L"MidLv %1.2ff dB", gainToDb(midLevel_));
    case kHighLevel:
        return wstringWithFormat(L"HighLv %1.2ff dB", gainToDb(highLevel_));
    case kDynamicEnhance:
        return v > 0.5f ? L"Dynamic Enhance ON" : L"Dynamic Enhance OFF";
    case kDynamicEnhanceGain:
        return wstringWithFormat(L"Dynamic Enhance %1.2ff dB", v);
    case kDynamicEnhanceRange:
        return wstringWithFormat(L"Dynamic Range %1.2ff", v);
    case kTight:
        return wstringWithFormat(L"Tight %1.2ff dB", tightDb_);
    case kLowCut:
        // Has to use the same 0.3 as blockTail, or the text would disagree with what is heard.
        if (v < 0.3f)
            return L"TightnessLowCut OFF";
        return wstringWithFormat(L"TightnessLowCut %1.2ff", v);
    default:
        return L"";
    }
}

void tarnOnePoweramp::reset()
{
    masterKnob_.reset();
    tubeStages_.reset();
    multiBand_.reset();
    // A reset follows a power-off fade; what the filters still hold would
    // otherwise play as a stale tail when the effect is switched on again.
    masterKnob_.clearHistory();
    tubeStages_.clearHistory();
    multiBand_.clearHistory();
    for (FiltBiquad* f : {&tightPre_, &tightPost_, &lowCut_})
        f->clearHistory();
}

void tarnOnePoweramp::process(float** in, float** out, int numSamples)
{
    // The block body runs inside the fade helper, with a channel count of 1 to match its use of
    // in[0] and out[0] alone.
    processWithFade(in, out, numSamples, 1, [&] { runBlock(in[0], out[0], numSamples); });
}

void tarnOnePoweramp::runBlock(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    // runBlockPair repeats these steps for two instances, so a change to the order here must be
    // made there as well.
    float* work = blockIn(in, n);
    tubeStages_.process(work, work, n);
    blockOut(work, out, n);
}

float* tarnOnePoweramp::blockIn(float* in, int n)
{
    // The returned pointer is to this instance's own buffer and is good until its next blockIn, so
    // two instances can hold theirs side by side.
    float* work = work_.resizeTo(n);
    masterKnob_.process(in, work, n);
    // The tight shelves act only for cuts: a bass cut before the tubes and
    // the matching boost after the multiband unit.
    const bool tight = value(kTight) < -0.1f;
    const float preGain = preGain_;
    // Gain and shelf share one pass, gain first. Without the cut the shelf is not run and its
    // history stands still.
    if (tight)
        poweramp::runInChunks(work, work, n, [this, preGain](float x) { return tightPre_.tick(x * preGain); });
    else
        for (int i = 0; i < n; ++i)
            work[i] *= preGain;
    return work;
}

void tarnOnePoweramp::blockOut(float* work, float* out, int n)
{
    multiBand_.process(work, work, n);
    blockTail(work, out, n);
}

void tarnOnePoweramp::blockTail(float* work, float* out, int n)
{
    // Has to test the same value and limit as blockIn, or the cut before the tubes would go
    // without its boost. At -0.05 neither shelf runs.
    const bool tight = value(kTight) < -0.1f;
    const bool lowCut = value(kLowCut) >= 0.3f;
    // The shelf and the low cut run in one pass together with the output
    // gain, a constant, which may come before the Dynamic Enhance gain.
    const float gain = masterPostGain_ * postGain_;
    if (tight || lowCut) {
        poweramp::runInChunks(work, out, n, [this, tight, lowCut, gain](float y) {
            if (tight)
                y = tightPost_.tick(y);
            if (lowCut)
                y = lowCut_.tick(y);
            return y * gain;
        });
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = work[i] * gain;
    }
    if (enhanceOn_)
        tubeStages_.dynamic_compensate_prcoess(out, out, n);
}

void tarnOnePoweramp::runBlockPair(tarnOnePoweramp& a, float* inA, float* outA, tarnOnePoweramp& b, float* inB,
                                   float* outB, int n)
{
    if (n <= 0)
        return;
    float* workA = a.blockIn(inA, n);
    float* workB = b.blockIn(inB, n);
    // A false result means the pair was not taken. The fallback then reads the same buffers, so
    // processPair has to refuse before it changes workA or workB.
    if (!PowerampTubeStages::processPair(a.tubeStages_, workA, workA, b.tubeStages_, workB, workB, n)) {
        a.tubeStages_.process(workA, workA, n);
        b.tubeStages_.process(workB, workB, n);
    }
    PowerampMultiBand::processPair(a.multiBand_, workA, workA, b.multiBand_, workB, workB, n);
    a.blockTail(workA, outA, n);
    b.blockTail(workB, outB, n);
}

bool tarnOnePoweramp::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    // The first callable runs both instances together, the second runs one by itself. Neither
    // captures this, so they act on the instances handed to them.
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](tarnOnePoweramp& a, float* inA, float* outA, tarnOnePoweramp& b, float* inB, float* outB, int n) { runBlockPair(a, inA, outA, b, inB, outB, n); },
        [](tarnOnePoweramp& x, float* in, float* out, int n) { x.runBlock(in, out, n); });
}
