#include "Modulation/FxFlangerStereo.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFeedback = 0.6f;

// Glide by 0.05 % per sample, snapping once within 0.00001.
float glideSlow(float value, float target)
{
    value += (target - value) * 0.0005f;
    return std::fabs(target - value) < 0.00001f ? target : value;
}

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.2f},
    {.name = "Mix", .defaultValue = 0.7f},
    {.name = "Depth", .defaultValue = 0.7f},
};

} // namespace

FxFlangerStereo::FxFlangerStereo()
    : BothChannelsFrame(kParams, Storage::AsGiven)
{
    onSampleRateChanged();
    applyDefaults();
    centre_ = centreTarget_;
}

void FxFlangerStereo::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    if (index == kRate) {
        rateTarget_ = 2.95f * Taper::law(1, v) + 0.05f;
    } else if (index == kMix) {
        mixTarget_ = v;
    } else {
        const float p = Taper::law(0, v);
        centreTarget_ = (0.0031f * p + 0.001f) * rate();
        sweepTarget_ = 0.004f * rate() * p;
    }
}

void FxFlangerStereo::reset()
{
    for (auto& line : lines_)
        std::fill_n(line.data, line.size, 0.0f);
}

void FxFlangerStereo::onSampleRateChanged()
{
    const int length = std::max(2, static_cast<int>(0.02f * rate()));
    for (auto& line : lines_) {
        line.reserve(length);
        line.resizeTo(length);
        std::fill_n(line.data, line.size, 0.0f);
    }
    for (auto& side : sides_)
        side.write = 0;
    reapply({kRate, kDepth, kMix});
    // The delays count samples: the centre starts again from its target
    // (the line is empty anyway) and the gliding sweep keeps its share of
    // its own, so nothing of the rate before, or of the rate the library
    // stood at when the effect was made, carries over.
    centre_ = centreTarget_;
    if (sweepRate_ > 0.0f)
        sweep_ *= rate() / sweepRate_;
    sweepRate_ = rate();
}

float FxFlangerStereo::cosineStep(int& counter, float rate, float fs)
{
    const float c = std::cos(6.2831855f * rate * static_cast<float>(counter) / fs);
    if (static_cast<float>(counter + 1) * rate >= fs)
        counter = 0;
    else
        ++counter;
    return c;
}

float FxFlangerStereo::lineStep(Line& side, float* line, int length, float c, float x) const
{
    // The delay never reaches past the line: a depth knob turned at a low
    // rate and then carried to a high one must not read outside it.
    const float d = std::clamp(sweep_ * c + centre_, 0.0f, static_cast<float>(length - 1));
    float q = static_cast<float>(side.write) - d;
    if (q < 0.0f)
        q += static_cast<float>(length);
    // q is never negative here, so truncation is its floor.
    int i0 = static_cast<int>(q);
    const float f = q - static_cast<float>(i0);
    if (i0 >= length)
        i0 -= length;
    const int i1 = i0 + 1 == length ? 0 : i0 + 1;
    line[side.write] = x + kFeedback * side.memory;
    side.write = side.write + 1 == length ? 0 : side.write + 1;
    const float y = (1.0f - f) * line[i0] + f * line[i1];
    side.memory = y;
    return (x + mix_ * y) / (1.0f + mix_);
}

float FxFlangerStereo::step(int index, float x)
{
    Line& side = sides_[static_cast<size_t>(index)];
    const float c = cosineStep(side.counter, rate_, rate());
    return lineStep(side, lines_[static_cast<size_t>(index)].data, lines_[static_cast<size_t>(index)].size, c, x);
}

bool FxFlangerStereo::settled() const
{
    // A glide whose step no longer moves it holds its value bit for bit
    // (short of its target, where the step rounds away).
    return rate_ + (rateTarget_ - rate_) * 0.01f == rate_ && mix_ + (mixTarget_ - mix_) * 0.01f == mix_ &&
           glideSlow(sweep_, sweepTarget_) == sweep_ && glideSlow(centre_, centreTarget_) == centre_;
}

void FxFlangerStereo::processSettled(const float* xl, float* yl, const float* xr, float* yr, int n)
{
    // With every glide at rest both channels step on the same values, and
    // with their sweep counters in step on the same cosine: each cosine
    // serves both, and the two recursions run side by side.
    Line& left = sides_[0];
    Line& right = sides_[1];
    float* lineL = lines_[0].data;
    float* lineR = lines_[1].data;
    const int length = lines_[0].size;
    const float rate = rate_, fs = this->rate();
    int counter = left.counter;
    for (int i = 0; i < n; ++i) {
        const float c = cosineStep(counter, rate, fs);
        yl[i] = lineStep(left, lineL, length, c, xl[i]);
        yr[i] = lineStep(right, lineR, length, c, xr[i]);
    }
    left.counter = right.counter = counter;
}

void FxFlangerStereo::process(const ProcessParam& param)
{
    processWithFade(param, [this, &param] {
        const int n = param.iNumSamples;
        if (param.iChannels < 1 || n <= 0)
            return;
        if (param.iChannels >= 2 && sides_[0].counter == sides_[1].counter && lines_[0].size == lines_[1].size &&
            settled()) {
            processSettled(param.inputs[0], param.outputs[0], param.inputs[1], param.outputs[1], n);
            return;
        }
        const float* x = param.inputs[0];
        float* y = param.outputs[0];
        const bool stereo = param.iChannels >= 2;
        const float* xr = stereo ? param.inputs[1] : nullptr;
        float* yr = stereo ? param.outputs[1] : nullptr;
        // Both channels step on the same sample's glided values, so a knob
        // that glides moves both alike whatever the block lengths.
        for (int i = 0; i < n; ++i) {
            rate_ += (rateTarget_ - rate_) * 0.01f;
            mix_ += (mixTarget_ - mix_) * 0.01f;
            sweep_ = glideSlow(sweep_, sweepTarget_);
            centre_ = glideSlow(centre_, centreTarget_);
            y[i] = step(0, x[i]);
            if (stereo)
                yr[i] = step(1, xr[i]);
        }
    });
}

