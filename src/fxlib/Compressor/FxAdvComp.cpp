#include "Compressor/FxAdvComp.h"

#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

float lowPassFor(float x)
{
    const float hz = 9000.0f * compressor::knobCurve(x) + 1000.0f;
    return hz >= 9950.0f ? 10000.0f : hz;
}

} // namespace

FxAdvComp::FxAdvComp() : lookAheadRing_(kLookAheadRing, 0.0f)
{
    const std::array<float, kNumParams> defaults{0.5f, 0.66f, 0.4f, 0.25f, 0.5f, 0.6f, 1.0f,
                                                 0.5f, 0.0f,  1.0f,  0.0f, 1.0f,  0.0f};
    for (int index : {kInput, kThreshold, kRatio, kAttack, kRelease, kOutput, kDetection, kHighPass, kLowPass,
                      kLookAhead, kMix, kKnee})
        setParameter(index, defaults[static_cast<size_t>(index)]);
    for (PeakDetector* detector : {&inputPeak_, &outputPeak_}) {
        detector->SetAttackTime(0.5f);
        detector->SetReleaseTime(750.0f);
        detector->SetAttackJumpLowerValue(0.04f);
    }
    onSampleRateChanged();
}

void FxAdvComp::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    // Stored as given; mapped from the knob's travel, so no value gives a
    // ratio below 1 or a time of zero or less.
    const float x = boundedUnit(value);
    switch (index) {
    case kInput: inputGain_ = dbToGain(40.0f * x - 20.0f); break;
    case kThreshold:
        thresDb_ = compressor::twoSlopeThresholdDb(x);
        applyKnee();
        break;
    case kRatio:
        ratio_ = compressor::studioRatio(x);
        applyKnee();
        break;
    case kAttack:
        attackS_ = compressor::studioAttackSeconds(x);
        attack_ = onePoleCoefficient(attackS_, rate());
        break;
    case kRelease:
        releaseS_ = compressor::studioReleaseSeconds(x);
        release_ = onePoleCoefficient(releaseS_, rate());
        break;
    case kOutput: outputGain_ = dbToGain(40.0f * x - 20.0f); break;
    case kMix: mix_ = x; break;
    case kKnee:
        knee_ = x;
        applyKnee();
        break;
    case kLookAhead: lookAhead_ = x >= 0.5f; break;
    case kDetection: rms_ = x > 0.5f; break;
    case kHighPass:
        highPassHz_ = 130.0f * x + 22.0f;
        highPass_.setHP(0.0f, highPassHz_, 0.7f, rate());
        break;
    case kLowPass:
        lowPassHz_ = lowPassFor(x);
        lowPass_.setLP(0.0f, lowPassHz_, 0.7f, rate());
        break;
    default: break;
    }
}

void FxAdvComp::applyKnee()
{
    kneeWidth_ = -thresDb_ * knee_;
    kneeLow_ = thresDb_ - kneeWidth_ / 2.0f;
    kneeHigh_ = thresDb_ + kneeWidth_ / 2.0f;
    law_ = dynamics::GlidingKnee(ratio_, kneeWidth_, kneeLow_, kneeHigh_);
}

float FxAdvComp::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring FxAdvComp::getParameterText(int index)
{
    if (index < 0 || index >= kNumParams)
        return L"";
    return text(index, params_[static_cast<size_t>(index)], true);
}

std::wstring FxAdvComp::getParameterText(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return L"";
    return text(index, value, false);
}

std::wstring FxAdvComp::text(int index, float value, bool stored)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kInput: return wstringWithFormat(L"%1.0fdB", 40.0f * x - 20.0f);
    case kThreshold: return wstringWithFormat(L"%1.0fdB", compressor::twoSlopeThresholdDb(x));
    case kRatio: return wstringWithFormat(L"%1.1f:1", compressor::studioRatio(x));
    case kAttack: {
        const float ms = compressor::studioAttackSeconds(x) * 1000.0f;
        return wstringWithFormat(ms < 1.0f ? L"%1.2fms" : (ms < 10.0f ? L"%1.1fms" : L"%1.0fms"), ms);
    }
    case kRelease: return wstringWithFormat(L"%1.0fms", compressor::studioReleaseSeconds(x) * 1000.0f);
    case kOutput: return wstringWithFormat(L"%1.1fdB", 40.0f * x - 20.0f);
    case kMix:
        return wstringWithFormat(L"%1.0f%%", 100.0f * (stored ? shownMix_.load(std::memory_order_relaxed) : x));
    case kLookAhead: return x >= 0.5f ? L"ON" : L"OFF";
    case kDetection: return x > 0.5f ? L"RMS" : L"PEAK";
    // The text reads 2 Hz below the frequency the filter runs at.
    case kHighPass: return wstringWithFormat(L"%1.0fHz", 130.0f * x + 20.0f);
    case kLowPass: return wstringWithFormat(L"%1.0fHz", lowPassFor(x));
    default: return wstringWithFormat(L"%1.1f", 10.0f * x);
    }
}

FxCommon::TypeAndValueList FxAdvComp::getParameterTypeAndValueList(int index)
{
    return {index == kLookAhead || index == kDetection ? 1 : 0, {0.0f, 1.0f}};
}

void FxAdvComp::onSampleRateChanged()
{
    const float fs = rate();
    const auto window = static_cast<size_t>(std::max(static_cast<int>(0.01f * fs), 1));
    if (window != rmsRing_.size())
        rmsRing_.assign(window, 0.0f);
    rmsSum_ = 0.0f;
    rmsPos_ = 0;
    delay_ = std::min(static_cast<int>(0.001f * fs), kLookAheadRing - 1);
    inputPeak_.SetSampleRate(fs);
    outputPeak_.SetSampleRate(fs);
    // Times and filters follow the new rate at once.
    for (int index : {kAttack, kRelease, kHighPass, kLowPass})
        setParameter(index, params_[static_cast<size_t>(index)]);
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    work_.resize(size);
    envelope_.resize(size);
    glide_.resize(size);
}

void FxAdvComp::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int capacity = static_cast<int>(work_.size());
        for (int done = 0; done < numSamples;) {
            const int m = std::min(numSamples - done, capacity);
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

void FxAdvComp::block(float* x, float* y, int n)
{
    float* p = work_.data();
    float* env = envelope_.data();
    float* glideOct = glide_.data();

    // The input gain, the input meter, the two filters, the detector and the
    // envelope run in one loop, sample by sample, so that their recursions
    // overlap; each keeps the arithmetic of its own loop over the block.
    // Then the block's logarithms and powers in vector lanes.
    float si = smoothedInput_;
    const float inputTarget = inputGain_;
    PeakDetector inputPeak = inputPeak_;
    FiltBiquad::Sampler highPass = highPass_.sampler(), lowPass = lowPass_.sampler();
    float glide = glideDb_, e = env_, sum = rmsSum_;
    int pos = rmsPos_;
    float* ring = rmsRing_.data();
    const int window = static_cast<int>(rmsRing_.size());
    const float thres = thresDb_, attack = attack_, release = release_;
    const bool rms = rms_;
    const bool inputSettled = glide::settled(si, inputTarget, 0.01f);
    const bool glideSettled = glide::settled(glide, thres, 0.1f);
    for (int k = 0; k < n; ++k) {
        if (!inputSettled)
            si = si + 0.01f * (inputTarget - si);
        float v = si * x[k];
        inputPeak.UpdatePeak(v);
        v = lowPass.step(highPass.step(v));
        p[k] = v;
        if (!glideSettled)
            glide = glide + 0.1f * (thres - glide);
        glideOct[k] = glide * fastmath::kOctavesPerDb;
        // Held finite, so input far beyond full scale cannot leave the
        // running sum at infinity (or NaN) for good.
        const float square = std::min(v * v, 1.0e30f);
        sum = sum - ring[pos] + square;
        ring[pos] = square;
        if (++pos == window)
            pos = 0;
        if (sum < 0.0f) {
            sum = 0.0f;
            for (int i = 0; i < window; ++i)
                sum += ring[i];
        }
        const float d = rms ? std::sqrt(std::max(sum, 0.0f) / static_cast<float>(window)) : std::fabs(v);
        e = dynamics::followEnvelope(e, d, attack, release);
        env[k] = e;
    }
    smoothedInput_ = si;
    inputPeak_ = inputPeak;
    highPass_.keepState(highPass);
    lowPass_.keepState(lowPass);
    glideDb_ = glide;
    env_ = e;
    rmsSum_ = sum;
    rmsPos_ = pos;
    float* gain = env;
    dynamics::kneeGains(law_, env, glideOct, gain, n);
    reduction_.publish(gain[n - 1]);

    // The look-ahead, the mix at the output level and the output meter, in
    // one loop too.
    float* delayLine = lookAheadRing_.data();
    int w = writePos_;
    const int d = delay_;
    const bool lookAhead = lookAhead_;
    float sm = smoothedMix_, so = smoothedOutput_;
    const float mixTarget = mix_, outputTarget = outputGain_;
    PeakDetector outputPeak = outputPeak_;
    const bool outputSettled = glide::settled(sm, mixTarget, 0.01f) && glide::settled(so, outputTarget, 0.01f);
    for (int k = 0; k < n; ++k) {
        float wet = 0.0f, direct = 0.0f;
        if (lookAhead) {
            delayLine[w] = p[k];
            if (++w == kLookAheadRing)
                w = 0;
            int read = w - d;
            if (read < 0)
                read += kLookAheadRing;
            direct = delayLine[read];
            wet = gain[k] * direct;
        } else {
            wet = gain[k] * p[k];
            direct = x[k];
        }
        if (!outputSettled) {
            sm = sm + 0.01f * (mixTarget - sm);
            so = so + 0.01f * (outputTarget - so);
        }
        y[k] = sm * (so * wet) + (1.0f - sm) * direct;
        outputPeak.UpdatePeak(y[k]);
    }
    if (lookAhead)
        writePos_ = w;
    smoothedMix_ = sm;
    smoothedOutput_ = so;
    outputPeak_ = outputPeak;
    shownMix_.store(sm, std::memory_order_relaxed);
    inputLevel_.store(inputPeak_.GetCurrentPeak(), std::memory_order_relaxed);
    outputLevel_.store(outputPeak_.GetCurrentPeak(), std::memory_order_relaxed);
}

int FxAdvComp::realtimeDataSize(int dataId)
{
    return dataId >= 0 && dataId < 3 ? 4 : 0;
}

bool FxAdvComp::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize < 4)
        return false;
    switch (dataId) {
    case 0:
        return compressor::writeMeter(
            buffer, bufferSize,
            compressor::clampedTo(gainToDb(inputLevel_.load(std::memory_order_relaxed)), -20.0f, 3.0f));
    case 1: return compressor::writeMeter(buffer, bufferSize, compressor::clampedTo(reduction_.read(), -20.0f, 0.0f));
    case 2:
        return compressor::writeMeter(
            buffer, bufferSize,
            compressor::clampedTo(gainToDb(outputLevel_.load(std::memory_order_relaxed)), -20.0f, 3.0f));
    default: return false;
    }
}
