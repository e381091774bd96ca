#include "Distortion/fxVoxV810ValveTone.h"

#include "Common/DspMath.h"

#include <algorithm>

namespace {

constexpr std::array<FxParam, fxVoxV810ValveTone::kNumParams> kParams = {{
    {.name = "Volume", .defaultValue = 0.5f},
    {.name = "Gain", .defaultValue = 0.6f},
    {.name = "Tone", .defaultValue = 0.4f},
}};

// The curve clips hard at its limits; at the bare rate what that folds back
// reaches -58 dB at full gain, at twice the rate it stays below -60 dB.
constexpr int kFactor = 2;

} // namespace

fxVoxV810ValveTone::fxVoxV810ValveTone()
    : DriveFx(kParams)
{
    // The 6G6GB valve's curve, +6 dB into it, biased at 0.2; no offset is
    // taken out (silence gives about 0.0549, which the DC blocker after it
    // removes).
    curve_.setRationalBias(1.9952624f, 1.0f, 0.2f, -0.60028f, 1.0f, 0.49206388f, -2.206259f, 1.0f, -0.6478665f,
                           1.3620616f);
    gain_.setType(3);
    onSampleRateChanged();
    applyDefaults();
}

void fxVoxV810ValveTone::applyParameter(int index, float v)
{
    switch (index) {
    case kVolume:
        volumeTarget_ = dbToGain(24.0f * v - 14.0f);
        break;
    case kGain:
        gain_.setKnob(v);
        break;
    case kTone:
        toneHz_ = 1500.0f + 8500.0f * v;
        tone_.setLPF(toneHz_, rate());
        break;
    }
}

void fxVoxV810ValveTone::reset()
{
    inputHighPass_.clearState();
    dcBlockerIn_.clearState();
    dcBlockerOut_.clearState();
    tone_.clearState();
    stage_.clear();
}

void fxVoxV810ValveTone::onSampleRateChanged()
{
    stage_.prepare(kFactor, blockCapacity(), rate());
    dcBlockerIn_.DCBlockSet(0.997f);
    dcBlockerOut_.DCBlockSet(0.997f);
    inputHighPass_.setHPF(150.0f, rate());
    reapply({kTone});
}

void fxVoxV810ValveTone::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    std::copy(x, x + n, y);
    inputHighPass_.HPF_Process(y, y, count);
    gain_.process(y, y, count);
    dcBlockerIn_.DCBlockProcess(y, y, count);
    stage_.process(y, n, [this](float* s, int m) { curve_.rationalBiasProcess(s, s, static_cast<unsigned>(m)); });
    dcBlockerOut_.DCBlockProcess(y, y, count);
    tone_.LPF_Process(y, y, count);
    float g = volume_;
    for (int i = 0; i < n; ++i) {
        g += 0.01f * (volumeTarget_ - g);
        y[i] *= g;
    }
    volume_ = g;
}
