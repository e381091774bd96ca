/*
 * Compresses a mono signal in two passes per block: a recursive one for the threshold glide and
 * peak envelope, then one that applies the resulting gains with a gliding output gain. block
 * carries the envelope and both glides from call to call, so a signal processed in pieces stays
 * continuous.
 */
#include "GuitarModeling/SynthComp.h"

#include "Common/DspMath.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/IFxCommon.h"

#include <algorithm>
#include <cmath>

SynthComp::SynthComp()
{
    onSampleRateChanged();
    prepare(DravikLib::kDefaultMaxBlockSize);
}

void SynthComp::prepare(int maxBlock)
{
    const int size = std::clamp(maxBlock, 1, DravikLib::kLargestMaxBlockSize);
    envelopes_.reserve(size);
    glides_.reserve(size);
}

void SynthComp::setThreshold(float v)
{
    thresholdDb_ = (1.0f - v) * 60.0f - 60.0f;
    thresholdLinear_ = dbToGain(thresholdDb_);
}

void SynthComp::setRatio(float v)
{
    ratio_ = 10.0f * v + 1.0f;
}

void SynthComp::setAttack(float v)
{
    attack_ = v;
    attackSeconds_ = (99.0f * v + 1.0f) / 1000.0f;
    attackCoef_ = onePoleCoefficient(attackSeconds_, sampleRate_);
}

void SynthComp::setRelease(float v)
{
    release_ = v;
    releaseSeconds_ = (1950.0f * v + 50.0f) / 1000.0f;
    releaseCoef_ = onePoleCoefficient(releaseSeconds_, sampleRate_);
}

void SynthComp::setOutputGain(float v)
{
    outputGainTarget_ = dbToGain(40.0f * v - 20.0f);
}

void SynthComp::setSampleRate(float rate)
{
    if (!DravikLib::isUsableSampleRate(rate))
        return;
    sampleRate_ = rate;
    onSampleRateChanged();
}

void SynthComp::onSampleRateChanged()
{
    // Feeding the stored 0..1 values back through the setters rederives the coefficients, which
    // depend on the rate.
    setAttack(attack_);
    setRelease(release_);
}

int SynthComp::getAttack_ms() const
{
    return static_cast<int>(std::lround(attackSeconds_ * 1000.0f));
}

int SynthComp::getRelease_ms() const
{
    return static_cast<int>(std::lround(releaseSeconds_ * 1000.0f));
}

void SynthComp::process(const float* in, float* out, int n)
{
    // At least 1, so the loop still advances if the capacity is 0.
    const int most = std::max(1, envelopes_.capacity);
    for (int done = 0; done < n; done += most)
        block(in + done, out + done, std::min(most, n - done));
}

void SynthComp::block(const float* in, float* out, int n)
{
    float* env = envelopes_.resizeTo(n);
    float* glideOct = glides_.resizeTo(n);

    // The envelope recursion first, then the block's logarithms and powers
    // in vector lanes.
    float s = smoothedThresholdDb_, e = envelope_;
    const float thres = thresholdDb_, attack = attackCoef_, release = releaseCoef_;
    for (int k = 0; k < n; ++k) {
        // Each sample closes 1 % of the gap: from 0 dB towards -30 dB the first step gives -0.3
        // dB.
        s = s + (thres - s) * 0.01f;
        glideOct[k] = s * fastmath::kOctavesPerDb;
        e = dynamics::followEnvelope(e, std::fabs(in[k]), attack, release);
        env[k] = e;
    }
    smoothedThresholdDb_ = s;
    envelope_ = e;
    // The gains overwrite the envelopes in the same buffer, so the level below comes from e, not
    // env.
    float* gain = env;
    // The slope for ratio 3 is 1/3 - 1, about -0.667.
    dynamics::thresholdGains(env, glideOct, thres * fastmath::kOctavesPerDb, 1.0f / ratio_ - 1.0f, gain, n);
    lastLevelDb_ = dynamics::levelDb(e);
    lastGain_ = gain[n - 1];
    lastGainDb_ = gainToDb(lastGain_);

    float m = smoothedOutputGain_;
    const float target = outputGainTarget_;
    for (int k = 0; k < n; ++k) {
        m = m + (target - m) * 0.01f;
        // in[k] is read before out[k] is written, which lets both be the same buffer.
        out[k] = gain[k] * in[k] * m;
    }
    smoothedOutputGain_ = m;
}
