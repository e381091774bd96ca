/*
 * Runs a one-channel spring engine at a fixed spring delay, with knobs for mix, two shelves, the
 * spring and tail weights, feedback and one network setting. The constructor sets what no knob
 * controls and then applies the defaults; later changes arrive through applyParameter. Processing
 * hands the first channel to the engine inside a fade helper, or steps two instances together.
 */
#include "Reverb/SpringReverb/FxSpringReverbTank.h"

#include "Common/PairedFade.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <cmath>

namespace {

// A shelf gain of 30 v - 15 dB; a NaN designs the flat shelf.
float shelfGainDb(float v)
{
    return boundedValue(30.0f * v - 15.0f, -60.0f, 60.0f, 0.0f);
}

constexpr FxParam kParams[] = {
    {.name = "Mix", .defaultValue = 0.5f},
    {.name = "Low", .defaultValue = 0.0f},
    {.name = "High", .defaultValue = 0.5f},
    {.name = "Spring Level", .defaultValue = 0.3f},
    {.name = "Reverb Level", .defaultValue = 0.3f},
    {.name = "Feedback", .defaultValue = 0.8f},
    {.name = "Network", .defaultValue = 0.15f},
};

} // namespace

FxSpringReverbTank::FxSpringReverbTank()
    : FxFrame(kParams, Storage::NanAsDefault)
{
    // No parameter changes the input target, so this value stays. The weights need a starting pair
    // because each level knob rewrites one and reads the other back from the engine.
    engine_.setInputTarget(0.5f);
    engine_.setWetTarget(1.0f);
    engine_.setDryTarget(1.0f);
    engine_.setWeights(3.0f, 3.0f);
    engine_.setFeedback(0.8f);
    engine_.setTargetDelay(kDelaySamples);
    engine_.network().setParameter(2, 0.15f);
    engine_.network().setSampleRate(FDNverb::kInternalRate);
    applyDefaults();
    onSampleRateChanged();
}

void FxSpringReverbTank::applyParameter(int index, float value)
{
    switch (index) {
    case kMix:
        // Only the wet gain follows the knob: 0 leaves the dry signal alone, and 1 puts both at
        // full level.
        engine_.setWetTarget(value);
        engine_.setDryTarget(1.0f);
        break;
    case kLow:
        lowDb_ = 30.0f * value - 15.0f;
        // The default of 0 gives a cut of 15 dB here, while the high shelf's default of 0.5 gives
        // 0 dB, which is flat.
        engine_.toneLow().setLS(shelfGainDb(value), 120.0f, 4.0f, SpringCore::kInternalRate);
        break;
    case kHigh:
        highDb_ = 30.0f * value - 15.0f;
        engine_.toneHigh().setHS(shelfGainDb(value), 6000.0f, 2.2f, SpringCore::kInternalRate);
        break;
    case kSpringLevel:
        // setWeights takes both weights at once, so the tail's current one is passed back
        // unchanged; 0.3 gives a spring weight of 3.
        engine_.setWeights(10.0f * value, engine_.tailWeight());
        break;
    case kReverbLevel:
        engine_.setWeights(engine_.springWeight(), 10.0f * value);
        break;
    case kFeedback:
        engine_.setFeedback(value);
        break;
    default:
        engine_.network().setParameter(2, value);
        break;
    }
}

std::wstring FxSpringReverbTank::getParameterText(int index)
{
    if (!validIndex(index))
        return L" ";
    const float v = value(index);
    switch (index) {
    case kLow:
        return wstringWithFormat(L"Low %1.1f dB", lowDb_);
    case kHigh:
        return wstringWithFormat(L"High %1.1f dB", highDb_);
    case kSpringLevel:
        // The spring level's text keeps its old spelling: kept, stored
        // presets and pages read it that way.
        return wstringWithFormat(L"chripLv %1.1f", 10.0f * v);
    case kReverbLevel:
        return wstringWithFormat(L"verbLv %1.1f", 10.0f * v);
    default:
        return FxFrame::getParameterText(index, v);
    }
}

void FxSpringReverbTank::onSampleRateChanged()
{
    // The delay has no parameter behind it, so reapply could not restore it and it is set here
    // directly.
    engine_.setTargetDelay(kDelaySamples);
    engine_.prepare(rate(), maxBlockSize());
    reapply({kMix, kLow, kHigh, kSpringLevel, kReverbLevel});
}

void FxSpringReverbTank::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { engine_.process(in[0], out[0], numSamples); });
}

bool FxSpringReverbTank::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    // The first function advances both engines in one call, and the second runs a single instance;
    // both must give the same processing as process.
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](FxSpringReverbTank& a, float* inA, float* outA, FxSpringReverbTank& b, float* inB, float* outB, int n) {
            SpringCore::processBoth(a.engine_, inA, outA, b.engine_, inB, outB, n);
        },
        [](FxSpringReverbTank& x, float* in, float* out, int n) { x.engine_.process(in, out, n); });
}
