/*
 * Maps five controls onto one spring engine and runs it on a single channel, alone or in step with
 * a twin unit. Each control turns into engine targets, weights or filter settings, and a rate
 * change prepares the engine and then applies them all again.
 */
#include "Reverb/SpringReverb/Fx63SpringLive2.h"

#include "Common/PairedFade.h"
#include "Common/ParamBounds.h"

#include <cmath>

namespace {

constexpr float kRoomLowest = 0.8f, kRoomHighest = 0.95f;

constexpr FxParam kParams[] = {
    {.name = "Decay", .defaultValue = 0.65f},
    {.name = "Mix", .defaultValue = 0.6f},
    {.name = "Tone", .defaultValue = 0.4f},
    {.name = "Tail Level", .defaultValue = 0.5f},
    {.name = "Feedback", .defaultValue = 0.7f},
};

} // namespace

Fx63SpringLive2::Fx63SpringLive2()
    : FxFrame(kParams, Storage::NanAsDefault)
{
    // Decay and tail level each set one weight and read the other back from the engine, so both
    // need a starting value.
    engine_.setWeights(4.4f, 2.5f);
    engine_.setTargetDelay(kDelaySamples);
    engine_.setTailLowCut(true);
    engine_.setInputTarget(0.5f);
    engine_.setDryTarget(1.0f);
    engine_.setWetTarget(1.0f);
    reapply({kMix, kDecay, kTone, kTailLevel, kFeedback});
    onSampleRateChanged();
}

void Fx63SpringLive2::applyParameter(int index, float value)
{
    constexpr float fs = SpringCore::kInternalRate;
    switch (index) {
    case kDecay:
        // Held within the unit's room-size range: above it the combs would
        // feed back more than they take in.
        engine_.reverb().setroomsize(boundedValue(0.8f + 0.15f * value, kRoomLowest, kRoomHighest, kRoomLowest));
        engine_.reverb().setdampf0(12000.0f);
        // At 0.65 with a base of 0.7 the feedback is 0.817, the room size 0.8975 and the spring
        // weight 5.74.
        requestedFeedback_ = 0.18f * value + feedbackBase_;
        engine_.setFeedback(requestedFeedback_);
        engine_.setWeights(3.6f * value + 3.4f, engine_.tailWeight());
        break;
    case kMix: {
        // x runs from 0.1 to 0.73, so the dry signal stays present: a value of 1 gives wet 1 and
        // dry 0.54.
        const float x = 0.63f * value + 0.1f;
        if (x <= 0.5f) {
            engine_.setWetTarget(2.0f * x);
            engine_.setDryTarget(1.0f);
        } else {
            engine_.setWetTarget(1.0f);
            engine_.setDryTarget(2.0f - 2.0f * x);
        }
        break;
    }
    case kTone:
        // At 0.4 the low peak is 4.2 dB and the high one -4.2 dB. The members keep the unbounded
        // figures.
        lowDb_ = value < 0.5f ? (1.0f - 2.0f * value) * 6.0f + 3.0f : 3.0f;
        highDb_ = 12.0f * value - 9.0f;
        engine_.toneLow().setPK(boundedValue(lowDb_, -60.0f, 60.0f, 3.0f), 120.0f, 0.7f, fs);
        engine_.toneHigh().setPK(boundedValue(highDb_, -60.0f, 60.0f, 0.0f), 2500.0f, 0.6f, fs);
        break;
    case kTailLevel:
        engine_.setWeights(engine_.springWeight(), 3.5f - 2.0f * value);
        break;
    default:
        // The base enters the feedback only through the decay's mapping, which must therefore run
        // again.
        feedbackBase_ = value;
        reapply({kDecay});
        break;
    }
}

void Fx63SpringLive2::onSampleRateChanged()
{
    // The delay counts samples at the engine's internal rate, so the host's rate does not change
    // it.
    engine_.setTargetDelay(kDelaySamples);
    engine_.prepare(rate(), maxBlockSize());
    reapply({kMix, kDecay, kTone, kTailLevel, kFeedback});
}

void Fx63SpringLive2::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { engine_.process(in[0], out[0], numSamples); });
}

bool Fx63SpringLive2::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](Fx63SpringLive2& a, float* inA, float* outA, Fx63SpringLive2& b, float* inB, float* outB, int n) {
            SpringCore::processBoth(a.engine_, inA, outA, b.engine_, inB, outB, n);
        },
        [](Fx63SpringLive2& x, float* in, float* out, int n) { x.engine_.process(in, out, n); });
}
