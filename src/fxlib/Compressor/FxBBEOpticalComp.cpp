#include "Compressor/FxBBEOpticalComp.h"

#include "Common/DspMath.h"
#include "Common/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

fxBBEOpticalComp::fxBBEOpticalComp()
{
    const std::array<float, kNumParams> defaults{0.5f, 0.5f, 0.0f};
    for (int index = 0; index < kNumParams; ++index)
        setParameter(index, defaults[static_cast<size_t>(index)]);
    onSampleRateChanged();
}

void fxBBEOpticalComp::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    const float x = boundedUnit(value);
    switch (index) {
    case kOutput: output_ = dbToGain(12.0f * x - 6.0f); break;
    case kCompression:
        thresLin_ = dbToGain((1.0f - x) * 36.0f - 36.0f);
        thresDb_ = gainToDb(thresLin_);
        ratio_ = std::pow(10.0f, (0.9f * x + 0.1f) * 2.5f);
        break;
    default: pad_ = x >= 0.5f ? 0.1778f : 1.0f; break;
    }
}

float fxBBEOpticalComp::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring fxBBEOpticalComp::getParameterText(int index)
{
    if (index < 0 || index >= kNumParams)
        return L"";
    return getParameterText(index, params_[static_cast<size_t>(index)]);
}

std::wstring fxBBEOpticalComp::getParameterText(int index, float value)
{
    const float x = boundedUnit(value);
    if (index == kPad)
        return x >= 0.5f ? L"-15dB" : L"0dB";
    return wstringWithFormat(L"%1.1f", 10.0f * x);
}

FxCommon::TypeAndValueList fxBBEOpticalComp::getParameterTypeAndValueList(int index)
{
    return {index == kPad ? 1 : 0, {0.0f, 1.0f}};
}

void fxBBEOpticalComp::onSampleRateChanged()
{
    attack_ = onePoleCoefficient(0.01f, rate());
    release_ = onePoleCoefficient(0.4f, rate());
    setParameter(kOutput, params_[kOutput]);
    setParameter(kCompression, params_[kCompression]);
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    envelope_.resize(size);
    glide_.resize(size);
}

void fxBBEOpticalComp::process(float** in, float** out, int numSamples)
{
    // The ratio in force at the start of the block holds for all of it.
    const float exponent = 1.0f / ratio_ - 1.0f;
    processWithFade(in, out, numSamples, 1, [&] {
        const int capacity = static_cast<int>(envelope_.size());
        for (int done = 0; done < numSamples;) {
            const int m = std::min(numSamples - done, capacity);
            block(in[0] + done, out[0] + done, m, exponent);
            done += m;
        }
    });
}

void fxBBEOpticalComp::block(float* x, float* y, int n, float exponent)
{
    float* env = envelope_.data();
    float* glideOct = glide_.data();

    // The envelope recursion first, then the block's logarithms and powers
    // in vector lanes: (d / 10^(Ts/20))^q is 2^(q (log2 d - Ts in octaves)),
    // with the gain 1 wherever the fixed threshold lies above d.
    float glide = glideDb_, e = env_;
    const float pad = pad_, thres = thresDb_, attack = attack_, release = release_;
    for (int k = 0; k < n; ++k) {
        x[k] = pad * x[k];
        glide = glide + 0.01f * (thres - glide);
        glideOct[k] = glide * fastmath::kOctavesPerDb;
        e = dynamics::followEnvelope(e, std::fabs(x[k]), attack, release);
        env[k] = e;
    }
    glideDb_ = glide;
    env_ = e;
    float* gain = env;
    dynamics::thresholdGains(env, glideOct, thres * fastmath::kOctavesPerDb, exponent, gain, n);
    currentGain_ = gain[n - 1];

    float so = smoothedOutput_;
    const float target = output_;
    for (int k = 0; k < n; ++k) {
        so = so + 0.01f * (target - so);
        y[k] = so * (gain[k] * x[k]);
    }
    smoothedOutput_ = so;
}
