/*
 * Splits a mono signal into three bands, compresses each one and sums them under one output level.
 * applyParameter turns knob positions into crossover filters, band settings or the output gain,
 * and the text functions format a position for display. process cuts the host's block into pieces
 * that fit the scratch buffers and hands each to block, which filters, compresses and mixes. A new
 * sample rate has to pass through onSampleRateChanged, because the filter and envelope
 * coefficients depend on it.
 */
#include "Compressor/FxThreeBandComp.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Compressor/StudioFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The band and the role within it of a band index, or -1 for the
// crossovers and the output.
int bandOf(int index)
{
    // Parameters come in groups of six: five band knobs, then a crossover or the output. Index 8
    // gives 8 / 6 = 1, the mid band, and 8 - 6 = 2, its attack. Indices 5, 11 and 17 are caught
    // first, or they would pass for band knobs.
    return index == fxThreeBandComp::kCrossLow || index == fxThreeBandComp::kCrossHigh ||
                   index == fxThreeBandComp::kOutput
               ? -1
               : index / 6;
}

// The texts read the value as given.
std::wstring crossLowText(float x)
{
    return wstringWithFormat(L"%1.0fHz", 60.0f + 1140.0f * x);
}

std::wstring crossHighText(float x)
{
    return wstringWithFormat(L"%1.0fHz", 1200.0f + 4800.0f * x);
}

std::wstring outputText(float x)
{
    return wstringWithFormat(L"%1.1fdB", 20.0f * x - 10.0f);
}

std::wstring thresholdText(float x)
{
    // Turned over to match the 1 - v in applyParameter: 0.6 reads 0.4 * 26 - 20 = -9.6 dB, so
    // turning the knob up lowers the threshold.
    return wstringWithFormat(L"%1.1fdB", (1.0f - x) * 26.0f - 20.0f);
}

std::wstring ratioText(float x)
{
    return compressor::ratioText(1.5f + 18.5f * x);
}

std::wstring attackText(float x)
{
    const float ms = 0.5f + 99.5f * x;
    // Only times under 1 ms get a decimal: x = 0 reads 0.5ms, while x = 0.3 gives 30.35 and reads
    // 30ms.
    return wstringWithFormat(ms < 1.0f ? L"%1.1fms" : L"%1.0fms", ms);
}

std::wstring releaseText(float x)
{
    return wstringWithFormat(L"%1.0fms", 20.0f + 1980.0f * x);
}

std::wstring makeUpText(float x)
{
    return wstringWithFormat(L"%1.1fdB", 24.0f * x - 12.0f);
}

// The value stored as given: each band's laws take any value.
constexpr FxParam kParams[] = {
    {.name = "LowThreshold", .defaultValue = 0.6f, .text = thresholdText},
    {.name = "LowRatio", .defaultValue = 0.8f, .text = ratioText},
    {.name = "LowAttack", .defaultValue = 0.3f, .text = attackText},
    {.name = "LowRelease", .defaultValue = 0.5f, .text = releaseText},
    {.name = "LowMakeUp", .defaultValue = 0.4f, .text = makeUpText},
    {.name = "CrossLow", .defaultValue = 0.1f, .text = crossLowText},
    {.name = "MidThreshold", .defaultValue = 0.8f, .text = thresholdText},
    {.name = "MidRatio", .defaultValue = 0.2f, .text = ratioText},
    {.name = "MidAttack", .defaultValue = 0.1f, .text = attackText},
    {.name = "MidRelease", .defaultValue = 0.4f, .text = releaseText},
    {.name = "MidMakeUp", .defaultValue = 0.6f, .text = makeUpText},
    {.name = "CrossHigh", .defaultValue = 0.3f, .text = crossHighText},
    {.name = "HighThreshold", .defaultValue = 1.0f, .text = thresholdText},
    {.name = "HighRatio", .defaultValue = 0.5f, .text = ratioText},
    {.name = "HighAttack", .defaultValue = 0.0f, .text = attackText},
    {.name = "HighRelease", .defaultValue = 0.5f, .text = releaseText},
    {.name = "HighMakeUp", .defaultValue = 0.4f, .text = makeUpText},
    {.name = "Output", .defaultValue = 0.5f, .text = outputText},
};

} // namespace

fxThreeBandComp::fxThreeBandComp() : FxFrame(kParams, Storage::AsGiven)
{
    reapplyAll();
    smoothedOutput_ = 0.0f;
    for (auto& band : bands_)
        band.setKnee(0.5f);
    onSampleRateChanged();
}

void fxThreeBandComp::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    const int b = bandOf(index);
    if (b < 0) {
        if (index == kCrossLow)
            crossLow_.setLP(0.0f, 60.0f + 1140.0f * v, 0.7f, rate());
        else if (index == kCrossHigh)
            crossHigh_.setLP(0.0f, 1200.0f + 4800.0f * v, 0.7f, rate());
        else
            output_ = std::pow(10.0f, (20.0f * v - 10.0f) / 20.0f);
        return;
    }
    LIVE::compressor& band = bands_[static_cast<size_t>(b)];
    switch (index - 6 * b) {
    case kThreshold: band.setThreshold(1.0f - v); break;
    case kRatio: band.setRatio(v); break;
    case kAttack: band.setAttack(v); break;
    case kRelease: band.setRelease(v); break;
    default: band.setGain(v); break;
    }
}

std::wstring fxThreeBandComp::getParameterText(int index)
{
    return validIndex(index) ? FxFrame::getParameterText(index) : L"";
}

void fxThreeBandComp::onSampleRateChanged()
{
    for (auto& band : bands_) {
        // Has to precede the next setAttack and setRelease, which work out their coefficients from
        // the rate held at that moment.
        band.setSampleRate(rate());
        band.prepare(maxBlockSize());
    }
    reapplyAll();
    // At least one sample, so that each pass of the loop in process moves on.
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    low_.resize(size);
    mid_.resize(size);
    high_.resize(size);
}

void fxThreeBandComp::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        const int capacity = static_cast<int>(low_.size());
        for (int done = 0; done < numSamples;) {
            const int m = std::min(numSamples - done, capacity);
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

void fxThreeBandComp::block(const float* x, float* y, int n)
{
    float* low = low_.data();
    float* mid = mid_.data();
    float* high = high_.data();
    crossLow_.vDSP_process(x, low, static_cast<unsigned>(n));
    crossHigh_.vDSP_process(x, mid, static_cast<unsigned>(n));
    for (int k = 0; k < n; ++k) {
        // high is taken while mid still holds the upper low-pass. With x = 1, low = 0.3 and mid =
        // 0.8, the bands become 0.3, 0.5 and 0.2, which add up to 1.
        high[k] = x[k] - mid[k];
        mid[k] = mid[k] - low[k];
    }
    bands_[0].process(low, low, n);
    bands_[1].process(mid, mid, n);
    bands_[2].process(high, high, n);
    float so = smoothedOutput_;
    const float target = output_;
    for (int k = 0; k < n; ++k) {
        // Closes a hundredth of the gap per sample, about 63% after 100 samples, so a knob move
        // doesn't step the level.
        so = so + 0.01f * (target - so);
        y[k] = (low[k] + mid[k] + high[k]) * so;
    }
    smoothedOutput_ = so;
}

int fxThreeBandComp::realtimeDataSize(int dataId)
{
    return dataId >= 0 && dataId < 3 ? 4 : 0;
}

bool fxThreeBandComp::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (buffer == nullptr || dataId < 0 || dataId >= 3 || bufferSize < 4)
        return false;
    const float db = bands_[static_cast<size_t>(dataId)].getCurrentReducedGain();
    // Before any audio db is minus infinity, which fails both tests and reads as -20.
    const float reduced = db > 0.0f ? 0.0f : (db > -20.0f ? db : -20.0f);
    std::memcpy(buffer, &reduced, sizeof reduced);
    return true;
}
