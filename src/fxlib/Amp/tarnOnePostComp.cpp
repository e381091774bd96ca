/*
 * Puts a knob table and display texts around a SoftKneeCompressor, which holds the settings and
 * the envelope and does the audio work. Knob values reach it through applyParameter, the rate
 * through onSampleRateChanged, and each block goes straight to its process.
 */
#include "Amp/tarnOnePostComp.h"

#include "Amp/CompressorTexts.h"
#include "Common/StringFormat.h"

namespace {

constexpr FxParam kParams[] = {
    {.name = "Threshold", .defaultValue = 0.2f, .text = compressorThresholdText},
    {.name = "Ratio", .defaultValue = 0.1f, .text = compressorRatioValueText},
    {.name = "Knee", .defaultValue = 1.0f, .text = compressorKneeValueText},
    {.name = "Attack", .defaultValue = 0.5f, .text = compressorAttackText<40>},
    {.name = "Release", .defaultValue = 0.5f, .text = compressorReleaseText<800>},
    {.name = "MakeUp", .defaultValue = 1.0f / 6.0f, .text = compressorMakeUpText<12>},
};

} // namespace

tarnOnePostComp::tarnOnePostComp()
    : MonoFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void tarnOnePostComp::applyParameter(int index, float value)
{
    switch (index) {
    case kThreshold: core_.setThreshold(value); break;
    case kRatio: core_.setRatio(value); break;
    case kKnee: core_.setKnee(value); break;
    case kAttack: core_.setAttack(value); break;
    case kRelease: core_.setRelease(value); break;
    // Make-up is the last knob and takes the default branch, so a new parameter needs its own case
    // or it would set the make-up gain.
    default: core_.setMakeUp(value); break;
    }
}

std::wstring tarnOnePostComp::getParameterText(int index)
{
    // Ratio and knee are read back from the core, so the text shows the setting in force; the
    // other knobs use the base class's text.
    if (index == kRatio)
        return compressorRatioText(core_.ratio());
    if (index == kKnee)
        return wstringWithFormat(L"Knee %1.2f", core_.knee());
    return FxFrame::getParameterText(index);
}

void tarnOnePostComp::reset()
{
    core_.reset();
}

void tarnOnePostComp::clearNonFiniteState()
{
    core_.clearNonFiniteState();
}

void tarnOnePostComp::onSampleRateChanged()
{
    core_.prepare(rate());
}

void tarnOnePostComp::processBlock(const float* in, float* out, int n)
{
    core_.process(in, out, n);
}
