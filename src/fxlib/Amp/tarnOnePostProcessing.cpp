#include "Amp/tarnOnePostProcessing.h"

#include "Common/DspMath.h"
#include "Common/StringFormat.h"

namespace {

constexpr std::array<float, tarnOnePostProcessing::kNumParams> kDefaults = {
    0.5f, 0.06f, 0.3f, 0.25f, 0.5f, 0.6667f, 0.5f, 0.0f};

} // namespace

tarnOnePostProcessing::tarnOnePostProcessing()
{
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, kDefaults[static_cast<size_t>(i)]);
    onSampleRateChanged();
}

void tarnOnePostProcessing::setParameter(int index, float v)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = v;
    switch (index) {
    case kThreshold:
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
        outputLevelDb_ = 48.0f * v - 24.0f;
        outputGain_ = dbToGain(outputLevelDb_);
        break;
    case kDynamicEq:
        dynamicEqOn_ = v > 0.5f;
        break;
    default:
        break;
    }
}

float tarnOnePostProcessing::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

// The letter f after each number belongs to the texts as they are shown.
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
        return getParameterText(index, getParameter(index));
    }
}

std::wstring tarnOnePostProcessing::getParameterText(int index, float x)
{
    switch (index) {
    case kThreshold:
        return wstringWithFormat(L"Thres %1.2ffdB", x);
    case kRatio:
        return wstringWithFormat(L"Ratio %1.2ff", x);
    case kKneeWidth:
        return wstringWithFormat(L"KneeWidth %1.2ff", x);
    case kAttack:
        return wstringWithFormat(L"Attack %1.1ff ms", x);
    case kRelease:
        return wstringWithFormat(L"Release %1.1ff ms", x);
    default:
        return wstringWithFormat(L"%1.1f", x * 10.0f);
    }
}

void tarnOnePostProcessing::reset()
{
    dynamicEq_.reset();
}

void tarnOnePostProcessing::onSampleRateChanged()
{
    dynamicEq_.reserveBlock(maxBlockSize());
    dynamicEq_.setSampleRate(LibCommon::sampleRate);
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, params_[static_cast<size_t>(i)]);
}

void tarnOnePostProcessing::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const float* x = in[0];
        float* y = out[0];
        for (int i = 0; i < numSamples; ++i)
            y[i] = x[i] * outputGain_;
    });
}
