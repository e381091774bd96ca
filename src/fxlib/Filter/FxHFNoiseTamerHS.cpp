#include "Filter/FxHFNoiseTamerHS.h"

#include "Filter/HFNoiseTamerLaws.h"

FxHFNoiseTamerHS::FxHFNoiseTamerHS()
{
    writeDefaults({0.5f, 1.0f, 1.0f, 2.0f, 0.66f, 1.0f, 1.0f, 1.0f});
}

void FxHFNoiseTamerHS::applyOwn(int index, float v)
{
    switch (index) {
    case kGamma:
        gamma_ = hisstamer::gamma(v);
        break;
    case kShelfFreq:
        shelfHz_ = hisstamer::cornerHz(v, 10.0f);
        designed_ = false;
        break;
    case kQ:
        // Above 4 (a slope above 1) the shelf's design can leave the real numbers.
        q_ = hisstamer::quality(v, 4.0f);
        designed_ = false;
        break;
    case kMaxReduction:
        maxReduction_ = hisstamer::reductionDb(v);
        break;
    default:
        break;
    }
}

std::wstring FxHFNoiseTamerHS::ownText(int index, float v)
{
    switch (index) {
    case kGamma:
        return wstringWithFormat(L"Gamma: %.2f", 0.9f * v + 0.1f);
    case kShelfFreq:
        return wstringWithFormat(L"Shelf Freq: %.1f kHz", 2.0f * std::pow(10.0f, v));
    case kQ:
        return wstringWithFormat(L"Q: %.2f", 3.9f * v + 0.1f);
    default:
        return wstringWithFormat(L"Max Reduction: %.1f dB", -60.0f * v);
    }
}

void FxHFNoiseTamerHS::restart(bool rateChanged)
{
    // After a rate change the shelf starts at the full reduction; after a
    // reset with none, and glides down.
    gain_ = rateChanged ? maxReduction_ : 0.0f;
    shelf_.setHS(gain_, shelfHz_, q_, rate());
    designed_ = true;
    shelf_.clearHistory();
}

float FxHFNoiseTamerHS::sample(float x, float r)
{
    const float target = r > 1.0f ? 0.0f : maxReduction_ * (1.0f - hisstamer::ratioPower(r, gamma_));
    const float gain = gain_ + (target - gain_) * smoothing_;
    // A settled gain keeps its design.
    if (gain != gain_ || !designed_) {
        shelf_.setHS(gain, shelfHz_, q_, rate());
        designed_ = true;
    }
    gain_ = gain;
    return shelf_.tick(x);
}
