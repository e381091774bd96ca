/*
 * Runs a mono signal through a chain of 6 or 12 swept stages with feedback around it. The frame is
 * handed two callbacks: shape, which sets the level, high-passes and bends a run of samples in
 * place, and step, which takes one sample through the stages and moves the sweep on. Parameters
 * only set targets and coefficients; input level and loop gain then glide to theirs during
 * processing. Two instances can also be run side by side, sharing one sweep coefficient while
 * their sweeps match.
 */
#include "Modulation/fxMoogMF103Phaser.h"

#include "Common/PairedFade.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <cmath>

namespace {

std::wstring rangeText(float value)
{
    return boundedUnit(value) < 0.5f ? L"LO" : L"HI";
}

std::wstring stagesText(float value)
{
    return boundedUnit(value) < 0.5f ? L"6-Stage" : L"12-Stage";
}

constexpr FxParam kParams[] = {
    {.name = "Sweep", .defaultValue = 0.4f},
    {.name = "Range", .defaultValue = 1.0f, .text = rangeText, .choices = kSwitchValues},
    {.name = "Rate", .defaultValue = 0.52f},
    {.name = "Input Level", .defaultValue = 0.3f},
    {.name = "Loop Gain", .defaultValue = 0.65f},
    {.name = "Centre", .defaultValue = 0.6f},
    {.name = "Stages", .defaultValue = 1.0f, .text = stagesText, .choices = kSwitchValues},
    {.name = "Resonance", .defaultValue = 0.4f},
};

} // namespace

fxMoogMF103Phaser::fxMoogMF103Phaser()
    : FxFrame(kParams, Storage::AsGiven)
{
    // The "12AU7" row of the preamp tube curves.
    curve_.setPoly4Bias(0.5f, 2.0f, 0.0f, -0.4534f, 0.4966f, 0.35f, -1.3f, -1.1f, 1.8f, 2.166f);
    highPass_.setHPF(20.0f, rate());
    applyDefaults();
    onSampleRateChanged();
}

void fxMoogMF103Phaser::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kSweep: sweep_ = -0.25f * v - 0.1f; break;
    // The range is used only where the rate is worked out, so a switch has to run that case again
    // or the old speed would stay until the rate knob moved.
    case kRange: reapply({kRate}); break;
    case kRate: {
        const float p = Taper::law(0, v);
        // For p from 0 to 1 this gives 0.01 to 2.5 Hz in LO and 1 to 250 Hz in HI. The member
        // function is called through this because the argument has the same name.
        rate_ = boundedUnit(this->value(kRange)) < 0.5f ? 2.49f * p + 0.01f : 249.0f * p + 1.0f;
        break;
    }
    // From -5 to +10 dB; the default 0.3 gives -0.5 dB, a gain of about 0.94.
    case kInputLevel: levelTarget_ = std::pow(10.0f, (15.0f * v - 5.0f) / 20.0f); break;
    case kLoopGain: loopTarget_ = std::pow(10.0f, (24.0f * v - 12.0f) / 20.0f); break;
    case kCentre: base_ = -0.2f * v - 0.4f; break;
    case kStages: twelve_ = v > 0.5f; break;
    default: feedback_ = 0.6f * v + 0.25f; break;
    }
}

std::wstring fxMoogMF103Phaser::rateText(float hz)
{
    // The limits test the unrounded value, so 9.996 still prints as 10.00Hz.
    if (hz < 10.0f)
        return wstringWithFormat(L"%1.2fHz", hz);
    if (hz < 100.0f)
        return wstringWithFormat(L"%1.1fHz", hz);
    return wstringWithFormat(L"%1.0fHz", hz);
}

std::wstring fxMoogMF103Phaser::getParameterText(int index)
{
    // Shows the rate in use rather than the knob, so the text follows the range switch too.
    if (index == kRate)
        return rateText(rate_);
    return FxFrame::getParameterText(index);
}

void fxMoogMF103Phaser::reset()
{
    for (auto& s : stages_)
        s.clear();
    frame_.reset();
}

void fxMoogMF103Phaser::onSampleRateChanged()
{
    frame_.prepare(rate(), maxBlockSize());
    reset();
    highPass_.setHPF(20.0f, rate());
}

void fxMoogMF103Phaser::shape(float* x, int m)
{
    const float target = levelTarget_;
    float level = level_;
    for (int i = 0; i < m; ++i) {
        // Closes 1 % of the gap per sample, leaving about 37 % after 100 samples. The level comes
        // before the curve, so it also sets how hard the curve is driven.
        level += (target - level) * 0.01f;
        x[i] *= level;
    }
    level_ = level;
    highPass_.HPF_Process(x, x, static_cast<unsigned>(m));
    curve_.poly4BiasProcess(x, x, static_cast<unsigned>(m));
}

float fxMoogMF103Phaser::step(float x, float a)
{
    loop_ += (loopTarget_ - loop_) * 0.01f;
    float y = loop_ * x + feedback_ * memory_;
    for (int k = 0, count = twelve_ ? 12 : 6; k < count; ++k)
        y = stages_[static_cast<size_t>(k)].step(a, y);
    sine_.advance(rate_);
    memory_ = y;
    // The loop gain acts on the way in and again here, so +3.6 dB on the knob raises the direct
    // path by 7.2 dB. The memory is taken before this second gain, which therefore stays out of
    // the feedback.
    return loop_ * y;
}

void fxMoogMF103Phaser::block(const float* in, float* out, int n)
{
    frame_.process(in, out, n, [this](float* x, int m) { shape(x, m); },
                   [this](float x) { return step(x, coefficient()); });
}

void fxMoogMF103Phaser::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { block(in[0], out[0], numSamples); });
}

bool fxMoogMF103Phaser::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](fxMoogMF103Phaser& a, float* inA, float* outA, fxMoogMF103Phaser& b, float* inB, float* outB, int n) {
            PhaserChannel::processPair(
                a.frame_, inA, outA, [&a](float* x, int m) { a.shape(x, m); }, b.frame_, inB, outB,
                [&b](float* x, int m) { b.shape(x, m); }, n,
                [&a, &b](float xA, float xB, float& yA, float& yB) {
                    // Two channels in step share their sweep's sine.
                    const float cA = a.coefficient();
                    // Compared before either step call, since each step advances its own sine.
                    const bool same = b.sine_.n == a.sine_.n && b.rate_ == a.rate_ && b.base_ == a.base_ &&
                                      b.sweep_ == a.sweep_;
                    const float cB = same ? cA : b.coefficient();
                    yA = a.step(xA, cA);
                    yB = b.step(xB, cB);
                },
                [&a](float x) { return a.step(x, a.coefficient()); },
                [&b](float x) { return b.step(x, b.coefficient()); });
        },
        [](fxMoogMF103Phaser& x, float* in, float* out, int n) { x.block(in, out, n); });
}
