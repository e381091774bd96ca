/*
 * Sends each block through one input factor, the brilliance shelf, the gain, the curve between two
 * DC blockers, the low cut and EQ, the compressor and the level, then measures the peak of the
 * result. applyParameter turns knob values into the filter designs and targets that processBlock
 * reads. onSampleRateChanged sends the parameters through it again, because the filters are
 * designed for the current rate. The meter reading crosses to the host's thread through an atomic.
 */
#include "Distortion/FxAcousticPreamp.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kLowCutValues[] = {0.0f, 0.5f, 1.0f};

// From 0.5 on (NaN reads as the first label).
std::wstring padText(float value)
{
    return value >= 0.5f ? L"-20dB" : L"OFF";
}

std::wstring phaseText(float value)
{
    return value >= 0.5f ? L"Inverse" : L"Normal";
}

// NaN fails both comparisons and reads as "Low-cut"; the switch values 0, 0.5 and 1 land one in
// each band.
std::wstring lowCutText(float value)
{
    return value > 0.66f ? L"Flat" : (value > 0.33f ? L"Low-mid-cut" : L"Low-cut");
}

constexpr std::array<FxParam, FxAcousticPreamp::kNumParams> kParams = {{
    {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Mid", .defaultValue = 0.5f},
    {.name = "Treble", .defaultValue = 0.5f},
    {.name = "Pad", .text = padText, .choices = kSwitchValues},
    {.name = "Phase", .text = phaseText, .choices = kSwitchValues},
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Gain", .defaultValue = 0.6f},
    {.name = "Compressor", .defaultValue = 0.0f},
    {.name = "Brilliance", .defaultValue = 0.0f},
    {.name = "LowCut", .defaultValue = 0.0f, .text = lowCutText, .choices = kLowCutValues},
    {.name = "Unused", .defaultValue = 0.0f},
}};

} // namespace

FxAcousticPreamp::FxAcousticPreamp()
    : DriveFx(kParams)
{
    // The 6G6GB valve's curve, +3 dB into it, biased at 0.2.
    curve_.setRationalBias(1.4125376f, 1.0f, 0.2f, -0.60028f, 1.0f, 0.49206388f, -2.206259f, 1.0f, -0.6478665f,
                           1.3620616f);
    gain_.setType(3);
    applyDefaults();
    onSampleRateChanged();
}

void FxAcousticPreamp::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kBass:
        // The knob spans -12 to +12 dB and is flat at 0.5; 0.75 gives +6 dB.
        filters_[2].setLS(24.0f * v - 12.0f, 100.0f, 4.0f, fs);
        break;
    case kMid:
        filters_[3].setPK(24.0f * v - 12.0f, 400.0f, 0.7f, fs);
        break;
    case kTreble:
        filters_[4].setHS(24.0f * v - 12.0f, 2000.0f, 4.0f, fs);
        break;
    case kPad:
        pad_ = v >= 0.5f ? 0.1f : 1.0f;
        break;
    case kPhase:
        phase_ = v >= 0.5f ? -1.0f : 1.0f;
        break;
    case kLevel:
        levelTarget_ = dbToGain(24.0f * v - 12.0f);
        break;
    case kGain:
        gain_.setKnob(v);
        break;
    case kCompressor:
        // At 0 the threshold is 6 dB and the ratio 1, so no level is reduced; at 1 they are -25 dB
        // and 5.
        thresholdDb_ = 6.0f - 31.0f * v;
        ratio_ = 4.0f * v + 1.0f;
        break;
    case kBrilliance:
        filters_[0].setHS(6.0f * v, 1500.0f, 2.0f, fs);
        break;
    case kLowCut:
        // The text reads "Low-cut" up to 0.33 inclusive while the filter
        // takes the narrow 200 Hz setting from 0.33 on.
        if (v > 0.66f)
            filters_[1].setHP(0.0f, 22.0f, 0.7f, fs);
        else if (v < 0.33f)
            filters_[1].setHP(0.0f, 200.0f, 0.7f, fs);
        else
            filters_[1].setHP(0.0f, 200.0f, 2.0f, fs);
        break;
    }
}

void FxAcousticPreamp::process(const ProcessParam& param)
{
    processDescription(param);
}

int FxAcousticPreamp::realtimeDataSize(int dataId)
{
    return dataId == 0 ? static_cast<int>(sizeof(float)) : 0;
}

bool FxAcousticPreamp::getRealtimeData(int dataId, void* buffer, int size)
{
    // A buffer too small for the float is refused, never written past.
    if (dataId != 0 || buffer == nullptr || size < static_cast<int>(sizeof(float)))
        return false;
    // A silent window gives minus infinity, reported as the bottom of the range.
    const float meter = meterDb_.load(std::memory_order_relaxed);
    // NaN has to be caught first, since std::clamp would pass it through; a peak of +5 dB reads as
    // 3.
    const float db = std::isnan(meter) ? -20.0f : std::clamp(meter, -20.0f, 3.0f);
    std::memcpy(buffer, &db, sizeof(db));
    return true;
}

// Clears the filter memory and the detector's envelope; the level and threshold glides stay where
// they are, so neither sweeps in again.
void FxAcousticPreamp::reset()
{
    for (FiltBiquad& f : filters_)
        f.clearHistory();
    dcBlockerIn_.clearState();
    dcBlockerOut_.clearState();
    envelope_ = 0.0f;
}

void FxAcousticPreamp::onSampleRateChanged()
{
    const float fs = rate();
    dcBlockerIn_.DCBlockSet(0.997f);
    dcBlockerOut_.DCBlockSet(0.997f);
    attack_ = onePoleCoefficient(0.1f, fs);
    release_ = onePoleCoefficient(0.5f, fs);
    // The scratch buffers only grow; compress writes one entry per sample, so a block must not
    // exceed blockCapacity().
    for (AutoBuffer* b : {&envelopes_, &thresholds_})
        if (b->size < blockCapacity())
            b->resizeTo(blockCapacity());
    reapply({kBass, kMid, kTreble, kPad, kPhase, kLevel, kGain, kCompressor, kBrilliance, kLowCut, kUnused});
}

void FxAcousticPreamp::compress(float* y, int n)
{
    // The two recursions (threshold glide, envelope) first; then each
    // sample's gain in a loop without branches, which vectorises.
    float* env = envelopes_.data;
    float* th = thresholds_.data;
    float e = envelope_, s = smoothedThresholdDb_;
    const float threshold = thresholdDb_;
    for (int i = 0; i < n; ++i) {
        s += 0.01f * (threshold - s);
        const float a = std::fabs(y[i]);
        // The envelope decays on every sample, and the attack then pulls it up only where the
        // rectified input lies above it.
        e -= release_ * e;
        if (a > e)
            e += (a - e) * attack_;
        env[i] = e;
        th[i] = s;
    }
    envelope_ = e;
    smoothedThresholdDb_ = s;
    // The slope is the gain change in dB for each dB over the threshold: a ratio of 5 gives -0.8,
    // so a level of -15 dB over a settled threshold of -25 dB is turned down by 8 dB.
    const float slope = 1.0f / ratio_ - 1.0f;
    for (int i = 0; i < n; ++i) {
        // Envelopes under 0.00001 count as -100 dB, which keeps the logarithm of zero out of the
        // gain.
        const float level = fastmath::select(env[i] < 0.00001f, -100.0f, fastmath::gainToDb(env[i]));
        const float reductionDb = fastmath::select(threshold > level, 0.0f, (level - th[i]) * slope);
        y[i] *= fastmath::dbToGain(reductionDb);
    }
}

void FxAcousticPreamp::meter(const float* y, int n)
{
    // At 48 kHz the window is 2400 samples; the sample after it publishes the peak and starts a
    // new window. Count and peak are members, so a window can span several blocks.
    const int window = static_cast<int>(0.05f * rate());
    for (int i = 0; i < n; ++i) {
        if (meterCount_ < window) {
            meterPeak_ = std::max(meterPeak_, std::fabs(y[i]));
            ++meterCount_;
        } else {
            meterDb_.store(20.0f * std::log10(meterPeak_), std::memory_order_relaxed);
            meterPeak_ = 0.0f;
            meterCount_ = 0;
        }
    }
}

void FxAcousticPreamp::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    const float input = pad_ * phase_;
    for (int i = 0; i < n; ++i)
        y[i] = x[i] * input;
    filters_[0].vDSP_process(y, y, count);
    gain_.process(y, y, count);
    dcBlockerIn_.DCBlockProcess(y, y, count);
    curve_.rationalBiasProcess(y, y, count);
    // The biased curve treats positive and negative swings differently and so adds an offset,
    // which must go before the compressor measures the level.
    dcBlockerOut_.DCBlockProcess(y, y, count);
    // Starts at 1 because the brilliance shelf in slot 0 has already run ahead of the curve.
    for (size_t k = 1; k < filters_.size(); ++k)
        filters_[k].vDSP_process(y, y, count);
    compress(y, n);
    float v = level_;
    for (int i = 0; i < n; ++i) {
        // Covers 1% of the remaining distance per sample, about 63% after 100 samples, so a level
        // change does not click.
        v = v + 0.01f * (levelTarget_ - v);
        y[i] *= v;
    }
    level_ = v;
    meter(y, n);
}
