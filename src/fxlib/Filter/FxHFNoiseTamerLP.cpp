#include "Filter/FxHFNoiseTamerLP.h"

#include "Filter/HFNoiseTamerLaws.h"

#include <array>
#include <cmath>

namespace {

constexpr auto kParams = FxHFNoiseTamerLP::knobs({0.64f, 1.0f, 1.0f, 2.0f, 0.08f, 0.155f, 1.0f});

} // namespace

FxHFNoiseTamerLP::FxHFNoiseTamerLP()
    : HFNoiseTamer(kParams)
{
    applyDefaultsAndPrepare();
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
        break;
    default:
        break;
    }
}

std::wstring FxHFNoiseTamerLP::ownText(int index, float v)
{
    switch (index) {
    case kGamma:
        return hisstamer::gammaText(v);
    case kBaseCutoff:
        return hisstamer::cornerText(L"Base Cutoff", v, 24.0f);
    default:
        return hisstamer::qualityText(v);
    }
}

void FxHFNoiseTamerLP::restart(bool rateChanged)
{
    filter_.setLP(0.0f, base_, q_, rate());
    filter_.clearHistory();
    fc_ = base_;
}

void FxHFNoiseTamerLP::designChunk(const float* envelope, hisstamer::ChunkDesigns& designs, int m)
{
    // The designs of a chunk's samples: the targets and the designs in
    // vector lanes, the glide and the sines sample by sample. A design
    // depends on the corner alone, so designing every sample gives the
    // coefficients that redesigning only when the corner moves would keep.
    constexpr int kChunk = HissLevelDetector::kChunk;
    const float fs = rate();
    std::array<float, kChunk> fc{}, sinw{}, cosw{};
    hisstamer::cornerTargets({envelope, fc.data(), detector_.threshold(), base_, open_, gamma_, fs, m});
    float c = fc_;
    float lastHz = 0.0f, s = 0.0f, k = 1.0f;
    for (int i = 0; i < m; ++i) {
        const auto j = static_cast<size_t>(i);
        c = hisstamer::glideCutoff(c, fc[j], smoothing_, fs);
        // setLP's angle; a settled corner keeps its sine and cosine.
        if (i == 0 || c != lastHz) {
            const float w0 = (LibCommon::pi + LibCommon::pi) * clampBelowNyquist(c, fs) / fs;
            sincosf(w0, &s, &k);
            lastHz = c;
        }
        sinw[j] = s;
        cosw[j] = k;
    }
    fc_ = c;

    hisstamer::lowPassDesigns({sinw.data(), cosw.data(),
                               {designs.row(0), designs.row(1), designs.row(2), designs.row(3), designs.row(4)},
                               q_, m});
    designs.keepPolesInside(m);
    designs.designHz = c;
}
