/*
 * Runs audio through a two-integrator low-pass whose corner follows the level envelope. Knob
 * values become Q, base corner and curve in applyOwn, restart puts the filter at its resting
 * corner, and processChunk turns envelopes into corner targets, glides towards them and redesigns
 * when needed. The coefficients belong to fc_ only while designed_ is true.
 */
#include "Filter/FxHFNoiseTamerSVF.h"

#include "Filter/HFNoiseTamerLaws.h"

#include <array>

namespace {

constexpr auto kParams = FxHFNoiseTamerSVF::knobs({0.64f, 1.0f, 1.0f, 2.0f, 0.08f, 0.155f, 3.0f});

} // namespace

FxHFNoiseTamerSVF::FxHFNoiseTamerSVF()
    : HFNoiseTamer(kParams)
{
    applyDefaultsAndPrepare();
}

void FxHFNoiseTamerSVF::applyOwn(int index, float v)
{
    switch (index) {
    case kGamma:
        gamma_ = hisstamer::gamma(v);
        break;
    case kBaseCutoff:
        base_ = hisstamer::cornerHz(v, 10.0f);
        // Held as a ratio to base_, so the two must change together.
        open_ = hisstamer::kOpenHz / base_;
        break;
    case kQ:
        q_ = hisstamer::quality(v, 40.0f);
        // k_ and a_ depend on Q, so the next sample must redesign even if the corner stands still.
        designed_ = false;
        break;
    default:
        break;
    }
}

std::wstring FxHFNoiseTamerSVF::ownText(int index, float v)
{
    switch (index) {
    case kGamma:
        return hisstamer::gammaText(v);
    case kBaseCutoff:
        return hisstamer::cornerText(L"Base Cutoff", v, 10.0f);
    default:
        return hisstamer::qualityText(v);
    }
}

void FxHFNoiseTamerSVF::design(float hz)
{
    // Tangent prewarping: 2000 Hz at 44100 Hz gives g of about 0.1435. The corner must stay below
    // half the rate, where the tangent diverges.
    g_ = std::tan(static_cast<float>(3.141592653589793 * static_cast<double>(hz) / static_cast<double>(cachedRate_)));
    k_ = 1.0f / q_;
    a_ = 1.0f / (g_ * g_ + g_ * k_ + 1.0f);
}

void FxHFNoiseTamerSVF::restart(bool rateChanged)
{
    if (rateChanged) {
        cachedRate_ = rate();
        design(base_);
    }
    s1_ = s2_ = 0.0f;
    fc_ = base_;
    // Without a rate change the coefficients may still belong to the corner fc_ just left, so the
    // first sample designs afresh.
    designed_ = rateChanged;
}

void FxHFNoiseTamerSVF::processChunk(const float* x, const float* envelope, float* y, int m,
                                      HissLevelDetector::Stepper& detector, const float* xNext, float* envelopeNext,
                                      int next)
{
    // The chunk's targets in vector lanes first; then, sample by sample, the
    // glide, the design and the filter, with the detector on the next chunk
    // beside them (next <= m).
    constexpr int kChunk = HissLevelDetector::kChunk;
    const float fs = cachedRate_;
    std::array<float, kChunk> target{};
    hisstamer::cornerTargets({envelope, target.data(), detector_.threshold(), base_, open_, gamma_, fs, m});
    float c = fc_;
    float s1 = s1_, s2 = s2_;
    for (int i = 0; i < m; ++i) {
        c = hisstamer::glideCutoff(c, target[static_cast<size_t>(i)], smoothing_, fs);
        // A settled corner keeps its coefficients.
        if (c != fc_ || !designed_) {
            design(c);
            designed_ = true;
        }
        fc_ = c;
        const float g = g_, a = a_, k = k_;
        // The feedback loop is solved in closed form, a being 1 / (1 + g k + g * g), so hp needs
        // no delayed output.
        const float hp = (x[i] - (k + g) * s1 - s2) * a;
        const float bp = s1 + g * hp;
        s1 = bp + g * hp;
        const float lp = s2 + g * bp;
        s2 = lp + g * bp;
        y[i] = lp;
        if (i < next)
            envelopeNext[i] = detector.step(xNext[i]);
    }
    s1_ = s1;
    s2_ = s2;
}
