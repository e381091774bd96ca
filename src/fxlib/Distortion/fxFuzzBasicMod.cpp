/*
 * Turns the input into a fuzz by passing a darkened copy through the shared fuzz core with a knee
 * clipper, then filtering, levelling and inverting it. Both knobs only set targets: stepControls
 * moves the drive gain a tenth of the way at a time, and processBlock glides the volume sample by
 * sample.
 */
#include "Distortion/fxFuzzBasicMod.h"

#include "Common/Taper.h"
#include "Distortion/DriveCurves.h"

#include <array>

namespace {

constexpr std::array<FxParam, fxFuzzBasicMod::kNumParams> kParams = {{
    {.name = "Volume", .defaultValue = 1.0f},
    {.name = "Gain", .defaultValue = 0.5f},
}};

constexpr float kEnvelopeGain = 1.7782794f; // +5 dB
constexpr float kFloor = 0.0059566228f;     // 10^-2.225
constexpr float kOffset = -0.001f;
// The two parts come to +32 dB, so the gain law's lowest point of -32 dB leaves unity drive and
// its top of +6 dB gives +38 dB.
constexpr float kDriveScale = 56.234131f * 0.70794576f; // +35 dB, -3 dB
constexpr float kTrim = 0.84139514f;                    // -1.5 dB
constexpr fuzz::KneeClipper kKnee{0.075f, 25.0f, -0.088f, 10.0f};

} // namespace

float fxFuzzBasicMod::gainLawDb(float p)
{
    static constexpr std::array<float, 5> xs = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    static constexpr std::array<float, 5> ys = {-32.0f, -18.0f, -10.0f, 0.0f, 6.0f};
    // A p of 0.6 lies 0.4 of the way from -10 to 0 dB, giving -6 dB.
    return polyline(xs, ys, p);
}

fxFuzzBasicMod::fxFuzzBasicMod()
    : DriveFx(kParams)
{
    applyDefaults();
    onSampleRateChanged();
    // Starts the gain on its target, so the first blocks do not glide from the initial 1.
    gain_ = gainTarget_;
}

void fxFuzzBasicMod::applyParameter(int index, float v)
{
    if (index == kVolume)
        volume_.target = fuzz::volumeTarget(0.85f * v, 9.0f);
    else
        gainTarget_ = fuzz::fromDb(gainLawDb(Taper::law(0, v)));
}

void fxFuzzBasicMod::reset()
{
    core_.clearFollower();
    // The volume climbs again from silence after a reset, while the drive gain keeps its value.
    volume_.value = 0.0f;
}

void fxFuzzBasicMod::onSampleRateChanged()
{
    const float fs = rate();
    core_.prepare(blockCapacity(), fs);
    outputLowPass_.setLPF(11000.0f, fs);
    inputLowPass_.setLPF(550.0f, fs);
    reapply({kVolume, kGain});
}

void fxFuzzBasicMod::stepControls()
{
    gain_ += (gainTarget_ - gain_) * 0.1f;
}

void fxFuzzBasicMod::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    inputLowPass_.LPF_Process(x, y, count);
    const float g = gain_ * kDriveScale;
    // The DC term is the clipper's answer to the bias alone, taken at every
    // sample, so the resting offset cancels however the stream is cut into
    // blocks.
    core_.process(
        y, n, kEnvelopeGain, fuzz::curveFuzz, kFloor, true, kOffset, [](int) {},
        [&](float s, float bias, float) { return kKnee((s - bias) * g) - kKnee(-bias * g); });
    outputLowPass_.LPF_Process(y, y, count);
    volume_.apply(y, n, 0.01f);
    for (int i = 0; i < n; ++i)
        y[i] = -y[i] * kTrim;
}
