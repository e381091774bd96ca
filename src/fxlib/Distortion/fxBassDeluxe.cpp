/*
 * Gates and band-limits the input, drives it into an oversampled saturator and mixes the result
 * with the untouched input. Parameter changes arrive in applyParameter, which sets glide targets,
 * taper knobs or filter designs, and processBlock reads these as it runs the chain in place on the
 * output buffer. The cut filters and the tone table depend on the rate, so onSampleRateChanged
 * sizes the buffers first and then applies every parameter again.
 */
#include "Distortion/fxBassDeluxe.h"

#include "Common/DspMath.h"
#include "Distortion/DriveTables.h"

#include <cmath>

namespace {

constexpr std::array<FxParam, fxBassDeluxe::kNumParams> kParams = {{
    {.name = "Blend", .defaultValue = 0.6f},
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "Drive", .defaultValue = 0.6f},
    {.name = "GateThreshold", .defaultValue = 0.5f},
    {.name = "LowCut", .defaultValue = 0.0f},
    {.name = "HighCut", .defaultValue = 1.0f},
}};

// Three times the rate with the curve averaged over half steps, and a filter
// on both sides of the saturator: a saturator run on held samples folds back
// as if it were not oversampled at all (-21 dB at full drive).
constexpr int kFactor = 3;

} // namespace

const KnobDataTable& fxBassDeluxe::toneTable(float rate)
{
    return tableForRate(rate, toneKnobTS9_22, toneKnobTS9_32, toneKnobTS9_44, toneKnobTS9_48, toneKnobTS9_88, toneKnobTS9_96);
}

float fxBassDeluxe::lowCutHz(float v)
{
    return v < 1.0f ? 125.0f + 1625.0f * Taper::law(3, v) : 1750.0f;
}

fxBassDeluxe::fxBassDeluxe()
    : DriveFx(kParams)
{
    // The taper's law is chosen before either call below sets its knob.
    drive_.setType(3);
    onSampleRateChanged();
    applyDefaults();
}

void fxBassDeluxe::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kBlend:
        blend_.target = v;
        break;
    case kLevel:
        // Knob 0 gives -14 dB, 0.5 unity and 1 +14 dB.
        level_.target = dbToGain(28.0f * v - 14.0f);
        break;
    case kTone:
        tone_.setKnob(v);
        break;
    case kDrive:
        drive_.setKnob(v);
        break;
    case kGateThreshold:
        gateThreshold_ = 0.03f * v;
        break;
    case kLowCut:
        lowCutHz_ = lowCutHz(v);
        lowCut_.setHP(0.0f, lowCutHz_, 0.7f, fs);
        break;
    case kHighCut:
        highCut_.setLP(0.0f, 60.0f + 9940.0f * v, 0.7f, fs);
        break;
    }
}

void fxBassDeluxe::reset()
{
    highCut_.clearHistory();
    lowCut_.clearHistory();
    dcBlocker_.clearState();
    stage_.clear();
    shaper_.clear(saturator_);
    tone_.clear();
}

void fxBassDeluxe::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    // The shaper sees blocks at the raised rate, three times as long, so it is sized after the
    // stage is prepared.
    shaper_.prepare(blockCapacity() * stage_.factor(), true);
    tone_.allocateBuffer(static_cast<unsigned>(blockCapacity()));
    // The rate truncated to whole hertz, as the gate was written for.
    gateCoeff_ = 1.0f - std::exp(-2.0f * LibCommon::pi * 30.0f / std::trunc(fs));
    dcBlocker_.DCBlockSet(0.997f);
    // The table goes in before reapply sets the tone knob.
    tone_.setKnobData(&toneTable(fs));
    reapply({kBlend, kLevel, kTone, kDrive, kGateThreshold, kLowCut, kHighCut});
}

void fxBassDeluxe::stepControls()
{
    tone_.stepGains();
}

void fxBassDeluxe::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float g = gate_;
    const float c = gateCoeff_, threshold = gateThreshold_;
    for (int i = 0; i < n; ++i) {
        // Each sample votes 0 or 1, even at zero crossings, and the one-pole average turns the
        // votes into a gain between 0 and 1. At 48000 Hz the coefficient is about 0.0039, a time
        // constant near 255 samples. A threshold of 0 keeps the gate opening, since no magnitude
        // lies below 0.
        const float open = std::fabs(x[i]) < threshold ? 0.0f : 1.0f;
        g = c * open + (1.0f - c) * g;
        y[i] = x[i] * g;
    }
    gate_ = g;
    highCut_.process(y, y, count);
    lowCut_.process(y, y, count);
    drive_.process(y, y, count);
    stage_.process(y, n, [this](float* s, int m) { shaper_.process(saturator_, s, m); });
    dcBlocker_.DCBlockProcess(y, y, count);
    tone_.process(y, y, count);
    blendWithDry(blend_, y, x, n, 0.01f);
    level_.apply(y, n, 0.01f);
}
