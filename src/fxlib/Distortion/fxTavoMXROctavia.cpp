/*
 * Clips the filtered input around a moving bias, then folds its negative half-waves up so that the
 * output repeats at twice the input's pitch. The gain knob sets both the drive and the five peaks
 * ahead of the clipper, while sag sets a shelf there and the gains held in sagNow_. The order
 * after the clipper matters: centre the signal, undo the pre-emphasis, rectify, centre again, and
 * only then apply the volume.
 */
#include "Distortion/fxTavoMXROctavia.h"

#include "Distortion/DriveCurves.h"

#include <cmath>

namespace {

constexpr float kPositiveGain = 9.4406090f; // +19.5 dB
constexpr float kNegativeGain = 8.4139519f; // +18.5 dB
constexpr float kPeakHz[5] = {100.0f, 200.0f, 400.0f, 800.0f, 1600.0f};

constexpr std::array<SagSettings, 3> kSagModes = {{
    {-0.0015f, 3.1622777f, 0.70794576f, 0.84139514f, -4.0f},
    {-0.0017f, 3.5481341f, 0.50118721f, 0.70794576f, -9.0f},
    {-0.0019f, 3.9810719f, 0.35481340f, 0.59566218f, -11.0f},
}};

} // namespace

float fxTavoMXROctavia::driveDb(float v)
{
    static constexpr std::array<float, 7> xs = {0.0f, 0.25f, 0.38f, 0.5f, 0.62f, 0.75f, 1.0f};
    static constexpr std::array<float, 7> ys = {0.0f, 4.0f, 7.0f, 10.0f, 13.0f, 16.0f, 19.0f};
    return polyline(xs, ys, v);
}

float fxTavoMXROctavia::peakDb(float v)
{
    // The five peaks share this gain, so the boost appears only in the upper part of the knob: 0.8
    // gives 6 * 0.15 / 0.2 = 4.5 dB.
    if (v < 0.65f)
        return 0.0f;
    if (v < 0.85f)
        return 6.0f * (v - 0.65f) / 0.2f;
    return 6.0f;
}

float fxTavoMXROctavia::clip(float v)
{
    if (v > 0.052f)
        return (0.052f + (v - 0.052f) / (1.0f + 100.0f * (v - 0.052f))) * kPositiveGain;
    if (v >= 0.0f)
        return v * kPositiveGain;
    if (v >= -0.045f)
        return v * kNegativeGain;
    return (-0.045f + (v + 0.045f) / (1.0f - 50.0f * (v + 0.045f))) * kNegativeGain;
}

namespace {

constexpr auto kParams = FuzzMember::params(0.8f, 0.8f);

} // namespace

fxTavoMXROctavia::fxTavoMXROctavia()
    : FuzzMember(kParams)
{
    applyDefaults();
    onSampleRateChanged();
}

void fxTavoMXROctavia::applyParameter(int index, float v)
{
    const float fs = rate();
    if (index == kVolume) {
        volume_.target = fuzz::volumeTarget(v);
    } else if (index == kGain) {
        drive_ = fuzz::fromDb(driveDb(v));
        const float db = peakDb(v);
        for (size_t i = 0; i < peaks_.size(); ++i)
            peaks_[i].setPK(db, kPeakHz[i], 0.7f, fs);
    } else {
        const SagSettings& s = selectSag(v, kSagModes);
        sagShelf_.setHS(s.filter, 1000.0f, 2.2f, fs);
    }
}

void fxTavoMXROctavia::onSampleRateChanged()
{
    const float fs = rate();
    core_.prepare(blockCapacity(), fs);
    highPass_.setHP(0.0f, 60.0f, 0.7f, fs);
    // Pairs with deEmphasis_, which has the same corner and slope and the opposite gain. Change
    // both together, or the lows no longer come back to level after the clipper.
    preEmphasis_.setLS(-6.0f, 100.0f, 3.5f, fs);
    lowPass_.setLPF(600.0f, fs);
    deEmphasis_.setLS(6.0f, 100.0f, 3.5f, fs);
    dcBlocker1_.DCBlockSetFc(10.0f, fs);
    dcBlocker2_.DCBlockSetFc(10.0f, fs);
    reapply({kVolume, kGain, kSag});
}

void fxTavoMXROctavia::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    FilterSeries input;
    for (auto& p : peaks_)
        input.add(p);
    input.add(highPass_);
    input.add(preEmphasis_);
    input.addLowPass(lowPass_);
    input.add(sagShelf_);
    input.process(x, y, n);
    const float g = drive_ * sagNow_.clipGain;
    core_.process(
        y, n, sagNow_.envelopeGain, fuzz::curveOctavia, 0.0f, false, sagNow_.offset, [](int) {},
        [&](float s, float bias, float) { return clip((s - bias) * g); });
    // An offset left in here would make the folded half-waves unequal: peaks of +0.5 and -0.5
    // shifted by 0.1 fold to 0.6 and 0.4, which brings the original pitch back.
    dcBlocker1_.DCBlockProcess(y, y, count);
    deEmphasis_.vDSP_process(y, y, count);
    for (int i = 0; i < n; ++i)
        y[i] = std::fabs(y[i]);
    // The rectified signal is never negative, so it carries a large mean, about 0.64 of the peak
    // for a sine, which has to go before the output gains.
    dcBlocker2_.DCBlockProcess(y, y, count);
    volume_.apply(y, n, 0.01f);
    for (int i = 0; i < n; ++i)
        y[i] *= sagNow_.outputGain;
}
