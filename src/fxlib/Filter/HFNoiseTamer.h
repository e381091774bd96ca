#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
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

    // step()'s arithmetic with the running values in locals, for a loop that
    // runs the detector beside other work; keep() stores them back.
    struct Stepper {
        float* ring;
        double sum;
        int index, window;
        float envelope, attack, release;

        float step(float x)
        {
            const float square = x * x;
            const double t = (sum - static_cast<double>(ring[index])) + static_cast<double>(square);
            ring[index] = square;
            index = index + 1 == window ? 0 : index + 1;
            if (t < 0.0) {
                double total = 0.0;
                for (int k = 0; k < window; ++k)
                    total += static_cast<double>(ring[k]);
                sum = total;
            } else {
                sum = t;
            }
            const float level = std::sqrt(std::max(static_cast<float>(sum), 0.0f) / static_cast<float>(window));
            envelope += (level - envelope) * (level > envelope ? attack : release);
            return envelope;
        }
    };
    Stepper stepper() { return {ring_.data(), sum_, index_, window_, envelope_, attack_, release_}; }
    void keep(const Stepper& s)
    {
        sum_ = s.sum;
        index_ = s.index;
        envelope_ = s.envelope;
    }

    static constexpr int kChunk = hisstamer::kChunk;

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

    // The section's tick over m samples, each with its own design (the
    // section keeps the last, as designing it sample by sample would leave
    // it), and beside it the detector over the next chunk's first `next`
    // samples (next <= m).
    template <class Detector>
    void filterBeside(FiltBiquad& f, const float* x, float* y, int m, Detector& detector, const float* xNext,
                      float* envelopeNext, int next) const
    {
        float s1 = f.s1, s2 = f.s2;
        for (int i = 0; i < m; ++i) {
            const auto k = static_cast<size_t>(i);
            const float in = x[i];
            const float out = c[0][k] * in + s1;
            s1 = c[1][k] * in + s2 - c[3][k] * out;
            s2 = c[2][k] * in - c[4][k] * out;
            y[i] = out;
            if (i < next)
                envelopeNext[i] = detector.step(xNext[i]);
        }
        f.s1 = s1;
        f.s2 = s2;
        const auto last = static_cast<size_t>(m - 1);
        f.setCoeffs(c[0][last], c[1][last], c[2][last], c[3][last], c[4][last]);
        f.frequency = designHz;
    }
    float designHz = 0.0f; // the frequency the section's last design names
};

} // namespace hisstamer

// What the four hiss tamers share: threshold, attack, release and the
// smoothing corner (the last parameter), the detector, the power fade around
// the per-sample loop. Variant supplies its own parameters (applyOwn,
// ownText), the per-sample filter (sample) and its start state (restart).
template <class Variant, int NumParams>
class HFNoiseTamer : public FxFrame {
public:
    static constexpr int kThreshold = 0; // 60 v - 60 dB
    static constexpr int kAttack = 1;    // follower step while rising
    static constexpr int kRelease = 2;   // follower step while falling or holding
    static constexpr int kSmoothing = NumParams - 1; // corner 10 * 20^v Hz

    // A variant's table: knobs with its defaults (stored as given, some
    // beyond 1), their texts its own.
    static constexpr std::array<FxParam, NumParams> knobs(const std::array<float, NumParams>& defaults)
    {
        std::array<FxParam, NumParams> params{};
        for (size_t i = 0; i < params.size(); ++i)
            params[i] = {.name = "Knob", .defaultValue = defaults[i]};
        return params;
    }

    void applyParameter(int index, float value) final
    {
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


    std::wstring getParameterText(int index) override
    {
        if (!validIndex(index))
            return FxFrame::getParameterText(index);
        const float v = value(index);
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
        reapplyAll();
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
            constexpr bool designs = requires(const float* e, hisstamer::ChunkDesigns& d) { v.designChunk(e, d, 1); };
            constexpr bool chunks = requires(const float* x, const float* e, float* y, HissLevelDetector::Stepper& d) {
                v.processChunk(x, e, y, 1, d, x, y, 0);
            };
            if constexpr (designs || chunks) {
                // The variants that read only the followed level take it for
                // a chunk at a time, and run the detector on the next chunk
                // beside their own recursion on this one, so that the two
                // overlap. A variant on one section designs it for the
                // chunk, and the section runs here.
                const int n = param.iNumSamples;
                std::array<float, HissLevelDetector::kChunk> envelope{};
                int m = std::min(HissLevelDetector::kChunk, n);
                HissLevelDetector::Stepper detector = detector_.stepper();
                for (int i = 0; i < m; ++i)
                    envelope[static_cast<size_t>(i)] = detector.step(in[i]);
                for (int done = 0; m > 0;) {
                    // Every chunk but the last is whole, so the next is never longer.
                    const int next = std::min(HissLevelDetector::kChunk, n - done - m);
                    if constexpr (designs) {
                        hisstamer::ChunkDesigns d;
                        v.designChunk(envelope.data(), d, m);
                        d.filterBeside(v.section(), in + done, out + done, m, detector, in + done + m,
                                       envelope.data(), next);
                    } else {
                        v.processChunk(in + done, envelope.data(), out + done, m, detector, in + done + m,
                                       envelope.data(), next);
                    }
                    done += m;
                    m = next;
                }
                detector_.keep(detector);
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
    explicit HFNoiseTamer(const std::array<FxParam, NumParams>& params)
        : FxFrame(params, Storage::AsGiven)
    {
    }

    // The constructor of the variant calls this once its own state is set.
    void applyDefaultsAndPrepare()
    {
        applyDefaults();
        onSampleRateChanged();
    }

    HissLevelDetector detector_;
    float smoothing_ = 1.0f;

private:
    Variant& self() { return static_cast<Variant&>(*this); }
};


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

// The texts of those knobs, of the stored value as it is (unheld).
inline std::wstring gammaText(float v)
{
    return wstringWithFormat(L"Gamma: %.2f", 0.9f * v + 0.1f);
}
inline std::wstring qualityText(float v)
{
    return wstringWithFormat(L"Q: %.2f", 3.9f * v + 0.1f);
}
inline std::wstring cornerText(const wchar_t* name, float v, float base)
{
    return name + wstringWithFormat(L": %.1f kHz", 2.0f * std::pow(base, v));
}
inline std::wstring reductionText(const wchar_t* name, float v)
{
    return name + wstringWithFormat(L": %.1f dB", -60.0f * v);
}

} // namespace hisstamer
