#include "GuitarModeling/fxGuitarToAcousticComp.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::array<float, fxGuitarToAcousticComp::kNumParams> kDefaults{
    0.6f, 0.8f, 0.3f, 0.5f, 0.4f, 0.1f, 0.8f, 0.2f, 0.1f, 0.4f, 0.6f, 0.3f, 1.0f, 0.5f, 0.0f, 0.5f, 0.4f};

constexpr float kKnee = 0.5f;
constexpr float kSplitQ = 0.7f;

// What a parameter index controls: a split, or one of the five settings of a
// band. Indexes 0..4 are band 0, 5 the first split, 6..10 band 1, 11 the
// second split, 12..16 band 2.
enum class Setting { Threshold, Ratio, Attack, Release, Gain, Split };

Setting settingOf(int index)
{
    if (index == fxGuitarToAcousticComp::kSplit01 || index == fxGuitarToAcousticComp::kSplit12)
        return Setting::Split;
    return static_cast<Setting>(index % 6);
}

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
    return index == fxGuitarToAcousticComp::kSplit01 ? 1140.0f * v + 30.0f : 7800.0f * v + 1200.0f;
}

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
    law = dynamics::GlidingKnee(ratio, kneeWidthDb, kneeLowDb, kneeHighDb);
}

void fxGuitarToAcousticComp::BandCompressor::updateKnee()
{
    kneeWidthDb = -thresholdDb * knee;
    kneeLowDb = thresholdDb - kneeWidthDb / 2.0f;
    kneeHighDb = thresholdDb + kneeWidthDb / 2.0f;
    law = dynamics::GlidingKnee(ratio, kneeWidthDb, kneeLowDb, kneeHighDb);
}

void fxGuitarToAcousticComp::BandCompressor::process(float* x, int n, float* env, float* glide)
{
    // The envelope recursion first, then the block's logarithms and powers
    // in vector lanes, then gain x sample x make-up.
    float s = smoothedThresholdDb, e = envelope;
    const float thres = thresholdDb, attack = attackCoef, release = releaseCoef;
    for (int k = 0; k < n; ++k) {
        s = s + (thres - s) * 0.01f;
        glide[k] = s * fastmath::kOctavesPerDb;
        e = dynamics::followEnvelope(e, std::fabs(x[k]), attack, release);
        env[k] = e;
    }
    smoothedThresholdDb = s;
    envelope = e;
    float* gain = env;
    dynamics::kneeGains(law, env, glide, gain, n);
    const float makeUp = makeUpGain;
    for (int k = 0; k < n; ++k)
        x[k] = gain[k] * x[k] * makeUp;
    lastLevelDb = dynamics::levelDb(e);
    lastGain = gain[n - 1];
    lastGainDb = gainToDb(lastGain);
}

fxGuitarToAcousticComp::fxGuitarToAcousticComp()
{
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, kDefaults[static_cast<size_t>(i)]);
    for (int b = 0; b < kNumBands; ++b)
        setKnee(b, kKnee);
    onSampleRateChanged();
}

fxGuitarToAcousticComp::~fxGuitarToAcousticComp() = default;

void fxGuitarToAcousticComp::setKnee(int band, float knee)
{
    if (band >= 0 && band < kNumBands)
        bands_[static_cast<size_t>(band)].setKnee(knee);
}

void fxGuitarToAcousticComp::setParameter(int index, float v)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = v;
    const float rate = this->rate();
    BandCompressor& band = bands_[static_cast<size_t>(bandOf(index))];
    switch (settingOf(index)) {
    case Setting::Threshold: band.setThresholdDb(thresholdDbFor(v)); break;
    case Setting::Ratio: band.setRatio(ratioFor(v)); break;
    case Setting::Attack:
        band.attackSeconds = attackMsFor(v) / 1000.0f;
        band.attackCoef = onePoleCoefficient(band.attackSeconds, rate);
        break;
    case Setting::Release:
        band.releaseSeconds = releaseMsFor(v) / 1000.0f;
        band.releaseCoef = onePoleCoefficient(band.releaseSeconds, rate);
        break;
    case Setting::Gain: band.makeUpGain = dbToGain(gainDbFor(v)); break;
    case Setting::Split:
        (index == kSplit01 ? split01_ : split12_).setLP(0.0f, splitHzFor(index, v), kSplitQ, rate);
        break;
    }
}

float fxGuitarToAcousticComp::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring fxGuitarToAcousticComp::getParameterText(int index)
{
    if (index < 0 || index >= kNumParams)
        return L"";
    const float v = params_[static_cast<size_t>(index)];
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

std::wstring fxGuitarToAcousticComp::getParameterText(int index, float v)
{
    if (index < 0 || index >= kNumParams)
        return wstringWithFormat(L"%1.1f", 10.0f * v);
    switch (settingOf(index)) {
    case Setting::Threshold: return wstringWithFormat(L"%1.1fdB", thresholdDbFor(v));
    case Setting::Ratio: return wstringWithFormat(L"%1.1f:1", ratioFor(v));
    case Setting::Attack: {
        const float ms = attackMsFor(v);
        return wstringWithFormat(ms < 1.0f ? L"%1.1fms" : L"%1.0fms", ms);
    }
    case Setting::Release: return wstringWithFormat(L"%1.0fms", releaseMsFor(v));
    case Setting::Gain: return wstringWithFormat(L"%1.1fdB", gainDbFor(v));
    case Setting::Split: return wstringWithFormat(L"%1.0fHz", splitHzFor(index, v));
    }
    return L"";
}

void fxGuitarToAcousticComp::onSampleRateChanged()
{
    const int size = std::max(1, maxBlockSize());
    for (AutoBuffer* b : {&low_, &middle_, &high_, &envelope_, &glide_})
        b->reserve(size);
    // Every stored value again: the coefficients and the splits follow the
    // rate.
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, params_[static_cast<size_t>(i)]);
}

void fxGuitarToAcousticComp::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        forEachPiece(numSamples, [&](int done, int n) {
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
    float* channels[1] = {out};
    process(channels, channels, count);
}

void fxGuitarToAcousticComp::block(float* x, int n)
{
    float* low = low_.resizeTo(n);
    float* middle = middle_.resizeTo(n);
    float* high = high_.resizeTo(n);
    float* env = envelope_.resizeTo(n);
    float* glide = glide_.resizeTo(n);
    const auto count = static_cast<unsigned>(n);
    split01_.vDSP_process(x, low, count);
    split12_.vDSP_process(x, middle, count);
    for (int k = 0; k < n; ++k) {
        high[k] = x[k] - middle[k];
        middle[k] = middle[k] - low[k];
    }
    bands_[0].process(low, n, env, glide);
    bands_[1].process(middle, n, env, glide);
    bands_[2].process(high, n, env, glide);
    for (int k = 0; k < n; ++k)
        x[k] = low[k] + middle[k] + high[k];
}
