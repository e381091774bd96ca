/*
 * Sets up a three-band gate from one knob and runs the audio through it. The knob goes through a
 * taper to dB and on to a linear threshold, while the band speeds and the floor are fixed and set
 * whenever the sample rate changes.
 */
#include "NoiseGate/fxISPDecimatorG.h"

#include "Common/DspMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

namespace {

constexpr FxParam kParams[] = {{.name = "Threshold", .defaultValue = 0.01f}};

} // namespace

fxISPDecimatorG::fxISPDecimatorG()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

// A taper output of 0.5 gives -80 dB, which applyParameter turns into a linear 0.0001.
float fxISPDecimatorG::thresholdDb(float value)
{
    // Held where the linear threshold stays a finite number.
    return boundedValue(40.0f * Taper::law(0, value) - 100.0f, -300.0f, 300.0f, -100.0f);
}

void fxISPDecimatorG::applyParameter(int, float value)
{
    gate_.setThreshold(dbToGain(thresholdDb(value)));
}

// The default 0.01 works out at -69.2 and shows as -69dB.
std::wstring fxISPDecimatorG::getParameterText(int index)
{
    if (!validIndex(index))
        return FxFrame::getParameterText(index);
    // The text follows the knob alone, not the threshold it sets.
    return wstringWithFormat(L"%1.0fdB", 80.0f * value(index) - 70.0f);
}

void fxISPDecimatorG::onSampleRateChanged()
{
    gate_.prepare(rate());
    for (int b = 0; b < ThreeBandGate::kNumBands; ++b) {
        const auto band = static_cast<ThreeBandGate::Band>(b);
        // No parameter sets the speeds, so this is the one place that adapts them to the rate.
        const float c = ThreeBandGate::stepCoefficient(kCornerHz[b], rate());
        gate_.setAttack(band, c);
        gate_.setRelease(band, c);
    }
    gate_.setFloor(0.0f);
    reapply({kThreshold});
}

void fxISPDecimatorG::reset()
{
    gate_.clearFilters();
}

void fxISPDecimatorG::process(const ProcessParam& param)
{
    processWithFade(param, [&] { gate_.process(param.inputs[0], param.outputs[0], param.iNumSamples); });
}
