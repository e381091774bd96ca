/*
 * Runs each internal sample through four allpass stages in series, which share one coefficient
 * swept by a counter-driven sine, and feeds the last stage's output back into the first.
 */
#include "Modulation/fxMutronPhaserII.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

namespace {

constexpr float kBase = -0.6f;
constexpr float kInputGain = 0.7f;

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.3f},
    {.name = "Depth", .defaultValue = 0.6f},
    {.name = "Feedback", .defaultValue = 0.6f},
};

} // namespace

fxMutronPhaserII::fxMutronPhaserII()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void fxMutronPhaserII::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    if (index == kRate)
        rate_ = 9.9f * Taper::law(0, v) + 0.1f;
    else if (index == kDepth)
        sweep_ = -0.25f * v - 0.1f;
    else
        feedback_ = 0.6f * v + 0.25f;
}

void fxMutronPhaserII::reset()
{
    for (auto& s : stages_)
        s.clear();
    frame_.reset();
}

void fxMutronPhaserII::onSampleRateChanged()
{
    frame_.prepare(rate(), maxBlockSize());
    reset();
}

void fxMutronPhaserII::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        // The knob values are read once per call, so rate, sweep and feedback hold still for its
        // whole run of samples.
        const float r = rate_, sweep = sweep_, f = feedback_;
        frame_.process(in[0], out[0], numSamples, [&](float x) {
            // memory_ is the chain's previous output, so the loop carries one internal sample of
            // delay. The feedback gain runs from 0.25 to 0.85, below one.
            const float s = kInputGain * x + f * memory_;
            const float a = phaser::coefficient(kBase, sweep, sine_.value(r));
            sine_.advance(r);
            const float y = stages_[3].step(a, stages_[2].step(a, stages_[1].step(a, stages_[0].step(a, s))));
            memory_ = y;
            return y;
        });
    });
}
