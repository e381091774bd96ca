#include "Modulation/FxSmallCloneChorus.h"

#include "Common/FastMath.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

// Internal sample k is taken at host position (k + 1) s - kPositionOffset
// and host sample t reads the internal stream at (t + 1) / s - kPositionOffset
// (s host samples per internal sample), as a block-wise linear resampler
// places them; a 44.1 kHz block of 4 m samples therefore gives the same m
// internal samples.
constexpr double kPositionOffset = 1.00001;
// The up-sampler reads this many internal samples behind the newest one, so
// both of its neighbours exist whatever the block; the line's delay is
// shortened by as much, keeping the wet path's delay at 20 ms.
constexpr int kUpsamplerLag = 2;
constexpr float kDepthGlide = 0.01f;

// Three sections in series over a block, sample by sample, so that their
// recursions overlap; the same floats as three passes.
void filterInSeries(FiltBiquad& first, FiltBiquad& second, FiltBiquad& third, const float* in, float* out, int n)
{
    FiltBiquad::Sampler a = first.sampler(), b = second.sampler(), c = third.sampler();
    if (!a.scalarPath && !b.scalarPath && !c.scalarPath) {
        // Two samples a turn, so the histories trade places by renaming.
#pragma GCC unroll 2
        for (int t = 0; t < n; ++t)
            out[t] = c.stepVector(b.stepVector(a.stepVector(in[t])));
    } else {
        for (int t = 0; t < n; ++t)
            out[t] = c.step(b.step(a.step(in[t])));
    }
    first.keepState(a);
    second.keepState(b);
    third.keepState(c);
}
constexpr float kWetGlide = 0.001f;

constexpr const wchar_t* kDepthLabels[] = {L"Low", L"High"};

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.5f},
    switchParam("Depth", 0.7f, kDepthLabels),
};

} // namespace

FxSmallCloneChorus::FxSmallCloneChorus()
    : FxFrame(kParams, Storage::AsGiven)
{
    lfo_.reset();
    lfo_.setSampleRate(kInternalRate);
    lfo_.setType(LFO::triangle);
    onSampleRateChanged();
    applyDefaults();
}

void FxSmallCloneChorus::applyParameter(int index, float value)
{
    if (index == kRate) {
        const float x = boundedUnit(value);
        const float c = std::clamp(0.78194284f * x * x * x * x + 0.21805714f * x, 0.0f, 1.0f);
        lfo_.setRate(9.0f * c + 0.5f);
        depthTarget_ = depthSwitch_ > 0.5f ? 0.001f * (1.0f - c) + 0.001f : 0.0005f * (1.0f - c) + 0.0005f;
        lfo_.setDepth(1.0f);
        lfo_.setType(LFO::triangle);
    } else if (index == kDepthSwitch) {
        depthSwitch_ = value;
        reapply({kRate});
    }
}

void FxSmallCloneChorus::reset()
{
    line_.fill(0.0f);
    // The filters' and resamplers' memories are part of the tail too.
    for (FiltBiquad* f : {&preLowPass_, &preHighPass_, &prePeak_, &postLowPass_, &postHighPass_, &postPeak_})
        f->clearHistory();
    std::fill_n(internalOut_.begin(), kHistory, 0.0f);
    previousHost_ = 0.0f;
}

void FxSmallCloneChorus::onSampleRateChanged()
{
    const float fs = rate();
    for (FiltBiquad* f : {&preLowPass_, &postLowPass_})
        f->setLP(0.0f, 5000.0f, 0.7f, fs);
    for (FiltBiquad* f : {&preHighPass_, &postHighPass_})
        f->setHP(0.0f, 40.0f, 0.7f, fs);
    // A 25 dB cut at 10 kHz.
    for (FiltBiquad* f : {&prePeak_, &postPeak_})
        f->setPK(-25.0f, 10000.0f, 3.0f, fs);
    line_.fill(0.0f);
    lfo_.reset();
    lfo_.setSampleRate(kInternalRate);
    lfo_.setType(LFO::triangle);
    write_ = 0;
    baseDelay_ = kInternalRate * 0.02f;
    // Far below any host rate, but a rate of 0 must not stall the stream.
    hostPerInternal_ = std::max(static_cast<double>(fs) / static_cast<double>(kInternalRate), 0.01);
    internalPerHost_ = 1.0 / hostPerInternal_;
    pre_.assign(static_cast<size_t>(maxBlockSize()), 0.0f);
    wet_.assign(static_cast<size_t>(maxBlockSize()), 0.0f);
    hostCount_ = 0;
    internalCount_ = 0;
    previousHost_ = 0.0f;
    std::fill_n(internalOut_.begin(), kHistory, 0.0f);
    // A piece of h host samples makes at most h / s + 1 internal ones.
    hostPiece_ = std::clamp(static_cast<int>(static_cast<double>(kInternalPiece - 2) * hostPerInternal_), 1,
                            static_cast<int>(pre_.size()));
    reapply({kRate, kDepthSwitch});
}

void FxSmallCloneChorus::BBD_process(const float* in, float* out, int count)
{
    float* sweep = sweep_.data();
    lfo_.getVector(sweep, count);
    // The High switch bends the triangle (still -1 and +1 at its ends).
    if (depthSwitch_ > 0.5f) {
        for (int i = 0; i < count; ++i)
            sweep[i] = 2.0f * (fastmath::exp2((sweep[i] + 1.0f) * 0.5f) - 1.0f) - 1.0f;
    }
    const float target = depthTarget_;
    float depth = depthSmoothed_;
    int write = write_;
    float* line = line_.data();
    for (int i = 0; i < count; ++i) {
        depth += (target - depth) * kDepthGlide;
        const float delay = std::clamp(depth * kInternalRate * sweep[i] + baseDelay_ - static_cast<float>(kUpsamplerLag),
                                       1.0f, static_cast<float>(kLineLength - 2));
        // The read lies between whole + 1 and whole samples behind the write
        // position, taken after the write.
        const int whole = static_cast<int>(delay);
        const float fraction = delay - static_cast<float>(whole);
        const int older = (write - whole - 1) & (kLineLength - 1);
        const int newer = (older + 1) & (kLineLength - 1);
        line[write] = in[i];
        write = (write + 1) & (kLineLength - 1);
        out[i] = fraction * line[older] + (1.0f - fraction) * line[newer];
    }
    depthSmoothed_ = depth;
    write_ = write;
}

void FxSmallCloneChorus::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        for (int done = 0; done < numSamples; done += hostPiece_)
            processBlock(in[0] + done, out[0] + done, std::min(hostPiece_, numSamples - done));
    });
}

void FxSmallCloneChorus::processBlock(const float* in, float* out, int n)
{
    float* pre = pre_.data();
    float* wet = wet_.data();
    filterInSeries(preLowPass_, preHighPass_, prePeak_, in, pre, n);

    // Down: every internal sample whose position lies before the block's
    // last host sample, each between the host sample before its position
    // and the one after.
    const double s = hostPerInternal_;
    const double first = static_cast<double>(hostCount_);
    const double last = static_cast<double>(hostCount_ + n - 1);
    int m = 0;
    for (;; ++m) {
        const double position = static_cast<double>(internalCount_ + m + 1) * s - kPositionOffset;
        if (!(position < last))
            break;
        // The host sample after the position: positions are never below
        // -1, so the truncation of position + 2 is the floor of it + 2.
        const double after = static_cast<double>(static_cast<int64_t>(position + 2.0) - 1);
        const int t = static_cast<int>(after - first);
        const float f = static_cast<float>(position - (after - 1.0));
        const float before = t == 0 ? previousHost_ : pre[t - 1];
        internalIn_[static_cast<size_t>(m)] = (1.0f - f) * before + f * pre[t];
    }
    previousHost_ = pre[n - 1];

    BBD_process(internalIn_.data(), internalOut_.data() + kHistory, m);

    // Up: the internal stream kUpsamplerLag samples behind its newest, so
    // both neighbours of every read exist whatever the block.
    const double perHost = internalPerHost_;
    const int64_t firstInternal = internalCount_ - kHistory; // at internalOut_[0]
    for (int t = 0; t < n; ++t) {
        const double u = (first + static_cast<double>(t) + 1.0) * perHost - kPositionOffset - kUpsamplerLag;
        // u is never below -3.00001: the truncation of u + 8 is its floor.
        const auto j = static_cast<int64_t>(u + 8.0) - 8;
        const float g = static_cast<float>(u - static_cast<double>(j));
        const size_t at = static_cast<size_t>(j - firstInternal);
        wet[t] = (1.0f - g) * internalOut_[at] + g * internalOut_[at + 1];
    }
    internalCount_ += m;
    hostCount_ += n;
    if (m > 0)
        std::copy_n(internalOut_.begin() + m, kHistory, internalOut_.begin());

    filterInSeries(postLowPass_, postHighPass_, postPeak_, wet, wet, n);
    float gain = wetGain_;
    const float target = wetGainTarget_;
    if (gain + (target - gain) * kWetGlide == gain) {
        // The glide has come to rest: every step of the block leaves the
        // gain as it is.
        for (int t = 0; t < n; ++t)
            out[t] = gain * wet[t] + in[t];
        return;
    }
    for (int t = 0; t < n; ++t) {
        gain += (target - gain) * kWetGlide;
        out[t] = gain * wet[t] + in[t];
    }
    wetGain_ = gain;
}
