/*
 * Maps four parameters onto a three-band gate and runs the audio through it. Threshold and mode
 * act on the gate as a whole, while attack and release each set one corner frequency per band.
 * Those corners become coefficients for the current rate, so a rate change has to apply the
 * parameters again.
 */
#include "NoiseGate/fxNoisegateBasic.h"

#include "Common/ParamBounds.h"
#include "Common/Taper.h"

namespace {

using Band = ThreeBandGate::Band;

// fc = slope u + offset Hz per band (high, mid, low).
constexpr float kSlope[ThreeBandGate::kNumBands] = {130.0f, 70.0f, 20.0f};
// Also the fallback corner of each band in cornerHz.
constexpr float kOffset[ThreeBandGate::kNumBands] = {15.0f, 7.0f, 2.0f};

// The lowest corner a value outside 0..1 may give.
constexpr float kLowestCornerHz = 0.1f;

// For the high band, u = 0.2 gives 130 * 0.2 + 15 = 41 Hz.
float cornerHz(Band band, float u)
{
    return boundedValue(kSlope[band] * u + kOffset[band], kLowestCornerHz, 1.0e6f, kOffset[band]);
}

bool muted(float value)
{
    return value > 0.5f;
}

constexpr const wchar_t* kModeLabels[] = {L"REDUC", L"MUTE"};
constexpr FxParam kParams[] = {
    {.name = "Threshold", .defaultValue = 0.2f},
    {.name = "Attack", .defaultValue = 0.2f},
    {.name = "Release", .defaultValue = 0.2f},
    switchParam("Mode", 0.0f, kModeLabels),
};

} // namespace

fxNoisegateBasic::fxNoisegateBasic()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

// Runs from 0.000025 (about -92 dB) at a taper output of 0 to 0.0025 (about -52 dB) at 1; a result
// that is not finite falls back to the lowest threshold.
float fxNoisegateBasic::thresholdOf(float value)
{
    return finiteOr(0.002475f * Taper::law(0, value) + 0.000025f, 0.000025f);
}

// Reversed against the release: a higher value lowers the corner and slows the attack, while a
// higher release value speeds the release up. At 0.2 the high band attacks at 119 Hz and releases
// at 41 Hz.
float fxNoisegateBasic::attackCornerHz(Band band, float value)
{
    return cornerHz(band, 1.0f - value);
}

float fxNoisegateBasic::releaseCornerHz(Band band, float value)
{
    return cornerHz(band, value);
}

void fxNoisegateBasic::applyParameter(int index, float v)
{
    switch (index) {
    case kThreshold:
        gate_.setThreshold(thresholdOf(v));
        break;
    case kAttack:
        for (int b = 0; b < ThreeBandGate::kNumBands; ++b) {
            const auto band = static_cast<Band>(b);
            gate_.setAttack(band, ThreeBandGate::stepCoefficient(attackCornerHz(band, v), rate()));
        }
        break;
    case kRelease:
        for (int b = 0; b < ThreeBandGate::kNumBands; ++b) {
            const auto band = static_cast<Band>(b);
            gate_.setRelease(band, ThreeBandGate::stepCoefficient(releaseCornerHz(band, v), rate()));
        }
        break;
    // Only kMode is left here.
    default:
        gate_.setFloor(muted(v) ? 0.0f : 0.1f);
        break;
    }
}

void fxNoisegateBasic::onSampleRateChanged()
{
    gate_.prepare(rate());
    // Attack and release need this because their coefficients depend on rate().
    reapply({kMode, kThreshold, kAttack, kRelease});
}

void fxNoisegateBasic::reset()
{
    gate_.clearFilters();
}

void fxNoisegateBasic::process(const ProcessParam& param)
{
    processWithFade(param, [&] { gate_.process(param.inputs[0], param.outputs[0], param.iNumSamples); });
}
