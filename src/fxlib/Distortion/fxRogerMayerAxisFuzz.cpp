/*
 * Turns the volume, gain and sag knobs into filter designs and gains, then runs each block through
 * them. applyParameter stores what a knob setting means, and processBlock reads those members
 * together with the sag values in sagNow_. Several designs depend on the sample rate, so
 * onSampleRateChanged sets the fixed filters first and then reapplies the three knobs. The gliding
 * volume and the lift's past samples carry over from one block to the next.
 */
#include "Distortion/fxRogerMayerAxisFuzz.h"

#include "Distortion/DriveCurves.h"

namespace {

constexpr fuzz::KneeClipper kKnee{0.17f, 18.0f, -0.47f, 18.0f};
constexpr float kClipScale = 5.6234131f; // +15 dB
constexpr float kLift = 0.4f;

// Drive dB, shelf dB, envelope gain dB, low-pass Hz.
constexpr KnobVoicing<7, 4> kGainLaw{{0.0f, 0.25f, 0.38f, 0.5f, 0.62f, 0.75f, 1.0f},
                                     {{{0.0f, 1.0f, 3.0f, 6.0f, 9.0f, 20.0f, 38.0f},
                                       {13.0f, 12.0f, 9.0f, 6.0f, 4.0f, 0.0f, 0.0f},
                                       {-6.0f, -6.0f, -6.0f, -6.0f, -3.0f, 3.0f, 6.0f},
                                       {15000.0f, 15000.0f, 15000.0f, 15000.0f, 15000.0f, 3000.0f, 500.0f}}}};

constexpr std::array<SagSettings, 3> kSagModes = {{
    {-0.0003f, 1.0f, 1.0f, 1.0f, 0.0f},
    {-0.0005f, 1.0901845f, 0.84139514f, 0.84139514f, -3.0f},
    {-0.001f, 1.1885022f, 0.70794576f, 0.70794576f, -5.0f},
}};

constexpr auto kParams = FuzzMember::params(0.9f, 0.8f);

} // namespace

fxRogerMayerAxisFuzz::fxRogerMayerAxisFuzz()
    : FuzzMember(kParams)
{
    applyDefaults();
    onSampleRateChanged();
}

void fxRogerMayerAxisFuzz::applyParameter(int index, float v)
{
    const float fs = rate();
    if (index == kVolume) {
        volume_.target = fuzz::volumeTarget(v);
    } else if (index == kGain) {
        drive_ = fuzz::fromDb(kGainLaw(0, v));
        gainShelf_.setHS(kGainLaw(1, v), 1000.0f, 2.6f, fs);
        knobEnvelopeGain_ = fuzz::fromDb(kGainLaw(2, v));
        gainLowPassHz_ = kGainLaw(3, v);
        // Only the design is clamped: gainLowPassHz_ keeps the table's cutoff, so 15 kHz still
        // gives a valid filter at a low sample rate.
        gainLowPass_.setLPF(clampBelowNyquist(gainLowPassHz_, fs), fs);
    } else {
        const SagSettings& s = selectSag(v, kSagModes);
        sagShelf_.setHS(s.filter, 1000.0f, 2.2f, fs);
    }
}

void fxRogerMayerAxisFuzz::onSampleRateChanged()
{
    const float fs = rate();
    core_.prepare(blockCapacity(), fs);
    highPass_.setHP(0.0f, 60.0f, 0.7f, fs);
    peaks_[0].setPK(-4.0f, 200.0f, 0.7f, fs);
    peaks_[1].setPK(-3.0f, 400.0f, 0.7f, fs);
    peaks_[2].setPK(2.6f, 1600.0f, 0.7f, fs);
    dcBlocker_.DCBlockSetFc(5.0f, fs);
    // One sample at 48 kHz and two at 96 kHz span the same 20.8 microseconds, so the lift is
    // strongest near 24 kHz at both rates.
    liftDelay_ = fs <= 48000.0f ? 1 : 2;
    reapply({kVolume, kGain, kSag});
}

void fxRogerMayerAxisFuzz::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    FilterSeries input;
    input.add(highPass_);
    input.add(gainShelf_);
    input.addLowPass(gainLowPass_);
    input.add(sagShelf_);
    input.process(x, y, n);
    // At gain 0.5 the drive is 6 dB, so with a sag clip gain of 1 this is about 2.0 * 5.62 = 11.2,
    // and the 0.17 knee is met about 0.015 above the bias.
    const float g = drive_ * kClipScale * sagNow_.clipGain;
    core_.process(
        y, n, knobEnvelopeGain_ * sagNow_.envelopeGain, fuzz::curveRogerMayer, 0.0f, false, sagNow_.offset, [](int) {},
        [&](float s, float bias, float) { return kKnee((s - bias) * g); });
    // y + 0.4 (y - y D samples earlier), the past carried across blocks.
    float p1 = past_[0], p2 = past_[1];
    // p1 and p2 hold samples from before the lift, so it never feeds back: with a delay of one, a
    // step from 0 to 1 gives 1.4 and then 1.
    for (int i = 0; i < n; ++i) {
        const float now = y[i];
        const float before = liftDelay_ == 1 ? p1 : p2;
        y[i] = now + kLift * (now - before);
        p2 = p1;
        p1 = now;
    }
    past_[0] = p1;
    past_[1] = p2;
    runSeries(y, n, {&peaks_[0], &peaks_[1], &peaks_[2]});
    volume_.apply(y, n, 0.01f);
    for (int i = 0; i < n; ++i)
        y[i] *= sagNow_.outputGain;
    dcBlocker_.DCBlockProcess(y, y, count);
}
