/*
 * Splits each sample into two bands, scales the high one by a smoothed gain taken from the
 * detector's level, and sums them. applyOwn sets the crossover, expansion exponent and gain floor
 * that sample reads, while restart clears the filter histories and the gain.
 */
#include "Filter/FxHFNoiseTamerSplit.h"

#include "Filter/HFNoiseTamerLaws.h"

namespace {

constexpr auto kParams = FxHFNoiseTamerSplit::knobs({0.53f, 1.0f, 1.0f, 0.45f, 0.78f, 1.0f, 1.0f});

} // namespace

FxHFNoiseTamerSplit::FxHFNoiseTamerSplit()
    : HFNoiseTamer(kParams)
{
    applyDefaultsAndPrepare();
}

void FxHFNoiseTamerSplit::applyOwn(int index, float v)
{
    switch (index) {
    case kCrossover:
        crossoverHz_ = hisstamer::cornerHz(v, 10.0f);
        // Two Butterworth sections per band: a fourth-order Linkwitz-Riley pair.
        sections_[0].setLP(0.0f, crossoverHz_, 0.707f, rate());
        sections_[1].setLP(0.0f, crossoverHz_, 0.707f, rate());
        sections_[2].setHP(0.0f, crossoverHz_, 0.707f, rate());
        sections_[3].setHP(0.0f, crossoverHz_, 0.707f, rate());
        break;
    case kRatio:
        ratio_ = boundedValue(9.0f * v + 1.0f, 0.1f, 100.0f, 1.0f);
        break;
    case kMaxAttenuation:
        // Decibels to linear gain: -60 dB gives 0.001.
        floor_ = std::pow(10.0f, hisstamer::reductionDb(v) / 20.0f);
        break;
    default:
        break;
    }
}

std::wstring FxHFNoiseTamerSplit::ownText(int index, float v)
{
    switch (index) {
    case kCrossover:
        return hisstamer::cornerText(L"Crossover", v, 10.0f);
    case kRatio:
        return wstringWithFormat(L"Ratio: 1:%.1f", 9.0f * v + 1.0f);
    default:
        return hisstamer::reductionText(L"Max Attenuation", v);
    }
}

void FxHFNoiseTamerSplit::restart(bool)
{
    for (auto& s : sections_)
        s.clearHistory();
    // Starts with the high band fully open; the glide in sample then closes it if the input is
    // quiet.
    gain_ = 1.0f;
}

float FxHFNoiseTamerSplit::sample(float x, float r)
{
    const float low = sections_[1].tick(sections_[0].tick(x));
    const float high = sections_[3].tick(sections_[2].tick(x));
    // Below the threshold the power law is squeezed into floor_..1: with a floor of 0.001, a power
    // of 0.5 gives 0.5005.
    const float target = detector_.envelope() >= detector_.threshold()
                             ? 1.0f
                             : (1.0f - floor_) * hisstamer::ratioPower(r, ratio_) + floor_;
    // Gliding the gain rather than the target law keeps the jump at the threshold out of the
    // output.
    gain_ += (target - gain_) * smoothing_;
    return low + gain_ * high;
}
