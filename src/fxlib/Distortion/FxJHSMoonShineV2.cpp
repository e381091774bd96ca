/*
 * Shapes the input with drive-dependent filters, clips it at the oversampled rate, filters it by
 * the tone position and mixes clean input back in at two places. applyParameter sets targets and
 * the switch state, the two update methods turn knob positions into gains and filters, and
 * processBlock applies them. The drive and tone knobs themselves live in VoicedDriveFx, whose
 * update hooks are overridden here.
 */
#include "Distortion/FxJHSMoonShineV2.h"

#include "Common/DspMath.h"
#include "Common/Taper.h"
#include "Distortion/DriveSections.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<FxParam, FxJHSMoonShineV2::kNumParams> kParams = {{
    {.name = "Drive", .defaultValue = 0.35f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "Volume", .defaultValue = 0.5f},
    {.name = "Blend", .defaultValue = 0.35f},
    // The switches read as knobs here and in the value list; only the
    // stored text names their position (getParameterText).
    {.name = "Voicing", .defaultValue = 1.0f},
}};

constexpr int kFactor = 2;
constexpr float kClipperInputGain = 10.0f;

} // namespace

FxJHSMoonShineV2::FxJHSMoonShineV2()
    : VoicedDriveFx(kParams, {0.5f, 0.5f}, {0.5f, 0.5f})
{
    updateDriveKnob();
    updateToneKnob();
    applyDefaults();
    onSampleRateChanged();
}

void FxJHSMoonShineV2::applyParameter(int index, float v)
{
    switch (index) {
    case kDrive:
        // The drive is held at 0.08 or more before the map: 0 becomes 0.08, while 0.085 and 0.3
        // pass unchanged.
        drive_.target = voicedKnobMap(v <= 0.09f ? std::max(v, 0.08f) : v);
        break;
    case kTone:
        tone_.target = Taper::law(3, v);
        break;
    case kVolume:
        // The taper's argument reaches 1 at v = 0.45, where the second branch starts at 0 dB; from
        // there the gain climbs to 4 dB at 0.725 and 8 dB at 1.
        levelTarget_ = v < 0.45f ? Taper::law(3, 2.2222223f * v) : dbToGain(8.0f * (v - 0.45f) / 0.55f);
        break;
    case kBlend: {
        // The two shares follow different tapers of the same position, so they need not add up to
        // one.
        const float m = voicedKnobMap(v);
        processedTarget_ = 1.0f - Taper::law(3, m);
        cleanTarget_ = Taper::law(5, m);
        break;
    }
    case kVoicing:
        minus_ = v >= 0.5f;
        // The levels are -22 dB for minus and -16 dB for plus; with the 20 dB of kClipperInputGain
        // that makes -2 dB and +4 dB around the clipper.
        clipperLevel_ = minus_ ? 0.07943282f : 0.15848932f;
        clipperBias_ = minus_ ? -0.2f : 0.0f;
        break;
    }
}

std::wstring FxJHSMoonShineV2::getParameterText(int index)
{
    if (index == kVoicing)
        return minus_ ? L"-" : L"+";
    return VoicedDriveFx::getParameterText(index);
}

void FxJHSMoonShineV2::reset()
{
    envelope_.clear();
    for (FiltBiquad& f : driveVoicing_)
        f.clearHistory();
    for (FiltBiquad& f : toneFilters_)
        f.clearHistory();
    plusPeak_.clearHistory();
    inputDcBlocker_.clearState();
    outputDcBlocker_.clearState();
    stage_.clear();
    clipper_.clear(kFamilyKnee);
}

void FxJHSMoonShineV2::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    clipper_.prepare(blockCapacity() * stage_.factor());
    // The time is multiplied by the factor instead of the rate: 0.002 with fs has the same product
    // as 0.001 with twice fs.
    envelopeCoeff_ = onePoleCoefficient(0.001f * static_cast<float>(stage_.factor()), fs);
    plusPeak_.setPK(2.0f, 2000.0f, 1.0f, fs);
    inputDcBlocker_.DCBlockSetFc(20.0f, fs);
    outputDcBlocker_.DCBlockSetFc(20.0f, fs);
    drive_.designed = tone_.designed = kStale;
    reapply({kDrive, kBlend, kTone, kVoicing});
}

void FxJHSMoonShineV2::updateDriveKnob()
{
    const float fs = rate();
    const float d = drive_.value;
    const KnobVoicing<8, 8>& v = driveVoicing;
    // At d = 0.2 the row gives 20 dB, halfway between 18 and 22, which is a gain of 10.
    inputGainTarget_ = dbToGain(v(kInputGainDb, d));
    preClipGain_ = dbToGain(v(kPreClipDb, d));
    driveVoicing_[0].setHP(0.0f, 22.0f, 0.7f, fs);
    driveVoicing_[1].setLS(v(kLowShelfDb, d), v(kLowShelfHz, d), v(kLowShelfSlope, d), fs);
    driveVoicing_[2].setHS(v(kHighShelfDb, d), v(kHighShelfHz, d), v(kHighShelfSlope, d), fs);
}

void FxJHSMoonShineV2::updateToneKnob()
{
    const float fs = rate();
    const float t = tone_.value;
    const KnobVoicing<8, 5>& v = toneVoicing;
    toneFilters_[0].setHS(v(kToneShelfDb, t), v(kToneShelfHz, t), 2.0f, fs);
    toneFilters_[1].setHS(v(kShelf1000Db, t), 1000.0f, 1.5f, fs);
    toneFilters_[2].setPK(v(kPeakDb, t), v(kPeakHz, t), 0.35f, fs);
}

// x is needed for both clean mixes after y has been written, so the buffers must not overlap.
void FxJHSMoonShineV2::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float g = inputGain_;
    for (int i = 0; i < n; ++i) {
        g += (inputGainTarget_ - g) * 0.01f;
        y[i] = x[i] * g;
    }
    inputGain_ = g;
    inputDcBlocker_.DCBlockProcess(y, y, count);
    for (FiltBiquad& f : driveVoicing_)
        f.vDSP_process(y, y, count);
    if (!minus_)
        for (int i = 0; i < n; ++i)
            y[i] *= preClipGain_;
    stage_.process(y, n, [this](float* s, int m) {
        const float level = clipperLevel_;
        for (int i = 0; i < m; ++i)
            s[i] *= kClipperInputGain;
        envelope_.process(s, m, envelopeCoeff_, 1.0f, -0.1f, -clipperBias_);
        clipper_.process(kFamilyKnee, s, m);
        for (int i = 0; i < m; ++i)
            s[i] *= level;
    });
    for (FiltBiquad& f : toneFilters_)
        f.vDSP_process(y, y, count);
    outputDcBlocker_.DCBlockProcess(y, y, count);
    if (minus_) {
        for (int i = 0; i < n; ++i)
            y[i] = 0.8832f * y[i] + 0.428f * x[i];
    } else {
        plusPeak_.vDSP_process(y, y, count);
        for (int i = 0; i < n; ++i)
            y[i] = 0.25f * y[i] + 0.5f * x[i];
    }
    float l = level_, p = processed_, c = clean_;
    for (int i = 0; i < n; ++i) {
        l += (levelTarget_ - l) * 0.01f;
        p += (processedTarget_ - p) * 0.01f;
        c += (cleanTarget_ - c) * 0.01f;
        // The level scales only the processed path, which already holds the clean share mixed in
        // above. The blend's own clean part stays audible with the volume at zero. One minus sign
        // covers both paths, so their polarity relative to each other is kept.
        y[i] = -(p * (y[i] * l) + c * x[i]);
    }
    level_ = l;
    processed_ = p;
    clean_ = c;
}
