/*
 * Multiplies a mono signal by a gain that follows a squared cosine. Parameter and tempo changes
 * only move the rate and depth targets; processBlock glides towards them by 1 % of the gap per
 * sample. The glides and the sample counter carry over from block to block, so the swing continues
 * across block borders.
 */
#include "Modulation/FxDemeterTremulatorTremolo.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/ParamBounds.h"

#include <cmath>

namespace {

constexpr const wchar_t* kSyncLabels[] = {L"OFF", L"ON"};
constexpr FxParam kParams[] = {
    {.name = "Depth", .defaultValue = 0.6f},
    {.name = "Speed", .defaultValue = 0.4f},
    switchParam("Sync", 0.0f, kSyncLabels),
};

} // namespace

FxDemeterTremulatorTremolo::FxDemeterTremulatorTremolo()
    : MonoFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
}

bool FxDemeterTremulatorTremolo::synced() const
{
    return boundedUnit(value(kSync)) >= 0.5f;
}

void FxDemeterTremulatorTremolo::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    if (index == kDepth) {
        depthTarget_ = 2.0f * v;
    } else if (index == kSpeed) {
        // Synced, the rate is the inverse of the note's time, and the knob is flipped before the
        // lookup. Free, 0.4 gives 1.06 Hz.
        rateTarget_ = synced() ? 1.0f / DelayBPM::getBPMTime(1.0f - v, bpm()) : 2.4f * v + 0.1f;
    } else {
        // The switch keeps no state of its own; synced() is read when the speed is applied.
        reapply({kSpeed});
    }
}

std::wstring FxDemeterTremulatorTremolo::getParameterText(int index, float value)
{
    // The speed text names the note only above 0.5, where the sync text
    // reads "ON"; at exactly 0.5 the rate runs synced all the same.
    if (index == kSpeed && boundedUnit(this->value(kSync)) > 0.5f)
        return DelayBPM::getBPMName(1.0f - boundedUnit(value));
    return FxFrame::getParameterText(index, value);
}

void FxDemeterTremulatorTremolo::onBpmChanged()
{
    reapply({kSpeed});
}

void FxDemeterTremulatorTremolo::processBlock(const float* x, float* y, int numSamples)
{
    const float fs = rate(), rateTarget = rateTarget_, depthTarget = depthTarget_;
    float r = rate_, depth = depth_;
    int n = counter_;
    for (int i = 0; i < numSamples; ++i) {
        r += (rateTarget - r) * 0.01f;
        depth += (depthTarget - depth) * 0.01f;
        const float c = std::cos(6.2831855f * static_cast<float>(n) * r / fs);
        // Squaring makes the gain peak twice per cosine cycle. A depth of 1.2 swings the output
        // gain between 0.3 and 1.14.
        const float g = c * c * depth;
        ++n;
        // Restarts the counter after one full cosine cycle, which also keeps the float phase
        // product small.
        if (static_cast<float>(n) * r >= fs)
            n = 0;
        y[i] = x[i] * (0.7f * g + 0.3f);
    }
    rate_ = r;
    depth_ = depth;
    counter_ = n;
}
