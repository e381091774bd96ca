#include "Filter/FxHFNoiseTamerHS.h"

#include "Filter/HFNoiseTamerLaws.h"

#include <array>
#include <cmath>

namespace {

constexpr auto kParams = FxHFNoiseTamerHS::knobs({0.5f, 1.0f, 1.0f, 2.0f, 0.66f, 1.0f, 1.0f, 1.0f});

} // namespace

FxHFNoiseTamerHS::FxHFNoiseTamerHS()
    : HFNoiseTamer(kParams)
{
    applyDefaultsAndPrepare();
}

void FxHFNoiseTamerHS::applyOwn(int index, float v)
{
    switch (index) {
    case kGamma:
        gamma_ = hisstamer::gamma(v);
        break;
    case kShelfFreq:
        shelfHz_ = hisstamer::cornerHz(v, 10.0f);
        break;
    case kQ:
        // Above 4 (a slope above 1) the shelf's design can leave the real numbers.
        q_ = hisstamer::quality(v, 4.0f);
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
        return hisstamer::gammaText(v);
    case kShelfFreq:
        return hisstamer::cornerText(L"Shelf Freq", v, 10.0f);
    case kQ:
        return hisstamer::qualityText(v);
    default:
        return hisstamer::reductionText(L"Max Reduction", v);
    }
}

void FxHFNoiseTamerHS::restart(bool rateChanged)
{
    // After a rate change the shelf starts at the full reduction; after a
    // reset with none, and glides down.
    gain_ = rateChanged ? maxReduction_ : 0.0f;
    shelf_.setHS(gain_, shelfHz_, q_, rate());
    shelf_.clearHistory();
}

void FxHFNoiseTamerHS::designChunk(const float* envelope, hisstamer::ChunkDesigns& designs, int m)
{
    // The designs of a chunk's samples: the targets and the designs in
    // vector lanes, the glide and the powers sample by sample. A design
    // depends on the gain alone, so designing every sample gives the
    // coefficients that redesigning only when the gain moves would keep.
    constexpr int kChunk = HissLevelDetector::kChunk;
    const float fs = rate();
    std::array<float, kChunk> gains{}, A{};
    hisstamer::shelfTargets({envelope, gains.data(), detector_.threshold(), maxReduction_, gamma_, m});
    float gain = gain_;
    float lastDb = 0.0f, power = 1.0f;
    for (int i = 0; i < m; ++i) {
        const auto j = static_cast<size_t>(i);
        gain = gain + (gains[j] - gain) * smoothing_;
        // setHS's A; a settled gain keeps its power.
        if (i == 0 || gain != lastDb) {
            power = gain == 0.0f ? 1.0f : std::pow(10.0f, gain / 40.0f);
            lastDb = gain;
        }
        A[j] = power;
    }
    gain_ = gain;

    // setHS's angle, the same for every sample.
    const float w0 = (LibCommon::pi + LibCommon::pi) * clampBelowNyquist(shelfHz_, fs) / fs;
    float sinw = 0.0f, cosw = 0.0f;
    sincosf(w0, &sinw, &cosw);
    hisstamer::highShelfDesigns(
        {A.data(), {designs.row(0), designs.row(1), designs.row(2), designs.row(3), designs.row(4)}, sinw, cosw, q_, m});
    designs.keepPolesInside(m);
    designs.designHz = shelfHz_;
}
