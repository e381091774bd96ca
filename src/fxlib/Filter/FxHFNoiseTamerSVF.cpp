#include "Filter/FxHFNoiseTamerSVF.h"

#include "Filter/HFNoiseTamerLaws.h"

FxHFNoiseTamerSVF::FxHFNoiseTamerSVF()
{
    writeDefaults({0.64f, 1.0f, 1.0f, 2.0f, 0.08f, 0.155f, 3.0f});
}

void FxHFNoiseTamerSVF::applyOwn(int index, float v)
{
    switch (index) {
    case kGamma:
        gamma_ = hisstamer::gamma(v);
        break;
    case kBaseCutoff:
        base_ = hisstamer::cornerHz(v, 10.0f);
        open_ = hisstamer::kOpenHz / base_;
        break;
    case kQ:
        q_ = hisstamer::quality(v, 40.0f);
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
        return wstringWithFormat(L"Gamma: %.2f", 0.9f * v + 0.1f);
    case kBaseCutoff:
        return wstringWithFormat(L"Base Cutoff: %.1f kHz", 2.0f * std::pow(10.0f, v));
    default:
        return wstringWithFormat(L"Q: %.2f", 3.9f * v + 0.1f);
    }
}

void FxHFNoiseTamerSVF::design(float hz)
{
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
    designed_ = rateChanged;
}

float FxHFNoiseTamerSVF::sample(float x, float r)
{
    const float fc = hisstamer::glideCutoff(fc_, hisstamer::cutoffTarget(r, base_, open_, gamma_, cachedRate_),
                                            smoothing_, cachedRate_);
    // A settled corner keeps its coefficients.
    if (fc != fc_ || !designed_) {
        design(fc);
        designed_ = true;
    }
    fc_ = fc;
    const float hp = (x - (k_ + g_) * s1_ - s2_) * a_;
    const float bp = s1_ + g_ * hp;
    s1_ = bp + g_ * hp;
    const float lp = s2_ + g_ * bp;
    s2_ = lp + g_ * bp;
    return lp;
}
