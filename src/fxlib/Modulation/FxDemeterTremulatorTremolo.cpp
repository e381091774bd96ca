#include "Modulation/FxDemeterTremulatorTremolo.h"

#include "Common/DelayBPM.h"
#include "Common/ParamBounds.h"

#include <cmath>

FxDemeterTremulatorTremolo::FxDemeterTremulatorTremolo()
{
    setParameter(kSpeed, 0.4f);
    setParameter(kDepth, 0.6f);
    setParameter(kSync, 0.0f);
}

bool FxDemeterTremulatorTremolo::synced() const
{
    return boundedUnit(values_[kSync]) >= 0.5f;
}

void FxDemeterTremulatorTremolo::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    values_[static_cast<size_t>(index)] = value;
    const float v = boundedUnit(value);
    if (index == kDepth) {
        depthTarget_ = 2.0f * v;
    } else if (index == kSpeed) {
        rateTarget_ = synced() ? 1.0f / DelayBPM::getBPMTime(1.0f - v, bpm()) : 2.4f * v + 0.1f;
    } else {
        setParameter(kSpeed, values_[kSpeed]);
    }
}

float FxDemeterTremulatorTremolo::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? values_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring FxDemeterTremulatorTremolo::getParameterText(int index)
{
    return getParameterText(index, getParameter(index));
}

std::wstring FxDemeterTremulatorTremolo::getParameterText(int index, float value)
{
    if (index == kSync)
        return boundedUnit(value) > 0.5f ? L"ON" : L"OFF";
    // The speed text names the note only above 0.5, where the sync text
    // reads "ON"; at exactly 0.5 the rate runs synced all the same.
    if (index == kSpeed && boundedUnit(values_[kSync]) > 0.5f)
        return DelayBPM::getBPMName(1.0f - boundedUnit(value));
    return FxCommon::getParameterText(index, value);
}

FxCommon::TypeAndValueList FxDemeterTremulatorTremolo::getParameterTypeAndValueList(int index)
{
    if (index == kSync)
        return {1, {0.0f, 1.0f}};
    return FxCommon::getParameterTypeAndValueList(index);
}

void FxDemeterTremulatorTremolo::onBpmChanged()
{
    setParameter(kSpeed, values_[kSpeed]);
}

void FxDemeterTremulatorTremolo::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const float fs = rate(), rateTarget = rateTarget_, depthTarget = depthTarget_;
        float r = rate_, depth = depth_;
        int n = counter_;
        const float* x = in[0];
        float* y = out[0];
        for (int i = 0; i < numSamples; ++i) {
            r += (rateTarget - r) * 0.01f;
            depth += (depthTarget - depth) * 0.01f;
            const float c = std::cos(6.2831855f * static_cast<float>(n) * r / fs);
            const float g = c * c * depth;
            ++n;
            if (static_cast<float>(n) * r >= fs)
                n = 0;
            y[i] = x[i] * (0.7f * g + 0.3f);
        }
        rate_ = r;
        depth_ = depth;
        counter_ = n;
    });
}
