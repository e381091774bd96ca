/*
 * Runs each channel through ten allpass stages whose common coefficient follows one of four
 * periodic shapes. The shape is a pure function of mode, counter and rate, so the only moving
 * parts are each channel's counter, stages and feedback memory. process picks one of two routes,
 * both channels in one loop or one after the other, and both do the same arithmetic per sample. A
 * change to that arithmetic has to be made in processChannel and in both lambdas of processPair.
 */
#include "Modulation/FxPhaserProMod.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <cmath>
#include <algorithm>

namespace {

std::wstring modeText(float value)
{
    switch (FxPhaserProMod::modeOf(value)) {
    case FxPhaserProMod::kNorm: return L"NORM";
    case FxPhaserProMod::kRise: return L"RISE";
    case FxPhaserProMod::kFall: return L"FALL";
    default: return L"STEP";
    }
}

// One value inside each band of modeOf, in the order NORM, RISE, FALL, STEP; moving a threshold
// there means checking these.
constexpr float kModeChoices[] = {0.0f, 0.45f, 0.55f, 1.0f};

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.4f},
    {.name = "Depth", .defaultValue = 0.4f},
    {.name = "Intensity", .defaultValue = 1.0f},
    {.name = "Mode", .defaultValue = 0.3f, .text = modeText, .choices = kModeChoices},
};

} // namespace

FxPhaserProMod::FxPhaserProMod()
    : BothChannelsFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

int FxPhaserProMod::modeOf(float value)
{
    const float v = boundedUnit(value);
    if (v < 0.4f)
        return kNorm;
    if (v < 0.5f)
        return kRise;
    if (v < 0.6f)
        return kFall;
    return kStep;
}

void FxPhaserProMod::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kRate: rate_ = 9.9375f * Taper::law(1, v) + 0.0625f; break;
    case kDepth: sweep_ = -0.25f * v - 0.1f; break;
    case kIntensity:
        feedback_ = 0.6f * v;
        // The two pieces meet at 0.25, where 0.8 - 0.3 = 0.5. With no feedback the dry share is at
        // its highest, 0.8.
        dry_ = v < 0.25f ? 0.8f - 1.2f * v : 0.5f;
        break;
    default:
        mode_ = modeOf(v);
        base_ = mode_ == kStep ? -0.18f : -0.6f;
        break;
    }
}

float FxPhaserProMod::modulator(int mode, int n, float r)
{
    if (mode == kNorm)
        return std::sin(6.2831855f * r * static_cast<float>(n) / phaser::kInternalRate);
    if (mode == kStep) {
        // h is half a period. The triangle t climbs from -1 to 1 and back, and rounding -3 t to
        // whole numbers gives the levels 1, 2/3, 1/3, 0 and their negatives, starting at 1. At 2
        // Hz and 48 kHz the period is 24000 samples and each tread lasts 2000.
        const float h = phaser::kInternalRate / (2.0f * r);
        const int period = std::max(1, static_cast<int>(2.0f * h));
        const float j = static_cast<float>(n % period);
        const float t = (2.0f / h) * (h - std::fabs(j - h)) - 1.0f;
        return std::roundf(-3.0f * t) / 3.0f;
    }
    // Both ramps climb from -1 to 1 over k samples and fall back over the rest; only the split
    // differs. At 1 Hz and 48 kHz, RISE climbs in 4800 samples and falls in 43200, and FALL does
    // the reverse. The lower limits of 1 keep the remainder and the divisions from meeting a zero.
    const int period = std::max(1, static_cast<int>(phaser::kInternalRate / r));
    const int k = std::max(1, static_cast<int>(static_cast<float>(period) * (mode == kRise ? 0.1f : 0.9f)));
    const int j = n % period;
    if (j < k)
        return 2.0f * static_cast<float>(j) / static_cast<float>(k) - 1.0f;
    const int fall = std::max(1, period - k);
    return 2.0f * (1.0f - static_cast<float>(j - k) / static_cast<float>(fall)) - 1.0f;
}

float FxPhaserProMod::Channel::step(float x, float a, float f, float dry)
{
    // The memory still holds the last stage's output of the previous sample, so the loop around
    // all ten stages is one sample longer than the stages themselves.
    float y = x + f * memory;
    for (auto& stage : stages)
        y = stage.step(a, y);
    memory = y;
    return dry * x + (1.0f - dry) * y;
}

void FxPhaserProMod::reset()
{
    for (auto& c : channels_) {
        for (auto& s : c.stages)
            s.clear();
        c.frame.reset();
    }
}

void FxPhaserProMod::onSampleRateChanged()
{
    for (auto& c : channels_)
        c.frame.prepare(rate(), maxBlockSize());
    reset();
}

void FxPhaserProMod::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        if (param.iChannels < 1)
            return;
        // The paired loop writes the left output while right input is still to be read. When the
        // two are one buffer, the channels run in turn instead, so the right one reads the
        // finished left output.
        if (param.iChannels >= 2 && param.outputs[0] != param.inputs[1]) {
            processPair(param.inputs, param.outputs, param.iNumSamples);
            return;
        }
        processChannel(channels_[0], param.inputs[0], param.outputs[0], param.iNumSamples);
        if (param.iChannels >= 2)
            processChannel(channels_[1], param.inputs[1], param.outputs[1], param.iNumSamples);
    });
}

void FxPhaserProMod::processChannel(Channel& c, const float* in, float* out, int n)
{
    const int mode = mode_;
    const float r = rate_, sweep = sweep_, base = base_, dry = dry_;
    // STEP feeds back half as much again: at full intensity 1.5 * 0.6 = 0.9, still below 1.
    const float f = mode == kStep ? 1.5f * feedback_ : feedback_;
    c.frame.process(in, out, n, [&](float x) {
        const float a = phaser::coefficient(base, sweep, modulator(mode, c.sine.n, r));
        c.sine.advance(r);
        return c.step(x, a, f, dry);
    });
}

void FxPhaserProMod::processPair(float** in, float** out, int n)
{
    const int mode = mode_;
    const float r = rate_, sweep = sweep_, base = base_, dry = dry_;
    const float f = mode == kStep ? 1.5f * feedback_ : feedback_;
    Channel& left = channels_[0];
    Channel& right = channels_[1];
    const auto one = [&](Channel& c) {
        return [&](float x) {
            const float a = phaser::coefficient(base, sweep, modulator(mode, c.sine.n, r));
            c.sine.advance(r);
            return c.step(x, a, f, dry);
        };
    };
    PhaserChannel::processPair(
        left.frame, in[0], out[0], [](float*, int) {}, right.frame, in[1], out[1], [](float*, int) {}, n,
        [&](float xL, float xR, float& yL, float& yR) {
            // The two counters run in step: one modulator value serves both.
            const float aL = phaser::coefficient(base, sweep, modulator(mode, left.sine.n, r));
            // Both coefficients are found before either counter moves, or equal counters would
            // compare as different. The counters can part after a block with one channel, which
            // advances only the left.
            const float aR = right.sine.n == left.sine.n
                                 ? aL
                                 : phaser::coefficient(base, sweep, modulator(mode, right.sine.n, r));
            left.sine.advance(r);
            right.sine.advance(r);
            yL = left.step(xL, aL, f, dry);
            yR = right.step(xR, aR, f, dry);
        },
        one(left), one(right));
}
