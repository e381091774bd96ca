/*
 * Sweeps four allpass stages with a sine and mixes their output equally with the input. The
 * stages, the feedback and the sine advance once per internal sample inside the callback that
 * processChannel hands to the channel's frame, which does the rate conversion. Sweep and rate are
 * shared, while reset() restarts both channels' sines together.
 */
#include "Modulation/FxOrangePhaserMod.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

namespace {

constexpr float kBase = -0.6f;
constexpr float kFeedback = 0.2f;

constexpr FxParam kParams[] = {
    {.name = "Sweep Width", .defaultValue = 1.0f},
    {.name = "Rate", .defaultValue = 0.3f},
};

} // namespace

FxOrangePhaserMod::FxOrangePhaserMod()
    : BothChannelsFrame(kParams, Storage::AsGiven)
{
    reset();
    for (auto& c : channels_) {
        c.lfo.reset();
        // The sine is stepped inside the frame's callback, so it takes the internal rate and not
        // the host's.
        c.lfo.setSampleRate(phaser::kInternalRate);
        c.lfo.setType(LFO::sine);
        c.lfo.setDepth(1.0f);
    }
    applyDefaults();
    onSampleRateChanged();
}

void FxOrangePhaserMod::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    if (index == kSweepWidth) {
        sweep_ = -0.25f * Taper::law(4, v) - 0.1f;
    } else {
        // The default 0.3 gives 0.1 + 1.47 = 1.57 Hz. Both sines get the same rate, which keeps
        // the channels' sweeps alike.
        rate_ = static_cast<float>(0.1 + 4.9 * static_cast<double>(v));
        for (auto& c : channels_)
            c.lfo.setRate(rate_);
    }
}

void FxOrangePhaserMod::reset()
{
    for (auto& c : channels_) {
        for (auto& s : c.stages)
            s.clear();
        c.feedback = 0.0f;
        c.lfo.reset();
        c.frame.reset();
    }
}

void FxOrangePhaserMod::onSampleRateChanged()
{
    for (auto& c : channels_) {
        c.lfo.setSampleRate(phaser::kInternalRate);
        c.frame.prepare(rate(), maxBlockSize());
    }
    reset();
}

void FxOrangePhaserMod::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        if (param.iChannels < 1)
            return;
        processChannel(channels_[0], param.inputs[0], param.outputs[0], param.iNumSamples);
        if (param.iChannels >= 2)
            processChannel(channels_[1], param.inputs[1], param.outputs[1], param.iNumSamples);
    });
}

void FxOrangePhaserMod::processChannel(Channel& c, const float* in, float* out, int n)
{
    const float sweep = sweep_;
    c.frame.process(in, out, n, [&](float x) {
        c.lfo.updateCnt();
        const float a = phaser::coefficient(kBase, sweep, c.lfo.getValue());
        const float y1 = c.stages[0].step(a, x);
        // The feedback is the last stage's output from the previous internal sample, and it skips
        // stage 0. All four stages share this sample's coefficient.
        const float y2 = c.stages[1].step(a, y1 + kFeedback * c.feedback);
        const float y4 = c.stages[3].step(a, c.stages[2].step(a, y2));
        c.feedback = y4;
        return 0.5f * x + 0.5f * y4;
    });
}
