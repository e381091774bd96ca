#include "Compressor/FxKeeleyComp.h"

#include "Common/DspMath.h"
#include "Common/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

fxKeeleyComp::fxKeeleyComp()
{
    release_ = onePoleCoefficient(kReleaseSeconds, rate());
    // Type 3 is the taper's default curve.
    taper_.setType(3);
    const std::array<float, kNumParams> defaults{0.57f, 0.66f, 0.4f, 0.5f};
    for (int index : {kLevel, kInput, kAttack, kSustain})
        setParameter(index, defaults[static_cast<size_t>(index)]);
    onSampleRateChanged();
}

void fxKeeleyComp::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    // Stored as given; mapped from the knob's travel, so no value gives a
    // time of zero or less.
    const float x = boundedUnit(value);
    switch (index) {
    case kSustain: thresDb_ = 40.0f * Taper::law(0, x) - 40.0f; break;
    case kLevel:
        level_ = dbToGain(36.0f * x - 9.0f);
        taper_.setKnob(x);
        break;
    case kAttack: {
        const float x2 = x * x;
        const float poly = 1.8518901f * x2 * x - 0.9332086f * x2 + 0.08199962f * x + 0.00040519977f;
        attackS_ = poly * 0.1f + 0.001f;
        attack_ = onePoleCoefficient(attackS_, rate());
        break;
    }
    default: input_ = dbToGain(24.0f * x - 12.0f); break;
    }
}

float fxKeeleyComp::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

void fxKeeleyComp::onSampleRateChanged()
{
    // The release follows the rate as the attack does.
    release_ = onePoleCoefficient(kReleaseSeconds, rate());
    for (int index : {kLevel, kInput, kAttack, kSustain})
        setParameter(index, params_[static_cast<size_t>(index)]);
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    envelope_.resize(size);
    glide_.resize(size);
}

void fxKeeleyComp::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int capacity = static_cast<int>(envelope_.size());
        for (int done = 0; done < numSamples;) {
            const int m = std::min(numSamples - done, capacity);
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

void fxKeeleyComp::block(float* x, float* y, int n)
{
    float* env = envelope_.data();
    float* glideOct = glide_.data();

    // The envelope recursion first, then the block's logarithms and powers
    // in vector lanes.
    float glide = glideDb_, e = env_;
    const float input = input_, thres = thresDb_, attack = attack_, release = release_;
    for (int k = 0; k < n; ++k) {
        x[k] = input * x[k];
        glide = glide + 0.01f * (thres - glide);
        glideOct[k] = glide * fastmath::kOctavesPerDb;
        e = dynamics::followEnvelope(e, std::fabs(x[k]), attack, release);
        env[k] = e;
    }
    glideDb_ = glide;
    env_ = e;
    float* gain = env;
    dynamics::thresholdGains(env, glideOct, thres * fastmath::kOctavesPerDb, 1.0f / kRatio - 1.0f, gain, n);
    currentGain_ = gain[n - 1];

    float sL = smoothedLevel_;
    const float target = level_;
    for (int k = 0; k < n; ++k) {
        sL = sL + 0.01f * (target - sL);
        y[k] = sL * (gain[k] * x[k]);
    }
    smoothedLevel_ = sL;
    taper_.process(y, y, static_cast<unsigned>(n));
}
