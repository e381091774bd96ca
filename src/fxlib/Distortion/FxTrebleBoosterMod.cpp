/*
 * Scales and filters the input, then drives it through an oversampled shaping curve. The one knob
 * acts along two paths: applyParameter hands it to the taper directly and stores a target, toward
 * which stepControls glides before redesigning the shelf. A rate change leaves the shelf flat
 * until the next control step.
 */
#include "Distortion/FxTrebleBoosterMod.h"

#include "Common/filters/FilterSeries.h"

namespace {

constexpr std::array<FxParam, FxTrebleBoosterMod::kNumParams> kParams = {{
    {.name = "Drive", .defaultValue = 0.5f},
}};

} // namespace

// Continuous at the 0.4 corner, linear above it: d = 0.7 gives 4.5 * 0.3 / 0.6 = 2.25 dB.
float FxTrebleBoosterMod::shelfDb(float d)
{
    return d >= 0.4f ? 4.5f * (d - 0.4f) / 0.6f : 0.0f;
}

FxTrebleBoosterMod::FxTrebleBoosterMod()
    : DriveFx(kParams)
{
    curve_.setRationalBias(3.9810719f, 1.0f, 0.2f, -0.60028f, 1.0f, 0.49206388f, -2.206259f, 1.0f, -0.64786649f,
                           1.3620616f);
    taper_.setType(3);
    onSampleRateChanged();
    applyDefaults();
}

void FxTrebleBoosterMod::applyParameter(int, float v)
{
    taper_.setKnob(v);
    driveTarget_ = v;
}

void FxTrebleBoosterMod::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(2, blockCapacity(), fs);
    dcBlocker1_.DCBlockSet(0.997f);
    dcBlocker2_.DCBlockSet(0.997f);
    highPass_.setHPF(100.0f, fs);
    lowCut_.setLS(-12.0f, 574.0f, 4.0f, fs);
    shelf_.setHS(0.0f, 1420.0f, 4.0f, fs);
    reapply({kDrive});
}

void FxTrebleBoosterMod::stepControls()
{
    // A tenth of the gap per call: from 0.5 toward 1 it reads 0.55, then 0.595.
    drive_ += (driveTarget_ - drive_) * 0.1f;
    shelf_.setHS(shelfDb(drive_), 1420.0f, 4.0f, rate());
}

void FxTrebleBoosterMod::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    for (int i = 0; i < n; ++i)
        y[i] = 0.707f * x[i];
    FilterSeries input;
    input.addHighPass(highPass_);
    input.add(shelf_);
    input.add(lowCut_);
    input.process(y, y, n);
    taper_.process(y, y, count);
    dcBlocker1_.DCBlockProcess(y, y, count);
    stage_.process(y, n, [this](float* s, int m) { curve_.rationalBiasProcess(s, s, static_cast<unsigned>(m)); });
    dcBlocker2_.DCBlockProcess(y, y, count);
}
