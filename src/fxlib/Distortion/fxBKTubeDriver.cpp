#include "Distortion/fxBKTubeDriver.h"

#include "Common/DspMath.h"
#include "Distortion/DriveSections.h"

namespace {

constexpr std::array<FxParam, fxBKTubeDriver::kNumParams> kParams = {{
    {.name = "Level", .defaultValue = 0.7f},
    {.name = "Treble", .defaultValue = 0.35f},
    {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Drive", .defaultValue = 0.27f},
}};

// Three times the rate with the curve averaged over half steps: at full drive
// the tube curve clips hard at its limits, and at twice the rate what folds
// back would reach -42 dB.
constexpr int kFactor = 3;
constexpr float kPostCurveGain = 1.0f;
constexpr float kTrim = 0.36f;

} // namespace

fxBKTubeDriver::fxBKTubeDriver()
    : DriveFx(kParams)
{
    // The 12AX7 curve with its offset taken at a bias of 0.2, then worked at
    // 0.25: silence leaves the offset P(0.25) - P(0.2), which the DC blocker
    // removes.
    curve_.setPoly4Bias(1.0f, 1.0f, 0.2f, -0.61768f, 0.83328f, 0.47988397f, -1.7458496f, -1.4632617f, 0.82414556f,
                        1.0662631f);
    curve_.poly4SetCurve(0);
    curve_.setBias(0.25f);
    level_.setType(3);
    applyDefaults();
    onSampleRateChanged();
}

void fxBKTubeDriver::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kLevel:
        level_.setKnob(0.55f * v);
        break;
    case kTreble:
        treble_.setHS(10.0f * v, 2000.0f, 3.0f, fs);
        break;
    case kBass:
        bass_.setPK(12.0f * v + 4.0f, 100.0f - 40.0f * v, 0.1f, fs);
        break;
    case kDrive:
        driveDb_ = 16.0f * v + 24.0f;
        driveGain_ = dbToGain(driveDb_);
        driveLowPassHz_ = 5000.0f - 3800.0f * v;
        driveLowPass_.setLPF(driveLowPassHz_, fs);
        break;
    }
}

void fxBKTubeDriver::reset()
{
    inputHighPass_.clearState();
    driveLowPass_.clearState();
    dcBlocker_.clearHistory();
    treble_.clearHistory();
    bass_.clearHistory();
    stage_.clear();
    shaper_.clear(tubeQuartic(curve_));
}

void fxBKTubeDriver::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    shaper_.prepare(blockCapacity() * stage_.factor(), true);
    inputHighPass_.setHPF(1000.0f, fs);
    setDCBlocker(dcBlocker_, 0.997f);
    reapply({kDrive, kTreble, kBass, kLevel});
}

void fxBKTubeDriver::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    for (int i = 0; i < n; ++i)
        y[i] = x[i] * driveGain_;
    FilterSeries input;
    input.addHighPass(inputHighPass_);
    input.addLowPass(driveLowPass_);
    input.process(y, y, n);
    const TubeQuarticCurve curve = tubeQuartic(curve_);
    stage_.process(y, n, [this, &curve](float* s, int m) { shaper_.process(curve, s, m); });
    FilterSeries output;
    output.add(dcBlocker_);
    output.addGain(kPostCurveGain);
    output.add(treble_);
    output.add(bass_);
    output.process(y, y, n);
    level_.process(y, y, count);
    for (int i = 0; i < n; ++i)
        y[i] *= kTrim;
}
