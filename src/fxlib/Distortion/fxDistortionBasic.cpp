/*
 * Drives a high-passed signal into an oversampled clipper and shapes what comes out with a
 * low-pass and three peaking bands before the level taper. The mid band is built from two
 * parameters, so a change of either goes through designMid, which combines the stored level with
 * the frequency kept in midHz_. The boost switch replaces the clipper curve itself, while the
 * drive taper sets how hard the signal meets it.
 */
#include "Distortion/fxDistortionBasic.h"

#include "Common/StringFormat.h"
#include "Distortion/DriveSections.h"

namespace {

constexpr const wchar_t* kBoostLabels[] = {L"OFF", L"ON"};

std::wstring midFrequencyText(float value)
{
    const float hz = fxDistortionBasic::midFrequency(value);
    return hz < 1000.0f ? wstringWithFormat(L"%1.1fHz", hz) : wstringWithFormat(L"%1.0fHz", hz);
}

constexpr std::array<FxParam, fxDistortionBasic::kNumParams> kParams = {{
    {.name = "Treble", .defaultValue = 0.5f},
    {.name = "MidLevel", .defaultValue = 0.31f},
    {.name = "MidFrequency", .defaultValue = 0.65f, .text = midFrequencyText},
    {.name = "Bass", .defaultValue = 0.64f},
    {.name = "Level", .defaultValue = 0.6f},
    {.name = "Drive", .defaultValue = 0.5f},
    switchParam("Boost", 0.0f, kBoostLabels, LabelRule::FromHalf),
}};

// Three times the rate with the curve averaged over half steps (twice the
// rate with whole steps left folded content at -26 dB at full drive).
constexpr int kFactor = 3;

} // namespace

float fxDistortionBasic::midFrequency(float v)
{
    return 200.0f + 1800.0f * Taper::law(3, v);
}

fxDistortionBasic::fxDistortionBasic()
    : DriveFx(kParams)
{
    onSampleRateChanged();
    clipper_ = distortionCurve(1.0f, 0.5f);
    drive_.setType(3);
    level_.setType(3);
    applyDefaults();
    // Runs a second time so the bands are designed from the defaults just applied.
    onSampleRateChanged();
}

void fxDistortionBasic::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kTreble:
        // Half travel is flat and the ends are -12 and +12 dB; the bass default of 0.64 gives 24 *
        // 0.64 - 12 = 3.36 dB.
        peaks_[0].setPK(24.0f * v - 12.0f, 3500.0f, 1.0f, fs);
        break;
    case kMidLevel:
        designMid();
        break;
    case kMidFrequency:
        midHz_ = midFrequency(v);
        designMid();
        break;
    case kBass:
        peaks_[2].setPK(24.0f * v - 12.0f, 90.0f, 1.0f, fs);
        break;
    case kLevel:
        // The knob uses only the lower 0.6 of the taper's travel, so the default 0.6 lands at
        // 0.36.
        level_.setKnob(0.6f * v);
        break;
    case kDrive:
        drive_.setKnob(v);
        break;
    case kBoost:
        // The curve changes at once, without a glide, and turns at 0.5 like the switch's label.
        clipper_ = distortionCurve(v < 0.5f ? 2.0f : 4.0f, 0.5f);
        break;
    }
}

void fxDistortionBasic::designMid()
{
    // The level is read back from the stored parameter because a frequency change arrives without
    // it.
    peaks_[1].setPK(24.0f * getParameter(kMidLevel) - 12.0f, midHz_, 1.0f, rate());
}

void fxDistortionBasic::reset()
{
    highPass_.clearState();
    lowPass_.clearState();
    dcBlocker_.clearHistory();
    for (FiltBiquad& f : peaks_)
        f.clearHistory();
    stage_.clear();
    shaper_.clear(clipper_);
}

void fxDistortionBasic::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    shaper_.prepare(blockCapacity() * stage_.factor(), true);
    highPass_.setHPF(720.0f, fs);
    lowPass_.setLPF(1523.0f, fs);
    setDCBlocker(dcBlocker_, 0.997f);
    // Level, Drive and Boost are left out because nothing they set depends on the rate.
    reapply({kTreble, kMidLevel, kMidFrequency, kBass});
}

void fxDistortionBasic::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    drive_.process(x, y, count);
    highPass_.HPF_Process(y, y, count);
    stage_.process(y, n, [this](float* s, int m) { shaper_.process(clipper_, s, m); });
    FilterSeries output;
    output.add(dcBlocker_);
    output.addLowPass(lowPass_);
    output.add(peaks_[2]);
    output.add(peaks_[1]);
    output.add(peaks_[0]);
    output.process(y, y, n);
    level_.process(y, y, count);
}
