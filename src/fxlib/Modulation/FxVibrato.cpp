#include "Modulation/FxVibrato.h"

#include "Common/FastMath.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr FxParam kParams[] = {
    {.name = "Rate", .defaultValue = 0.2f},
    {.name = "Depth", .defaultValue = 0.45f},
};

} // namespace

FxVibrato::FxVibrato()
    : MonoFrame(kParams, Storage::AsGiven)
{
    baseDelay_ = rate() * 0.0021f;
    applyDefaults();
}

void FxVibrato::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    if (index == kRate)
        rateTarget_ = 9.92f * x + 0.08f;
    else
        depthTarget_ = rate() * depthScaleSeconds_ * x;
}

void FxVibrato::reset()
{
    line_.fill(0.0f);
}

void FxVibrato::onSampleRateChanged()
{
    line_.fill(0.0f);
    writeIndex_ = 0;
    baseDelay_ = rate() * 0.0021f;
    reapply({kRate, kDepth});
}

void FxVibrato::processBlock(const float* in, float* out, int n)
{
    const float fs = rate();
    // Past 2.4 MHz the swing would outgrow the line; the read stays inside.
    constexpr float kLongest = static_cast<float>(kLineLength - 2);
    // In chunks: the glides and the LFO's phase, then its cosines in one
    // loop the compiler vectorises, then the line.
    constexpr int kChunk = 128;
    std::array<float, kChunk> depth, cosine;
    for (int done = 0; done < n; done += kChunk) {
        const int count = std::min(kChunk, n - done);
        float r = rateSmoothed_, d = depthSmoothed_;
        int k = lfoCounter_;
        for (int t = 0; t < count; ++t) {
            r += (rateTarget_ - r) * 0.01f;
            d += (depthTarget_ - d) * 0.0005f;
            depth[static_cast<size_t>(t)] = d;
            cosine[static_cast<size_t>(t)] = r * static_cast<float>(k) / fs + 0.25f; // the phase in periods
            k = static_cast<float>(k + 1) * r >= fs ? 0 : k + 1;
        }
        rateSmoothed_ = r;
        depthSmoothed_ = d;
        lfoCounter_ = k;
        for (int t = 0; t < count; ++t)
            cosine[static_cast<size_t>(t)] = fastmath::sinTurns(cosine[static_cast<size_t>(t)]);

        const float* x = in + done;
        float* y = out + done;
        for (int t = 0; t < count; ++t) {
            const float delay =
                std::min(baseDelay_ + depth[static_cast<size_t>(t)] * cosine[static_cast<size_t>(t)], kLongest);
            // The fraction is taken before wrapping: near the end of the ring
            // a float has too few digits left for it.
            const float position = static_cast<float>(writeIndex_) - delay;
            const float whole = std::floor(position);
            const float fraction = position - whole;
            int i0 = static_cast<int>(whole);
            if (i0 < 0)
                i0 += kLineLength;
            const int i1 = i0 == kLineLength - 1 ? 0 : i0 + 1;

            line_[static_cast<size_t>(writeIndex_)] = x[t];
            writeIndex_ = writeIndex_ == kLineLength - 1 ? 0 : writeIndex_ + 1;
            y[t] = (1.0f - fraction) * line_[static_cast<size_t>(i0)] + fraction * line_[static_cast<size_t>(i1)];
        }
    }
}
