#include "Amp/tarnOneTremoloCircuit.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSmoothing = 0.01f;
// The unmodulated share is lifted by this many dB at depth 0, none at depth 1.
constexpr float kCompensationDb = 7.0f;
// At a rate of 0 Hz (or so slow that a period would overflow the counter) the
// counter restarts here; the cosine is still at its crest.
constexpr int kCounterLimit = 1 << 30;

constexpr float kCircuitTypes[] = {0.0f, 0.001f};

// The values' own texts are the plain knob texts; the stored ones
// (getParameterText) name each setting.
constexpr FxParam kParams[] = {
    {.name = "Switch", .defaultValue = 1.0f},
    {.name = "CircuitType", .defaultValue = 0.0f, .choices = kCircuitTypes},
    {.name = "Speed", .defaultValue = 0.5f},
    {.name = "Depth", .defaultValue = 0.5f},
    {.name = "MinSpeed", .defaultValue = 0.5f},
    {.name = "MaxSpeed", .defaultValue = 4.5f},
    {.name = "Mix", .defaultValue = 0.6f},
};

} // namespace

// A value that is not a number means nothing: the control goes to its default.
tarnOneTremoloCircuit::tarnOneTremoloCircuit()
    : MonoFrame(kParams, Storage::NanAsDefault)
{
    applyDefaults();
}

void tarnOneTremoloCircuit::applyParameter(int index, float v)
{
    switch (index) {
    case kSwitch:
        switchOn_ = v > 0.5f;
        break;
    case kCircuitType:
        // Clamped first: any value beyond 1 is a pass-through type anyway, and
        // the rounding must stay within int.
        circuitType_ = static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * 1000.0f));
        updateStatus();
        break;
    case kSpeed:
        speed_ = v;
        updateStatus();
        break;
    case kDepth:
        depth_ = v;
        updateStatus();
        break;
    // The rate follows both ends of its range whichever is written last: a
    // preset restores the speed before them.
    case kMinSpeed:
        minSpeedHz_ = v;
        updateStatus();
        break;
    case kMaxSpeed:
        maxSpeedHz_ = v;
        updateStatus();
        break;
    case kMix:
        mix_ = v;
        break;
    default:
        break;
    }
}

void tarnOneTremoloCircuit::updateStatus()
{
    if (circuitType_ != 0)
        return;
    targetRateHz_ = minSpeedHz_ + (maxSpeedHz_ - minSpeedHz_) * speed_;
    targetDepth_ = depth_;
    compensationGain_ = dbToGain((1.0f - depth_) * kCompensationDb);
}

void tarnOneTremoloCircuit::circuitSelect(int)
{
    updateStatus();
}

std::wstring tarnOneTremoloCircuit::getParameterText(int index)
{
    const float v = value(index);
    switch (index) {
    case kSwitch:
        // The texts read the other way round from the switch; kept as shown.
        return v > 0.5f ? L"OFF" : L"ON";
    case kCircuitType:
        return wstringWithFormat(L"CirCuitType %d", circuitType_);
    case kSpeed:
        return wstringWithFormat(L"Speed %1.1f", 10.0f * v);
    case kDepth:
        return wstringWithFormat(L"Depth %1.1f", 10.0f * v);
    case kMinSpeed:
        return wstringWithFormat(L"Min Speed %1.2f Hz", v);
    case kMaxSpeed:
        return wstringWithFormat(L"Max Speed %1.2f Hz", v);
    case kMix:
        return wstringWithFormat(L"Mix %1.2f", v);
    default:
        return FxFrame::getParameterText(index);
    }
}

void tarnOneTremoloCircuit::reset()
{
    sampleCounter_ = 0;
    // The glides keep their place, unless an infinite speed or depth left
    // them where they cannot come back from.
    if (!std::isfinite(smoothedRateHz_))
        smoothedRateHz_ = std::isfinite(targetRateHz_) ? targetRateHz_ : 0.0f;
    if (!std::isfinite(smoothedDepth_))
        smoothedDepth_ = std::isfinite(targetDepth_) ? targetDepth_ : 0.0f;
}

void tarnOneTremoloCircuit::onSampleRateChanged()
{
    reapply({kSwitch, kCircuitType, kSpeed, kDepth, kMinSpeed, kMaxSpeed, kMix});
}

void tarnOneTremoloCircuit::processBlock(const float* in, float* out, int n)
{
    if (circuitType_ != 0) {
        if (in != out)
            std::copy(in, in + std::max(n, 0), out);
        return;
    }
    const float fs = rate();
    for (int i = 0; i < n; ++i) {
        smoothedRateHz_ += (targetRateHz_ - smoothedRateHz_) * kSmoothing;
        smoothedDepth_ += (targetDepth_ - smoothedDepth_) * kSmoothing;
        const float c = std::cos(LibCommon::twoPi * static_cast<float>(sampleCounter_) * smoothedRateHz_ / fs);
        const float m = c * c * smoothedDepth_;
        ++sampleCounter_;
        // One cosine period holds two swings of the level. A negative rate
        // (speeds set below 0) runs the same even cosine backwards.
        if (static_cast<float>(sampleCounter_) * std::fabs(smoothedRateHz_) >= fs || sampleCounter_ >= kCounterLimit)
            sampleCounter_ = 0;
        const float x = in[i];
        out[i] = x * mix_ * m + (1.0f - mix_) * x * compensationGain_;
    }
}
