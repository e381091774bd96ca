#include "Filter/FxHFNoiseTamerLP.h"

#include "Filter/HFNoiseTamerLaws.h"

FxHFNoiseTamerLP::FxHFNoiseTamerLP()
{
    writeDefaults({0.64f, 1.0f, 1.0f, 2.0f, 0.08f, 0.155f, 1.0f});
}

void FxHFNoiseTamerLP::applyOwn(int index, float v)
{
    switch (index) {
    case kGamma:
        gamma_ = hisstamer::gamma(v);
        break;
    case kBaseCutoff:
        base_ = hisstamer::cornerHz(v, 24.0f);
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

std::wstring FxHFNoiseTamerLP::ownText(int index, float v)
{
    switch (index) {
    case kGamma:
        return wstringWithFormat(L"Gamma: %.2f", 0.9f * v + 0.1f);
    case kBaseCutoff:
        return wstringWithFormat(L"Base Cutoff: %.1f kHz", 2.0f * std::pow(24.0f, v));
    default:
        return wstringWithFormat(L"Q: %.2f", 3.9f * v + 0.1f);
    }
}

void FxHFNoiseTamerLP::restart(bool rateChanged)
{
    filter_.setLP(0.0f, base_, q_, rate());
    designed_ = true;
    filter_.clearHistory();
    fc_ = base_;
}

float FxHFNoiseTamerLP::sample(float x, float r)
{
    const float fs = rate();
    const float fc = hisstamer::glideCutoff(fc_, hisstamer::cutoffTarget(r, base_, open_, gamma_, fs), smoothing_, fs);
    // A settled corner keeps its design.
    if (fc != fc_ || !designed_) {
        filter_.setLP(0.0f, fc, q_, fs);
        designed_ = true;
    }
    fc_ = fc;
    return filter_.tick(x);
}
