/*
 * Turns knob positions into compressor settings and applies them to a mono signal. process runs
 * pieces no longer than the buffers from prepare, so prepare has to come first. block follows the
 * peak envelope, turns it into gains against the gliding threshold, then applies the gain and the
 * gliding make-up. The envelope and both glides are kept between blocks, so piece boundaries leave
 * no jump.
 */
#include "Compressor/LiveCompressor.h"

#include "Common/FastMath.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace LIVE {

namespace {

float coefficient(float seconds, float fs)
{
    // Step of a one-pole smoother that closes about 63% of a gap in the given time: 20 ms at 44100
    // Hz is 882 samples, giving about 0.00113.
    return 1.0f - std::exp(-1.0f / (seconds * fs));
}

} // namespace

void compressor::prepare(int maxBlock)
{
    const auto size = static_cast<size_t>(std::max(maxBlock, 1));
    glide_.resize(size);
    gains_.resize(size);
}

void compressor::setAttack(float x)
{
    attackS_ = (99.5f * boundedUnit(x) + 0.5f) / 1000.0f;
    attack_ = coefficient(attackS_, fs_);
}

void compressor::setRelease(float x)
{
    releaseS_ = (1980.0f * boundedUnit(x) + 20.0f) / 1000.0f;
    release_ = coefficient(releaseS_, fs_);
}

void compressor::setThreshold(float x)
{
    thresDb_ = 26.0f * boundedUnit(x) - 20.0f;
    thresLin_ = std::pow(10.0f, thresDb_ / 20.0f);
    applyKnee();
}

void compressor::setKnee(float k)
{
    knee_ = boundedUnit(k);
    applyKnee();
}

void compressor::setRatio(float x)
{
    ratio_ = std::pow(10.0f, boundedUnit(x));
    applyKnee();
}

void compressor::setGain(float x)
{
    makeUp_ = std::pow(10.0f, (24.0f * boundedUnit(x) - 12.0f) / 20.0f);
}

float compressor::getCurrentReducedGain() const
{
    return 20.0f * std::log10(currentGain_.load(std::memory_order_relaxed));
}

void compressor::process(const float* in, float* out, int n)
{
    const int capacity = static_cast<int>(gains_.size());
    for (int done = 0; done < n;) {
        const int m = std::min(n - done, capacity);
        block(in + done, out + done, m);
        done += m;
    }
}

void compressor::block(const float* in, float* out, int n)
{
    // An empty block has no last gain to store below.
    if (n <= 0)
        return;
    float* glide = glide_.data();
    float* gain = gains_.data();
    float env = env_, ts = smoothedThres_;
    const float t = thresDb_, a = attack_, r = release_;
    for (int k = 0; k < n; ++k) {
        ts = ts + 0.01f * (t - ts);
        glide[k] = ts * fastmath::kOctavesPerDb;
        env = dynamics::followEnvelope(env, std::fabs(in[k]), a, r);
        gain[k] = env;
    }
    env_ = env;
    smoothedThres_ = ts;
    dynamics::kneeGains(law_, gain, glide, gain, n);
    float ms = smoothedMakeUp_;
    const float m = makeUp_;
    for (int k = 0; k < n; ++k) {
        ms = ms + 0.01f * (m - ms);
        // The envelope loop has already read all of in, so out may be the same buffer.
        out[k] = in[k] * gain[k] * ms;
    }
    smoothedMakeUp_ = ms;
    // Stored without the make-up, so the meter shows reduction alone.
    currentGain_.store(gain[n - 1], std::memory_order_relaxed);
}

} // namespace LIVE
