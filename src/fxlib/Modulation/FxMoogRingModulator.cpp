/*
 * Multiplies the input by a cosine whose frequency a slower wave sweeps. Knob changes arrive in
 * applyParameter as ready-made targets, and processBlock glides level, mix and carrier frequency
 * toward them sample by sample, so a jump of those knobs makes no step. Each block first runs
 * level, high-pass and curve over a work buffer, then a second loop turns two sample counters into
 * modulator and carrier. Glides and counters are stored back at the end, so the next block carries
 * on without a break.
 */
#include "Modulation/FxMoogRingModulator.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <algorithm>
#include <cmath>

namespace {

std::wstring waveText(float value)
{
    return value == 0.0f ? L"Square" : L"Sin";
}

std::wstring modRateText(float value)
{
    const float hz = FxMoogRingModulator::modulatorRateHz(value);
    return hz < 10.0f ? wstringWithFormat(L"%1.2fHz", hz) : wstringWithFormat(L"%1.1fHz", hz);
}

std::wstring rangeText(float value)
{
    return boundedUnit(value) < 0.5f ? L"LO" : L"HI";
}

constexpr FxParam kParams[] = {
    {.name = "Amount", .defaultValue = 0.36f},
    {.name = "Wave", .defaultValue = 1.0f, .text = waveText, .choices = kSwitchValues},
    {.name = "Mod Rate", .defaultValue = 0.78f, .text = modRateText},
    {.name = "Level", .defaultValue = 0.71f},
    {.name = "Mix", .defaultValue = 0.42f},
    {.name = "Range", .defaultValue = 1.0f, .text = rangeText, .choices = kSwitchValues},
    {.name = "Frequency", .defaultValue = 0.37f},
};

} // namespace

FxMoogRingModulator::FxMoogRingModulator()
    : MonoFrame(kParams, Storage::AsGiven)
{
    // The "12AU7" row of the preamp tube curves.
    curve_.setPoly4Bias(0.5f, 2.0f, 0.0f, -0.4534f, 0.4966f, 0.35f, -1.3f, -1.1f, 1.8f, 2.166f);
    highPass_.setHPF(20.0f, rate());
    applyDefaults();
    work_.reserve(maxBlockSize());
}

float FxMoogRingModulator::modulatorRateHz(float value)
{
    // The pieces meet at their joints, 0.4 Hz at 0.25, 1 Hz at 0.5 and 6.4 Hz at 0.75. The default
    // 0.78 gives 74.4 * 0.03 + 6.4 = 8.63 Hz.
    const float v = boundedUnit(value);
    if (v < 0.25f)
        return 1.2f * v + 0.1f;
    if (v < 0.5f)
        return 2.4f * (v - 0.25f) + 0.4f;
    if (v < 0.75f)
        return 21.6f * (v - 0.5f) + 1.0f;
    return 74.4f * (v - 0.75f) + 6.4f;
}

float FxMoogRingModulator::carrierHz(float value, bool hi)
{
    const float v = boundedUnit(value);
    struct Third {
        float start, loA, loB, hiA, hiB;
    };
    // Scale plus offset of one third is the offset of the next (1.9 + 0.6 = 2.5 and 17.5 + 2.5 =
    // 20 in LO, 120 and 1000 in HI), so the thirds join where the taper reaches 1. A change to one
    // row has to be carried into its neighbours.
    static constexpr Third kThirds[3] = {
        {0.0f, 1.9f, 0.6f, 90.0f, 30.0f},
        {0.333f, 17.5f, 2.5f, 880.0f, 120.0f},
        {0.666f, 60.0f, 20.0f, 3000.0f, 1000.0f},
    };
    const Third& t = v < 0.333f ? kThirds[0] : (v < 0.666f ? kThirds[1] : kThirds[2]);
    const float p = Taper::law(0, 3.0f * (v - t.start));
    return hi ? t.hiA * p + t.hiB : t.loA * p + t.loB;
}

bool FxMoogRingModulator::hiRange() const
{
    return boundedUnit(value(kRange)) >= 0.5f;
}

void FxMoogRingModulator::applyParameter(int index, float value)
{
    const float v = boundedUnit(value);
    switch (index) {
    case kAmount: amount_ = 0.4f * v; break;
    case kWave: sine_ = v > 0.5f; break;
    case kModRate: modRate_ = modulatorRateHz(v); break;
    case kLevel: levelTarget_ = std::pow(10.0f, (15.0f * v - 5.0f) / 20.0f); break;
    case kMix: mixTarget_ = v; break;
    // The carrier depends on the range, so it is worked out again from the stored Frequency;
    // hiRange() reads the stored Range, not the value passed in here.
    case kRange: reapply({kFrequency}); break;
    default: carrier_ = carrierHz(v, hiRange()); break;
    }
}

std::wstring FxMoogRingModulator::frequencyText(float hz)
{
    if (hz < 10.0f)
        return wstringWithFormat(L"%1.2fHz", hz);
    if (hz < 100.0f)
        return wstringWithFormat(L"%1.1fHz", hz);
    if (hz < 1000.0f)
        return wstringWithFormat(L"%1.0fHz", hz);
    return wstringWithFormat(L"%1.2fKHz", hz / 1000.0f);
}

std::wstring FxMoogRingModulator::getParameterText(int index, float value)
{
    if (index == kFrequency)
        return frequencyText(carrierHz(value, hiRange()));
    return FxFrame::getParameterText(index, value);
}

void FxMoogRingModulator::onSampleRateChanged()
{
    highPass_.setHPF(20.0f, rate());
    work_.reserve(maxBlockSize());
}

void FxMoogRingModulator::processBlock(const float* x, float* y, int n)
{
    // The level, high-pass and curve work on a copy: the host's input
    // channel is never written.
    float* w = work_.resizeTo(n);
    if (n <= 0)
        return;
    const float levelTarget = levelTarget_;
    float level = level_;
    for (int i = 0; i < n; ++i) {
        // A hundredth of the gap per sample leaves about 37 % of it after 100 samples. level_
        // starts at 0, so the first block fades in.
        level += (levelTarget - level) * 0.01f;
        w[i] = x[i] * level;
    }
    level_ = level;
    highPass_.HPF_Process(w, w, static_cast<unsigned>(n));
    curve_.poly4BiasProcess(w, w, static_cast<unsigned>(n));
    const float fs = rate(), mixTarget = mixTarget_, r = modRate_, swing = amount_, target = carrier_;
    const bool sine = sine_;
    float mix = mix_, g = carrierInUse_;
    int m = modCounter_, k = carrierCounter_;
    for (int i = 0; i < n; ++i) {
        mix += (mixTarget - mix) * 0.01f;
        const float c = std::cos(6.2831855f * r * static_cast<float>(m) / fs);
        // Four times the cosine, clipped, is flat once c passes 0.25 either way: a square with
        // sloped edges.
        const float mod = sine ? c : std::clamp(4.0f * c, -1.0f, 1.0f);
        ++m;
        // Restarting after a full cycle keeps the counter exact as a float; at 8 Hz and 48 kHz, m
        // runs from 0 to 5999.
        if (static_cast<float>(m) * r >= fs)
            m = 0;
        // With a swing of 0.4 and a target of 100 Hz, g is drawn between 60 and 140 Hz. The glide
        // also rounds the edges of the square.
        g = g + ((1.0f + swing * mod) * target - g) * 0.01f;
        const float carrier = std::cos(6.2831855f * static_cast<float>(k) * g / fs);
        ++k;
        if (static_cast<float>(k) * g >= fs)
            k = 0;
        // Mix 0 leaves the shaped signal, not the raw input; mix 1 leaves the bare product.
        y[i] = w[i] * (mix * carrier + 1.0f - mix);
    }
    mix_ = mix;
    carrierInUse_ = g;
    modCounter_ = m;
    carrierCounter_ = k;
}
