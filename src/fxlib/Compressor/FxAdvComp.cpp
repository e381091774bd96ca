#include "Compressor/FxAdvComp.h"

#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/filters/PairedBiquad.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <tuple>
#include <cmath>

namespace {

float lowPassFor(float x)
{
    const float hz = 9000.0f * compressor::knobCurve(x) + 1000.0f;
    return hz >= 9950.0f ? 10000.0f : hz;
}

std::wstring gainText(float x)
{
    return wstringWithFormat(L"%1.0fdB", 40.0f * x - 20.0f);
}

std::wstring outputText(float x)
{
    return wstringWithFormat(L"%1.1fdB", 40.0f * x - 20.0f);
}

std::wstring mixText(float x)
{
    return wstringWithFormat(L"%1.0f%%", 100.0f * x);
}

// The text reads 2 Hz below the frequency the filter runs at.
std::wstring highPassText(float x)
{
    return wstringWithFormat(L"%1.0fHz", 130.0f * x + 20.0f);
}

std::wstring lowPassText(float x)
{
    return wstringWithFormat(L"%1.0fHz", lowPassFor(x));
}

constexpr const wchar_t* kLookAheadLabels[] = {L"OFF", L"ON"};
constexpr const wchar_t* kDetectionLabels[] = {L"PEAK", L"RMS"};

// The look-ahead turns on at 0.5 itself, the RMS detection only above it;
// stored presets read either way, so both are kept.
constexpr FxParam kParams[] = {
    {.name = "Input", .defaultValue = 0.5f, .text = gainText},
    {.name = "Threshold", .defaultValue = 0.66f, .text = compressor::twoSlopeThresholdText},
    {.name = "Ratio", .defaultValue = 0.4f, .text = compressor::studioRatioText},
    {.name = "Attack", .defaultValue = 0.25f, .text = compressor::studioAttackText},
    {.name = "Release", .defaultValue = 0.5f, .text = compressor::studioReleaseText},
    {.name = "Output", .defaultValue = 0.6f, .text = outputText},
    {.name = "Mix", .defaultValue = 1.0f, .text = mixText},
    {.name = "Knee", .defaultValue = 0.5f},
    switchParam("LookAhead", 0.0f, kLookAheadLabels, LabelRule::FromHalf),
    switchParam("Detection", 1.0f, kDetectionLabels),
    {.name = "HighPass", .defaultValue = 0.0f, .text = highPassText},
    {.name = "LowPass", .defaultValue = 1.0f, .text = lowPassText},
    {.name = "Spare", .defaultValue = 0.0f},
};

} // namespace

FxAdvComp::FxAdvComp() : BlockCompressor(kParams), KneeControls(0.001f, 0.1f), lookAheadRing_(kLookAheadRing, 0.0f)
{
    reapply({kInput, kThreshold, kRatio, kAttack, kRelease, kOutput, kDetection, kHighPass, kLowPass, kLookAhead, kMix,
             kKnee});
    for (PeakDetector* detector : {&inputPeak_, &outputPeak_}) {
        detector->SetAttackTime(0.5f);
        detector->SetReleaseTime(750.0f);
        detector->SetAttackJumpLowerValue(0.04f);
    }
    onSampleRateChanged();
}

void FxAdvComp::applyParameter(int index, float value)
{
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

std::wstring FxAdvComp::getParameterText(int index)
{
    if (index == kMix)
        return mixText(shownMix_.load(std::memory_order_relaxed));
    return StudioFrame::getParameterText(index);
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
    reapply({kAttack, kRelease, kHighPass, kLowPass});
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    work_.resize(size);
    envelope_.resize(size);
    glide_.resize(size);
}

// The input gain, the input meter and the two filters, each with the
// arithmetic of its own loop over the block.
struct FxAdvComp::Filters {
    explicit Filters(const compressor::Channel<FxAdvComp>& c)
        : fx(*c.fx), x(c.x), p(fx.work_.data()), si(fx.smoothedInput_), inputTarget(fx.inputGain_),
          inputPeak(fx.inputPeak_), highPass(fx.highPass_.sampler()), lowPass(fx.lowPass_.sampler()),
          inputSettled(glide::settled(si, inputTarget, 0.01f))
    {
    }
    void step(int k)
    {
        if (!inputSettled)
            si = si + 0.01f * (inputTarget - si);
        const float v = si * x[k];
        inputPeak.UpdatePeak(v);
        p[k] = lowPass.step(highPass.step(v));
    }
    void keep()
    {
        fx.smoothedInput_ = si;
        fx.inputPeak_ = inputPeak;
        fx.highPass_.keepState(highPass);
        fx.lowPass_.keepState(lowPass);
    }

    FxAdvComp& fx;
    const float* x;
    float* p;
    float si;
    const float inputTarget;
    PeakDetector inputPeak;
    FiltBiquad::Sampler highPass, lowPass;
    const bool inputSettled;
};

namespace {

using Lanes = platform::FloatsOf<platform::Isa::Baseline>;
using LaneMask = platform::IntsOf<platform::Isa::Baseline>;

Lanes selectLanes(LaneMask choose, Lanes a, Lanes b)
{
    return reinterpret_cast<Lanes>((reinterpret_cast<LaneMask>(a) & choose) | (reinterpret_cast<LaneMask>(b) & ~choose));
}

} // namespace

// Filters for a stereo pair whose filters take the same paths: lane 0 holds
// channel A, lane 1 channel B, in one register per value, so that one
// chain of steps runs both channels' input glides and filters; the input
// meters step beside them. Each
// lane does its channel's floats in its own order, as Filters does.
struct FxAdvComp::PairedFilters {
    using V = Lanes;
    using M = LaneMask;

    // Both pairs' filters take the same paths.
    static bool fits(const FxAdvComp& a, const FxAdvComp& b)
    {
        return a.highPass_.sampler().scalarPath == b.highPass_.sampler().scalarPath &&
               a.lowPass_.sampler().scalarPath == b.lowPass_.sampler().scalarPath;
    }

    PairedFilters(FxAdvComp& a, FxAdvComp& b)
        : fa(a), fb(b), hpA(a.highPass_.sampler()), hpB(b.highPass_.sampler()), lpA(a.lowPass_.sampler()),
          lpB(b.lowPass_.sampler()), highPass(hpA, hpB), lowPass(lpA, lpB), si{a.smoothedInput_, b.smoothedInput_},
          inputTarget{a.inputGain_, b.inputGain_}, meterA(a.inputPeak_), meterB(b.inputPeak_),
          settled{-static_cast<int>(glide::settled(a.smoothedInput_, a.inputGain_, 0.01f)),
                  -static_cast<int>(glide::settled(b.smoothedInput_, b.inputGain_, 0.01f))}
    {
    }

    // The state in locals for the loop: the stores to the outputs could
    // reach the members. The input glides drop out once both have settled.
    template <bool highPassScalar, bool lowPassScalar, bool gliding>
    void run(const float* xA, const float* xB, int n)
    {
        float* pA = fa.work_.data();
        float* pB = fb.work_.data();
        PairedBiquad hp = highPass, lp = lowPass;
        // The meters stay scalars: their branches are shorter chains than
        // selections in lanes.
        PeakDetector peakA = meterA, peakB = meterB;
        V s = si;
        const V target = inputTarget;
        const M still = settled;
        for (int k = 0; k < n; ++k) {
            if constexpr (gliding)
                s = select(still, s, s + 0.01f * (target - s));
            const V v = s * V{xA[k], xB[k]};
            peakA.UpdatePeak(v[0]);
            peakB.UpdatePeak(v[1]);
            const V y = lp.step<lowPassScalar>(hp.step<highPassScalar>(v));
            pA[k] = y[0];
            pB[k] = y[1];
        }
        highPass = hp;
        lowPass = lp;
        si = s;
        meterA = peakA;
        meterB = peakB;
    }

    template <bool highPassScalar, bool lowPassScalar>
    void run(const float* xA, const float* xB, int n)
    {
        if (settled[0] != 0 && settled[1] != 0)
            run<highPassScalar, lowPassScalar, false>(xA, xB, n);
        else
            run<highPassScalar, lowPassScalar, true>(xA, xB, n);
    }

    void run(const float* xA, const float* xB, int n)
    {
        const bool hp = hpA.scalarPath, lp = lpA.scalarPath;
        if (hp && lp)
            run<true, true>(xA, xB, n);
        else if (hp)
            run<true, false>(xA, xB, n);
        else if (lp)
            run<false, true>(xA, xB, n);
        else
            run<false, false>(xA, xB, n);
        fa.smoothedInput_ = si[0];
        fb.smoothedInput_ = si[1];
        fa.inputPeak_ = meterA;
        fb.inputPeak_ = meterB;
        fa.highPass_.keepState(highPass.lane(hpA, 0));
        fb.highPass_.keepState(highPass.lane(hpB, 1));
        fa.lowPass_.keepState(lowPass.lane(lpA, 0));
        fb.lowPass_.keepState(lowPass.lane(lpB, 1));
    }

    static V select(M choose, V a, V b) { return selectLanes(choose, a, b); }

    FxAdvComp &fa, &fb;
    const FiltBiquad::Sampler hpA, hpB, lpA, lpB;
    PairedBiquad highPass, lowPass;
    V si;
    const V inputTarget;
    PeakDetector meterA, meterB;
    const M settled;
};

// The running sum of the last window's squares, sample by sample into the
// envelope array.
struct FxAdvComp::Squares {
    explicit Squares(const compressor::Channel<FxAdvComp>& c)
        : fx(*c.fx), p(fx.work_.data()), sums(fx.envelope_.data()), ring(fx.rmsRing_.data()), sum(fx.rmsSum_),
          pos(fx.rmsPos_), window(static_cast<int>(fx.rmsRing_.size()))
    {
    }
    void step(int k)
    {
        const float v = p[k];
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
        sums[k] = sum;
    }
    void keep()
    {
        fx.rmsSum_ = sum;
        fx.rmsPos_ = pos;
    }

    FxAdvComp& fx;
    const float* p;
    float *sums, *ring;
    float sum;
    int pos;
    const int window;
};

// The look-ahead, the mix at the output level and the output meter.
struct FxAdvComp::Output {
    explicit Output(const compressor::Channel<FxAdvComp>& c)
        : fx(*c.fx), x(c.x), y(c.y), p(fx.work_.data()), gain(fx.envelope_.data()),
          delayLine(fx.lookAheadRing_.data()), w(fx.writePos_), d(fx.delay_), lookAhead(fx.lookAhead_),
          sm(fx.smoothedMix_), so(fx.smoothedOutput_), mixTarget(fx.mix_), outputTarget(fx.outputGain_),
          outputPeak(fx.outputPeak_),
          outputSettled(glide::settled(sm, mixTarget, 0.01f) && glide::settled(so, outputTarget, 0.01f))
    {
    }
    void step(int k)
    {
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
    void keep()
    {
        if (lookAhead)
            fx.writePos_ = w;
        fx.smoothedMix_ = sm;
        fx.smoothedOutput_ = so;
        fx.outputPeak_ = outputPeak;
        fx.shownMix_.store(sm, std::memory_order_relaxed);
        fx.inputLevel_.store(fx.inputPeak_.GetCurrentPeak(), std::memory_order_relaxed);
        fx.outputLevel_.store(outputPeak.GetCurrentPeak(), std::memory_order_relaxed);
    }

    FxAdvComp& fx;
    const float* x;
    float* y;
    const float *p, *gain;
    float* delayLine;
    int w;
    const int d;
    const bool lookAhead;
    float sm, so;
    const float mixTarget, outputTarget;
    PeakDetector outputPeak;
    const bool outputSettled;
};

// The output of a stereo pair whose glides have settled and that reads no
// look-ahead: each channel's mix is a pass over its block, then both output
// meters step in one loop.
struct FxAdvComp::PairedOutput {
    static bool fits(const FxAdvComp& a, const FxAdvComp& b)
    {
        const auto settled = [](const FxAdvComp& fx) {
            return !fx.lookAhead_ && glide::settled(fx.smoothedMix_, fx.mix_, 0.01f) &&
                   glide::settled(fx.smoothedOutput_, fx.outputGain_, 0.01f);
        };
        return settled(a) && settled(b);
    }

    static void mix(const compressor::Channel<FxAdvComp>& c, int n)
    {
        const FxAdvComp& fx = *c.fx;
        const float sm = fx.smoothedMix_, so = fx.smoothedOutput_, dry = 1.0f - sm;
        const float* p = fx.work_.data();
        const float* gain = fx.envelope_.data();
        const float* x = c.x;
        float* y = c.y;
        for (int k = 0; k < n; ++k)
            y[k] = sm * (so * (gain[k] * p[k])) + dry * x[k];
    }

    static void run(int n, const compressor::Channel<FxAdvComp>& a, const compressor::Channel<FxAdvComp>& b)
    {
        mix(a, n);
        mix(b, n);
        PeakDetector peakA = a.fx->outputPeak_, peakB = b.fx->outputPeak_;
        const float* yA = a.y;
        const float* yB = b.y;
        for (int k = 0; k < n; ++k) {
            peakA.UpdatePeak(yA[k]);
            peakB.UpdatePeak(yB[k]);
        }
        a.fx->outputPeak_ = peakA;
        b.fx->outputPeak_ = peakB;
        for (FxAdvComp* fx : {a.fx, b.fx}) {
            fx->shownMix_.store(fx->smoothedMix_, std::memory_order_relaxed);
            fx->inputLevel_.store(fx->inputPeak_.GetCurrentPeak(), std::memory_order_relaxed);
            fx->outputLevel_.store(fx->outputPeak_.GetCurrentPeak(), std::memory_order_relaxed);
        }
    }
};

template <class... Channels>
void FxAdvComp::blocks(int n, const Channels&... channels)
{
    // The filters of a pair in the lanes of one register (else one channel
    // at a time: two channels' filters in scalars hold more state than the
    // registers), the running sums of both in one loop, the
    // detector's values in vector lanes, the envelopes of both in one loop,
    // then the block's logarithms and powers in vector lanes, then the
    // output's loop (a pair's settled mixes as passes over the block and
    // its meters side by side).
    bool paired = false;
    if constexpr (sizeof...(Channels) == 2) {
        const auto& [a, b] = std::forward_as_tuple(channels...);
        if (PairedFilters::fits(*a.fx, *b.fx)) {
            PairedFilters(*a.fx, *b.fx).run(a.x, b.x, n);
            paired = true;
        }
    }
    if (!paired)
        (compressor::runLanes<Filters>(n, channels), ...);
    compressor::runLanes<Squares>(n, channels...);
    for (FxAdvComp* fx : {channels.fx...}) {
        float* d = fx->envelope_.data();
        if (fx->rms_) {
            const auto window = static_cast<float>(fx->rmsRing_.size());
            for (int k = 0; k < n; ++k)
                d[k] = std::sqrt(std::max(d[k], 0.0f) / window);
        } else {
            const float* p = fx->work_.data();
            for (int k = 0; k < n; ++k)
                d[k] = std::fabs(p[k]);
        }
    }
    compressor::runLanesOf(
        n,
        [](const compressor::Channel<FxAdvComp>& c) {
            FxAdvComp& fx = *c.fx;
            return compressor::PeakFollower(fx.envelope_.data(), fx.envelope_.data(), fx.glide_.data(), fx.glideDb_,
                                            fx.env_, fx.thresDb_, 0.1f, fx.attack_, fx.release_);
        },
        channels...);
    for (FxAdvComp* fx : {channels.fx...})
        fx->reduction_.publish(compressor::softKneeGains(fx->law_, fx->envelope_.data(), fx->glide_.data(), n));
    if constexpr (sizeof...(Channels) == 2) {
        const auto& [a, b] = std::forward_as_tuple(channels...);
        if (PairedOutput::fits(*a.fx, *b.fx)) {
            PairedOutput::run(n, a, b);
            return;
        }
    }
    compressor::runLanes<Output>(n, channels...);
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
