/*
 * Compresses a mono signal in three bands and sums them again. Parameter indexes run in groups of
 * six, which settingOf and bandOf decode for both applyParameter and getParameterText. Both
 * process calls end in block, which splits the signal, follows each band's envelope and gliding
 * threshold, then computes and applies the gains in place. Filter states, envelopes and glides
 * persist between blocks. Coefficients and split filters depend on the sample rate, so
 * onSampleRateChanged reapplies the stored values.
 */
#include "GuitarModeling/fxGuitarToAcousticComp.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kKnee = 0.5f;
constexpr float kSplitQ = 0.7f;

// What a parameter index controls: a split, or one of the five settings of a
// band. Indexes 0..4 are band 0, 5 the first split, 6..10 band 1, 11 the
// second split, 12..16 band 2.
enum class Setting { Threshold, Ratio, Attack, Release, Gain, Split };

// The splits sit at remainder 5, so the first five enumerators must keep the order of the
// parameters in a band. Index 8 gives 8 % 6 = 2, Attack.
Setting settingOf(int index)
{
    if (index == fxGuitarToAcousticComp::kSplit01 || index == fxGuitarToAcousticComp::kSplit12)
        return Setting::Split;
    return static_cast<Setting>(index % 6);
}

// Index 8 gives band 1. The splits 5 and 11 give 0 and 1, which callers compute but do not use.
int bandOf(int index)
{
    return index / 6;
}

float thresholdDbFor(float v)
{
    return 110.0f * v - 100.0f;
}
float ratioFor(float v)
{
    return 18.8f * v + 1.2f;
}
float attackMsFor(float v)
{
    return 99.5f * v + 0.5f;
}
float releaseMsFor(float v)
{
    return 1980.0f * v + 20.0f;
}
float gainDbFor(float v)
{
    return 24.0f * v - 12.0f;
}
float splitHzFor(int index, float v)
{
    // Over v = 0..1 the first split covers 30 to 1170 Hz and the second 1200 to 9000 Hz, so they
    // cannot cross.
    return index == fxGuitarToAcousticComp::kSplit01 ? 1140.0f * v + 30.0f : 7800.0f * v + 1200.0f;
}

std::wstring thresholdText(float v)
{
    return wstringWithFormat(L"%1.1fdB", thresholdDbFor(v));
}

std::wstring ratioText(float v)
{
    return wstringWithFormat(L"%1.1f:1", ratioFor(v));
}

std::wstring attackText(float v)
{
    const float ms = attackMsFor(v);
    // Below 1 ms a decimal is kept, since the shortest attack, 0.5 ms, cannot be shown as a whole
    // number.
    return wstringWithFormat(ms < 1.0f ? L"%1.1fms" : L"%1.0fms", ms);
}

std::wstring releaseText(float v)
{
    return wstringWithFormat(L"%1.0fms", releaseMsFor(v));
}

std::wstring gainText(float v)
{
    return wstringWithFormat(L"%1.1fdB", gainDbFor(v));
}

std::wstring split01Text(float v)
{
    return wstringWithFormat(L"%1.0fHz", splitHzFor(fxGuitarToAcousticComp::kSplit01, v));
}

std::wstring split12Text(float v)
{
    return wstringWithFormat(L"%1.0fHz", splitHzFor(fxGuitarToAcousticComp::kSplit12, v));
}

// Position in this array is the parameter index, so entries must stay in the order settingOf and
// bandOf expect. Defaults are 0..1 values: 0.6 for the band 0 threshold means 110 x 0.6 - 100 =
// -34 dB.
constexpr FxParam kParams[] = {
    {.name = "Band 0 Threshold", .defaultValue = 0.6f, .text = thresholdText},
    {.name = "Band 0 Ratio", .defaultValue = 0.8f, .text = ratioText},
    {.name = "Band 0 Attack", .defaultValue = 0.3f, .text = attackText},
    {.name = "Band 0 Release", .defaultValue = 0.5f, .text = releaseText},
    {.name = "Band 0 Gain", .defaultValue = 0.4f, .text = gainText},
    {.name = "Split 0/1", .defaultValue = 0.1f, .text = split01Text},
    {.name = "Band 1 Threshold", .defaultValue = 0.8f, .text = thresholdText},
    {.name = "Band 1 Ratio", .defaultValue = 0.2f, .text = ratioText},
    {.name = "Band 1 Attack", .defaultValue = 0.1f, .text = attackText},
    {.name = "Band 1 Release", .defaultValue = 0.4f, .text = releaseText},
    {.name = "Band 1 Gain", .defaultValue = 0.6f, .text = gainText},
    {.name = "Split 1/2", .defaultValue = 0.3f, .text = split12Text},
    {.name = "Band 2 Threshold", .defaultValue = 1.0f, .text = thresholdText},
    {.name = "Band 2 Ratio", .defaultValue = 0.5f, .text = ratioText},
    {.name = "Band 2 Attack", .defaultValue = 0.0f, .text = attackText},
    {.name = "Band 2 Release", .defaultValue = 0.5f, .text = releaseText},
    {.name = "Band 2 Gain", .defaultValue = 0.4f, .text = gainText},
};

} // namespace

void fxGuitarToAcousticComp::BandCompressor::setThresholdDb(float db)
{
    thresholdDb = db;
    thresholdLinear = dbToGain(db);
    updateKnee();
}

void fxGuitarToAcousticComp::BandCompressor::setKnee(float k)
{
    knee = k;
    updateKnee();
}

void fxGuitarToAcousticComp::BandCompressor::setRatio(float r)
{
    ratio = r;
    // law is built from the ratio and the knee figures, so a new ratio needs a new law.
    law = dynamics::GlidingKnee(ratio, kneeWidthDb, kneeLowDb, kneeHighDb);
}

// Threshold, knee and ratio may be set in any order, as each setter rebuilds law from the current
// three. With threshold -34 dB and knee 0.5 the width is 17 dB, from -42.5 to -25.5 dB.
void fxGuitarToAcousticComp::BandCompressor::updateKnee()
{
    kneeWidthDb = -thresholdDb * knee;
    kneeLowDb = thresholdDb - kneeWidthDb / 2.0f;
    kneeHighDb = thresholdDb + kneeWidthDb / 2.0f;
    law = dynamics::GlidingKnee(ratio, kneeWidthDb, kneeLowDb, kneeHighDb);
}

fxGuitarToAcousticComp::fxGuitarToAcousticComp()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    for (int b = 0; b < kNumBands; ++b)
        setKnee(b, kKnee);
    // Also reserves the work buffers that block fills.
    onSampleRateChanged();
}

fxGuitarToAcousticComp::~fxGuitarToAcousticComp() = default;

// The knee has no parameter index, so applyParameter never sets it. Band numbers outside the range
// are ignored.
void fxGuitarToAcousticComp::setKnee(int band, float knee)
{
    if (band >= 0 && band < kNumBands)
        bands_[static_cast<size_t>(band)].setKnee(knee);
}

// Expects an index of 0..16: it goes through bandOf straight into bands_ with no check here.
void fxGuitarToAcousticComp::applyParameter(int index, float v)
{
    const float rate = this->rate();
    BandCompressor& band = bands_[static_cast<size_t>(bandOf(index))];
    switch (settingOf(index)) {
    case Setting::Threshold: band.setThresholdDb(thresholdDbFor(v)); break;
    case Setting::Ratio: band.setRatio(ratioFor(v)); break;
    case Setting::Attack:
        band.attackSeconds = attackMsFor(v) / 1000.0f;
        // The coefficient depends on the rate as well as the time, which is why a rate change has
        // to come back through here.
        band.attackCoef = onePoleCoefficient(band.attackSeconds, rate);
        break;
    case Setting::Release:
        band.releaseSeconds = releaseMsFor(v) / 1000.0f;
        band.releaseCoef = onePoleCoefficient(band.releaseSeconds, rate);
        break;
    case Setting::Gain: band.makeUpGain = dbToGain(gainDbFor(v)); break;
    // Both splits are low-passes; block derives the middle and high bands by subtraction.
    case Setting::Split:
        (index == kSplit01 ? split01_ : split12_).setLP(0.0f, splitHzFor(index, v), kSplitQ, rate);
        break;
    }
}

std::wstring fxGuitarToAcousticComp::getParameterText(int index)
{
    if (!validIndex(index))
        return L"";
    const float v = value(index);
    const int b = bandOf(index);
    switch (settingOf(index)) {
    case Setting::Threshold: return wstringWithFormat(L"Band%d thres %1.1fdB", b, thresholdDbFor(v));
    case Setting::Ratio: return wstringWithFormat(L"Band%d Ratio %1.1f:1", b, ratioFor(v));
    case Setting::Attack: {
        const float ms = attackMsFor(v);
        return wstringWithFormat(ms < 1.0f ? L"Band%d attack %1.1fms" : L"Band%d attack %1.0fms", b, ms);
    }
    case Setting::Release: return wstringWithFormat(L"Band%d Release %1.0fms", b, releaseMsFor(v));
    case Setting::Gain: return wstringWithFormat(L"Band%d output gain %1.1fdB", b, gainDbFor(v));
    case Setting::Split:
        return wstringWithFormat(index == kSplit01 ? L"band_01_divied freq %1.0fHz" : L"band_12_divied freq %1.0fHz",
                                 splitHzFor(index, v));
    }
    return L"";
}

void fxGuitarToAcousticComp::onSampleRateChanged()
{
    const int size = std::max(1, maxBlockSize());
    for (int b = 0; b < kNumBands; ++b)
        for (AutoBuffer* buffer : {&signal_[b], &envelope_[b], &glide_[b]})
            buffer->reserve(size);
    // Every stored value again: the coefficients and the splits follow the
    // rate.
    reapplyAll();
}

void fxGuitarToAcousticComp::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        forEachPiece(numSamples, [&](int done, int n) {
            // block works in place, so the input is first copied to out unless both are the same
            // buffer.
            if (in[0] != out[0])
                std::memmove(out[0] + done, in[0] + done, sizeof(float) * static_cast<size_t>(n));
            block(out[0] + done, n);
        });
    });
}

void fxGuitarToAcousticComp::process(const float* in, float* out, int count)
{
    if (count <= 0)
        return;
    // The power switch fades its input in place: it works on out.
    if (in != out)
        std::memmove(out, in, sizeof(float) * static_cast<size_t>(count));
    // Passing out as both input and output makes the other overload skip its own copy.
    float* channels[1] = {out};
    process(channels, channels, count);
}

// n must be at least 1, because the last gain of each band is read at n - 1.
void fxGuitarToAcousticComp::block(float* x, int n)
{
    float* low = signal_[0].resizeTo(n);
    float* middle = signal_[1].resizeTo(n);
    float* high = signal_[2].resizeTo(n);
    float* env0 = envelope_[0].resizeTo(n);
    float* env1 = envelope_[1].resizeTo(n);
    float* env2 = envelope_[2].resizeTo(n);
    float* glide0 = glide_[0].resizeTo(n);
    float* glide1 = glide_[1].resizeTo(n);
    float* glide2 = glide_[2].resizeTo(n);

    // One pass for the split and the three detectors, so that their
    // recursions overlap: the split low-passes with the arithmetic of their
    // block call, each band's threshold glide and peak envelope; then the
    // block's logarithms and powers in vector lanes.
    BandCompressor& b0 = bands_[0];
    BandCompressor& b1 = bands_[1];
    BandCompressor& b2 = bands_[2];
    FiltBiquad::Sampler s01 = split01_.sampler();
    FiltBiquad::Sampler s12 = split12_.sampler();
    float g0 = b0.smoothedThresholdDb, g1 = b1.smoothedThresholdDb, g2 = b2.smoothedThresholdDb;
    float e0 = b0.envelope, e1 = b1.envelope, e2 = b2.envelope;
    const float t0 = b0.thresholdDb, t1 = b1.thresholdDb, t2 = b2.thresholdDb;
    const float a0 = b0.attackCoef, a1 = b1.attackCoef, a2 = b2.attackCoef;
    const float r0 = b0.releaseCoef, r1 = b1.releaseCoef, r2 = b2.releaseCoef;
    for (int k = 0; k < n; ++k) {
        const float in = x[k];
        const float l = s01.step(in);
        const float l2 = s12.step(in);
        // Subtraction makes the bands add back to the input: l + (l2 - l) + (in - l2) = in, apart
        // from rounding. With all gains at 1 the split therefore leaves the signal as it was.
        const float h = in - l2;
        const float m = l2 - l;
        low[k] = l;
        middle[k] = m;
        high[k] = h;
        // A threshold change glides in over samples, not blocks: after 100 samples about 37 % of
        // the gap is left.
        g0 = g0 + (t0 - g0) * 0.01f;
        g1 = g1 + (t1 - g1) * 0.01f;
        g2 = g2 + (t2 - g2) * 0.01f;
        glide0[k] = g0 * fastmath::kOctavesPerDb;
        glide1[k] = g1 * fastmath::kOctavesPerDb;
        glide2[k] = g2 * fastmath::kOctavesPerDb;
        e0 = dynamics::followEnvelope(e0, std::fabs(l), a0, r0);
        e1 = dynamics::followEnvelope(e1, std::fabs(m), a1, r1);
        e2 = dynamics::followEnvelope(e2, std::fabs(h), a2, r2);
        env0[k] = e0;
        env1[k] = e1;
        env2[k] = e2;
    }
    split01_.keepState(s01);
    split12_.keepState(s12);
    // The loop ran on local copies; without storing them back, the next block would restart from
    // old glides and envelopes.
    b0.smoothedThresholdDb = g0;
    b1.smoothedThresholdDb = g1;
    b2.smoothedThresholdDb = g2;
    b0.envelope = e0;
    b1.envelope = e1;
    b2.envelope = e2;

    // Gains replace envelopes in the same buffers, so the level below is taken from the envelope
    // field stored above.
    float* gain0 = env0;
    float* gain1 = env1;
    float* gain2 = env2;
    dynamics::kneeGains(b0.law, env0, glide0, gain0, n);
    dynamics::kneeGains(b1.law, env1, glide1, gain1, n);
    dynamics::kneeGains(b2.law, env2, glide2, gain2, n);
    const float* lastGains[kNumBands] = {gain0 + n - 1, gain1 + n - 1, gain2 + n - 1};
    for (int i = 0; i < kNumBands; ++i) {
        BandCompressor& b = bands_[static_cast<size_t>(i)];
        b.lastLevelDb = dynamics::levelDb(b.envelope);
        b.lastGain = *lastGains[i];
        b.lastGainDb = gainToDb(b.lastGain);
    }

    // Each band: gain x sample x make-up; then the bands summed.
    const float m0 = b0.makeUpGain, m1 = b1.makeUpGain, m2 = b2.makeUpGain;
    // x is overwritten only now, as low, middle and high already hold the split samples.
    for (int k = 0; k < n; ++k)
        x[k] = gain0[k] * low[k] * m0 + gain1[k] * middle[k] * m1 + gain2[k] * high[k] * m2;
}
