/*
 * Turns knob values into gains and filter corners and runs each block through a fuzz chain. The
 * input filters write x into y, and the bias stage, output filters, volume and sign flip then work
 * on y in place. sagNow_ supplies the bias, clip and output settings of that chain, while the
 * low-pass corner comes straight from the selected sag row.
 */
#include "Distortion/fxMarshallSupaFuzz.h"

#include "Distortion/DriveCurves.h"

namespace {

constexpr fuzz::KneeClipper kKnee{0.075f, 25.0f, -0.088f, 10.0f};
constexpr float kClipScale = 56.234131f; // +35 dB
constexpr float kFloor = 0.0059566228f;

// The middle columns are linear gains: 4, 5 and 6 dB, then 0, -3 and -6 dB, then 0, -1.5 and -3
// dB. The last is the low-pass corner in Hz.
constexpr std::array<SagSettings, 3> kSagModes = {{
    {-0.0005f, 1.5848932f, 1.0f, 1.0f, 600.0f},
    {-0.001f, 1.7782794f, 0.70794576f, 0.84139514f, 500.0f},
    {-0.0015f, 1.9952623f, 0.50118721f, 0.70794576f, 300.0f},
}};

} // namespace

float fxMarshallSupaFuzz::driveDb(float v)
{
    static constexpr std::array<float, 6> xs = {0.0f, 0.38f, 0.5f, 0.62f, 0.75f, 1.0f};
    static constexpr std::array<float, 6> ys = {0.0f, 3.0f, 6.0f, 9.0f, 12.0f, 18.0f};
    return polyline(xs, ys, v);
}

namespace {

constexpr auto kParams = FuzzMember::params(0.8f, 0.5f);

} // namespace

fxMarshallSupaFuzz::fxMarshallSupaFuzz()
    : FuzzMember(kParams)
{
    applyDefaults();
    onSampleRateChanged();
}

void fxMarshallSupaFuzz::applyParameter(int index, float v)
{
    if (index == kVolume) {
        volume_.target = fuzz::volumeTarget(v, 9.0f);
    } else if (index == kGain) {
        drive_ = fuzz::fromDb(driveDb(v));
    } else {
        const SagSettings& s = selectSag(v, kSagModes);
        lowPassHz_ = s.filter;
        lowPass_.setLPF(lowPassHz_, rate());
    }
}

void fxMarshallSupaFuzz::onSampleRateChanged()
{
    const float fs = rate();
    core_.prepare(blockCapacity(), fs);
    highPass_.setHP(0.0f, 60.0f, 0.7f, fs);
    outputHighPass_.setHPF(170.0f, fs);
    lowPass_.setLPF(600.0f, fs);
    cuts_[0].setPK(-4.0f, 200.0f, 0.7f, fs);
    cuts_[1].setPK(-6.0f, 400.0f, 0.7f, fs);
    // Comes last because the kSag case sets the low-pass corner again from the selected row,
    // replacing the 600 Hz above.
    reapply({kVolume, kGain, kSag});
}

void fxMarshallSupaFuzz::processBlock(const float* x, float* y, int n)
{
    FilterSeries input;
    input.add(highPass_);
    input.addLowPass(lowPass_);
    input.process(x, y, n);
    // At gain 0.5 the drive is 6 dB, so with a clipGain of 1 the factor is 41 dB, about 112.
    const float g = drive_ * kClipScale * sagNow_.clipGain;
    core_.process(
        y, n, sagNow_.envelopeGain, fuzz::curveFuzz, kFloor, true, sagNow_.offset, [](int) {},
        [&](float s, float bias, float) { return kKnee((s - bias) * g); });
    FilterSeries output;
    output.addHighPass(outputHighPass_);
    output.add(cuts_[0]);
    output.add(cuts_[1]);
    output.process(y, y, n);
    volume_.apply(y, n, 0.01f);
    for (int i = 0; i < n; ++i)
        y[i] = -y[i] * sagNow_.outputGain;
}
