/*
 * Turns eight knob values into physical settings and scales each sample by one gain.
 * applyParameter maps a knob to its setting, getParameterText prints that setting, and
 * processBlock reads outputGain_ and nothing else. The dynamic equaliser is sized, given the rate
 * and cleared along with the stage, yet no block passes through it.
 */
#include "Amp/tarnOnePostProcessing.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"

namespace {

// The letter f after each number belongs to the texts as they are shown; the
// value texts read the knob's own value, the stored ones (getParameterText)
// the setting it makes.
std::wstring thresholdText(float value)
{
    // Prints the knob itself: at the default 0.5 this reads 0.50, while getParameterText reads
    // -27.00 for the same knob.
    return wstringWithFormat(L"Thres %1.2ffdB", value);
}

std::wstring ratioText(float value)
{
    return wstringWithFormat(L"Ratio %1.2ff", value);
}

std::wstring kneeWidthText(float value)
{
    return wstringWithFormat(L"KneeWidth %1.2ff", value);
}

std::wstring attackText(float value)
{
    return wstringWithFormat(L"Attack %1.1ff ms", value);
}

std::wstring releaseText(float value)
{
    return wstringWithFormat(L"Release %1.1ff ms", value);
}

constexpr FxParam kParams[] = {
    {.name = "Threshold", .defaultValue = 0.5f, .text = thresholdText},
    {.name = "Ratio", .defaultValue = 0.06f, .text = ratioText},
    {.name = "KneeWidth", .defaultValue = 0.3f, .text = kneeWidthText},
    {.name = "Attack", .defaultValue = 0.25f, .text = attackText},
    {.name = "Release", .defaultValue = 0.5f, .text = releaseText},
    {.name = "CrossoverFrequency", .defaultValue = 0.6667f},
    {.name = "OutputLevel", .defaultValue = 0.5f},
    {.name = "DynamicEq", .defaultValue = 0.0f},
};

} // namespace

tarnOnePostProcessing::tarnOnePostProcessing()
    : MonoFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void tarnOnePostProcessing::applyParameter(int index, float v)
{
    switch (index) {
    case kThreshold:
        // More knob means a lower threshold: 0 gives -12 dB, 0.5 gives -27 dB and 1 gives -42 dB.
        // None of the linear mappings here clamps, so a value outside 0 to 1 carries on along the
        // same line.
        thresholdDb_ = -30.0f * v - 12.0f;
        break;
    case kRatio:
        ratio_ = 19.0f * v + 1.0f;
        break;
    case kKneeWidth:
        kneeWidthDb_ = 100.0f * v;
        break;
    case kAttack:
        attackMs_ = 4.0f * v;
        break;
    case kRelease:
        releaseMs_ = 100.0f * v;
        break;
    case kCrossoverFrequency:
        crossoverHz_ = 4500.0f * v + 1500.0f;
        break;
    case kOutputLevel:
        // Centred at 0.5: 48 * 0.5 - 24 = 0 dB, which is unity gain; the ends give -24 and +24 dB.
        // The gain is worked out here so that the block loop only multiplies.
        outputLevelDb_ = 48.0f * v - 24.0f;
        outputGain_ = dbToGain(outputLevelDb_);
        break;
    default:
        // NaN compares false and so reads as off.
        dynamicEqOn_ = v > 0.5f;
        break;
    }
}

std::wstring tarnOnePostProcessing::getParameterText(int index)
{
    switch (index) {
    case kThreshold:
        return wstringWithFormat(L"Thres %1.2ffdB", thresholdDb_);
    case kRatio:
        return wstringWithFormat(L"Ratio %1.2ff", ratio_);
    case kKneeWidth:
        return wstringWithFormat(L"KneeWidth %1.2ff dB", kneeWidthDb_);
    case kAttack:
        return wstringWithFormat(L"Attack %1.1ff ms", attackMs_);
    case kRelease:
        return wstringWithFormat(L"Release %1.1ff ms", releaseMs_);
    case kCrossoverFrequency:
        return wstringWithFormat(L"CR Freq %1.1ff Hz", crossoverHz_);
    case kOutputLevel:
        return wstringWithFormat(L"Output %1.2ff dB", outputLevelDb_);
    case kDynamicEq:
        return wstringWithFormat(L"DynEQ %s", dynamicEqOn_ ? "On" : "Off");
    default:
        return FxFrame::getParameterText(index);
    }
}

void tarnOnePostProcessing::reset()
{
    dynamicEq_.reset();
}

void tarnOnePostProcessing::onSampleRateChanged()
{
    dynamicEq_.reserveBlock(maxBlockSize());
    dynamicEq_.setSampleRate(rate());
    // Runs every mapping again; none of them depends on the rate, so the settings come out the
    // same.
    reapply({kThreshold, kRatio, kKneeWidth, kAttack, kRelease, kCrossoverFrequency, kOutputLevel, kDynamicEq});
}

void tarnOnePostProcessing::processBlock(const float* in, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = in[i] * outputGain_;
}
