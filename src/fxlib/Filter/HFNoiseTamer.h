#pragma once

#include "Common/FiltBiquad.h"
#include "Common/FxCommon.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Filter/HFNoiseTamerLanes.h"

#include <algorithm>
#include <array>
#include <cmath>

// The level detector the hiss tamers share: the RMS of the last N input
// samples (a running sum over a ring of squares) followed by an
// attack/release follower, read as the ratio of the followed level to the
// threshold. N is 64 below 88 kHz and 128 from there up.
class HissLevelDetector {
public:
    static constexpr int kLongestWindow = 128;

    void prepare(float rate)
    {
        window_ = rate < 88000.0f ? 64 : 128;
        clear();
    }
    void clear()
    {
        ring_.fill(0.0f);
        index_ = 0;
        sum_ = 0.0;
        envelope_ = 0.0f;
    }
    void setThreshold(float linear) { threshold_ = linear; }
    void setAttack(float c) { attack_ = c; }
    void setRelease(float c) { release_ = c; }

    // One input sample; returns the followed level over the threshold.
    float step(float x)
    {
        const float square = x * x;
        const double t = (sum_ - static_cast<double>(ring_[static_cast<size_t>(index_)])) + static_cast<double>(square);
        ring_[static_cast<size_t>(index_)] = square;
        index_ = index_ + 1 == window_ ? 0 : index_ + 1;
        if (t < 0.0) {
            // Rounding drift took the running sum below zero: sum again.
            double total = 0.0;
            for (int i = 0; i < window_; ++i)
                total += static_cast<double>(ring_[static_cast<size_t>(i)]);
            sum_ = total;
        } else {
            sum_ = t;
        }
        const float level = std::sqrt(std::max(static_cast<float>(sum_), 0.0f) / static_cast<float>(window_));
        envelope_ += (level - envelope_) * (level > envelope_ ? attack_ : release_);
        return envelope_ / threshold_;
    }

    // step() for m input samples (m <= kChunk), keeping the followed level
    // of each: step's value is that times 1 / threshold().
    static constexpr int kChunk = hisstamer::kChunk;
    void run(const float* x, float* envelope, int m)
    {
        double sum = sum_;
        int index = index_;
        float env = envelope_;
        const float window = static_cast<float>(window_);
        for (int i = 0; i < m; ++i) {
            const float square = x[i] * x[i];
            const double t = (sum - static_cast<double>(ring_[static_cast<size_t>(index)])) + static_cast<double>(square);
            ring_[static_cast<size_t>(index)] = square;
            index = index + 1 == window_ ? 0 : index + 1;
            if (t < 0.0) {
                double total = 0.0;
                for (int k = 0; k < window_; ++k)
                    total += static_cast<double>(ring_[static_cast<size_t>(k)]);
                sum = total;
            } else {
                sum = t;
            }
            const float level = std::sqrt(std::max(static_cast<float>(sum), 0.0f) / window);
            env += (level - env) * (level > env ? attack_ : release_);
            envelope[i] = env;
        }
        sum_ = sum;
        index_ = index;
        envelope_ = env;
    }

    int window() const { return window_; }
    float envelope() const { return envelope_; }
    float threshold() const { return threshold_; }

private:
    std::array<float, kLongestWindow> ring_{};
    int window_ = 64;
    int index_ = 0;
    double sum_ = 0.0;
    float envelope_ = 0.0f;
    float threshold_ = 1.0f;
    float attack_ = 1.0f;
    float release_ = 1.0f;
};

// What the four hiss tamers share: threshold, attack, release and the
// smoothing corner (the last parameter), the detector, the power fade around
// the per-sample loop. Variant supplies its own parameters (applyOwn,
// ownText), the per-sample filter (sample) and its start state (restart).
template <class Variant, int NumParams>
class HFNoiseTamer : public FxCommon {
public:
    static constexpr int kThreshold = 0; // 60 v - 60 dB
    static constexpr int kAttack = 1;    // follower step while rising
    static constexpr int kRelease = 2;   // follower step while falling or holding
    static constexpr int kSmoothing = NumParams - 1; // corner 10 * 20^v Hz

    int getNumParameters() override { return NumParams; }

    void setParameter(int index, float value) override
    {
        if (index < 0 || index >= NumParams)
            return;
        params_[static_cast<size_t>(index)] = value;
        switch (index) {
        case kThreshold:
            // Held within +-300 dB so that the ratio to it stays a number.
            detector_.setThreshold(std::pow(10.0f, boundedValue(thresholdDb(value), -300.0f, 300.0f, -60.0f) / 20.0f));
            break;
        case kAttack:
            // Step factors outside 0..1 would make the follower overshoot without bound.
            detector_.setAttack(boundedUnit(value));
            break;
        case kRelease:
            detector_.setRelease(boundedUnit(value));
            break;
        case kSmoothing: {
            const double hz = smoothingHz(boundedValue(value, -10.0f, 10.0f, 1.0f));
            smoothing_ = static_cast<float>(1.0 - std::exp(-2.0 * 3.141592653589793 * hz / static_cast<double>(rate())));
            break;
        }
        default:
            self().applyOwn(index, value);
            break;
        }
    }

    float getParameter(int index) override
    {
        return index >= 0 && index < NumParams ? params_[static_cast<size_t>(index)] : 0.0f;
    }

    std::wstring getParameterText(int index) override
    {
        if (index < 0 || index >= NumParams)
            return FxCommon::getParameterText(index);
        const float v = params_[static_cast<size_t>(index)];
        switch (index) {
        case kThreshold:
            return wstringWithFormat(L"Threshold: %.1f dB", thresholdDb(v));
        case kAttack:
            return wstringWithFormat(L"Attack: %.2f", v);
        case kRelease:
            return wstringWithFormat(L"Release: %.2f", v);
        case kSmoothing:
            return wstringWithFormat(L"Smoothing: %.1f Hz", smoothingHz(v));
        default:
            return self().ownText(index, v);
        }
    }

    void onSampleRateChanged() override
    {
        for (int i = 0; i < NumParams; ++i)
            setParameter(i, params_[static_cast<size_t>(i)]);
        detector_.prepare(rate());
        self().restart(true);
    }

    void reset() override
    {
        detector_.clear();
        self().restart(false);
    }

    void process(const ProcessParam& param) override
    {
        processWithFade(param, [&] {
            const float* in = param.inputs[0];
            float* out = param.outputs[0];
            Variant& v = self();
            if constexpr (requires(const float* x, const float* e, float* y) { v.processChunk(x, e, y, 1); }) {
                // The variants whose filter reads only the ratio take the
                // followed levels of a chunk at a time.
                std::array<float, HissLevelDetector::kChunk> envelope{};
                for (int done = 0; done < param.iNumSamples; done += HissLevelDetector::kChunk) {
                    const int m = std::min(HissLevelDetector::kChunk, param.iNumSamples - done);
                    detector_.run(in + done, envelope.data(), m);
                    v.processChunk(in + done, envelope.data(), out + done, m);
                }
            } else {
                for (int i = 0; i < param.iNumSamples; ++i) {
                    const float x = in[i];
                    const float r = detector_.step(x);
                    out[i] = v.sample(x, r);
                }
            }
        });
    }

    static float thresholdDb(float v) { return 60.0f * v - 60.0f; }
    static double smoothingHz(float v) { return 10.0 * std::pow(20.0, static_cast<double>(v)); }
    const HissLevelDetector& detector() const { return detector_; }
    float smoothingCoefficient() const { return smoothing_; }

protected:
    // The constructor of the variant writes its defaults and then calls this.
    void writeDefaults(const std::array<float, NumParams>& defaults)
    {
        for (int i = 0; i < NumParams; ++i)
            setParameter(i, defaults[static_cast<size_t>(i)]);
        onSampleRateChanged();
    }

    std::array<float, NumParams> params_{};
    HissLevelDetector detector_;
    float smoothing_ = 1.0f;

private:
    Variant& self() { return static_cast<Variant&>(*this); }
};

namespace hisstamer {

// A section's coefficients for each sample of a chunk: b0, b1, b2, a1, a2.
struct ChunkDesigns {
    std::array<std::array<float, kChunk>, 5> c;
    float* row(int k) { return c[static_cast<size_t>(k)].data(); }

    // keepPolesInside for every sample's design; the check that passes the
    // stable ones is the one it starts with.
    void keepPolesInside(int m)
    {
        for (int i = 0; i < m; ++i) {
            float& a1 = c[3][static_cast<size_t>(i)];
            float& a2 = c[4][static_cast<size_t>(i)];
            if (!(a2 < 1.0f) || !(1.0 + static_cast<double>(a2) > std::fabs(static_cast<double>(a1))))
                ::keepPolesInside(a1, a2);
        }
    }

    // The filter's tick over m samples, each with its own design; the filter
    // keeps the last design, as designing it sample by sample would leave it.
    void filter(FiltBiquad& f, float designHz, const float* x, float* y, int m) const
    {
        float s1 = f.s1, s2 = f.s2;
        for (int i = 0; i < m; ++i) {
            const auto k = static_cast<size_t>(i);
            const float in = x[i];
            const float out = c[0][k] * in + s1;
            s1 = c[1][k] * in + s2 - c[3][k] * out;
            s2 = c[2][k] * in - c[4][k] * out;
            y[i] = out;
        }
        f.s1 = s1;
        f.s2 = s2;
        const auto last = static_cast<size_t>(m - 1);
        f.setCoeffs(c[0][last], c[1][last], c[2][last], c[3][last], c[4][last]);
        f.frequency = designHz;
    }
};

} // namespace hisstamer

// The curve exponent, Q and corner laws the variants share, with the derived
// values held where the filters stay stable and the powers finite.
namespace hisstamer {

inline float gamma(float v)
{
    return boundedValue(0.9f * v + 0.1f, 0.01f, 20.0f, 1.0f);
}
inline float quality(float v, float highest)
{
    return boundedValue(3.9f * v + 0.1f, 0.1f, highest, 0.7f);
}
// 2000 * base^v Hz.
inline float cornerHz(float v, float base)
{
    return boundedValue(2000.0f * std::pow(base, v), 1.0f, 1.0e6f, 2000.0f);
}
// -60 v dB, a reduction only.
inline float reductionDb(float v)
{
    return boundedValue(-60.0f * v, -120.0f, 0.0f, -60.0f);
}

} // namespace hisstamer
