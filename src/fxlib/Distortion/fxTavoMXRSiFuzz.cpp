/*
 * Drives a knee clipper whose bias and lower knee both follow the signal's envelope, so the shape
 * of the distortion changes with playing level. The knobs leave their results in members and in
 * sagNow_, which processBlock combines block by block. Here the sag mode picks the cutoff of the
 * low-pass before the clipper, so sag changes the tone going in as well as the gains.
 */
#include "Distortion/fxTavoMXRSiFuzz.h"

namespace {

constexpr fuzz::KneeClipper kKnee{0.038f, 150.0f, -0.095f, 60.0f};
constexpr float kOutputScale = 5.6234131f; // +15 dB
constexpr float kVolumeTrim = 0.79432821f; // -2 dB
constexpr float kGate = 0.0089125102f;     // -41 dB

constexpr std::array<SagSettings, 3> kSagModes = {{
    {0.001f, 1.5848932f, 1.0f, 1.0f, 500.0f},
    {0.003f, 3.1622777f, 0.50118721f, 0.70794576f, 300.0f},
    {0.004f, 3.9810719f, 0.35481340f, 0.56234133f, 250.0f},
}};

} // namespace

// An envelope of 0.1 gives d = 0.0911 and a shift of 0.0273 / 2.156 = 0.0127, moving the lower
// knee from -0.095 to about -0.082. The limit of 0.0286 leaves it near -0.066, so it cannot cross
// zero. The negated test also sends a NaN to 0.
float fxTavoMXRSiFuzz::kneeShift(float e)
{
    if (!(e > kGate))
        return 0.0f;
    const float d = e - kGate;
    return 0.3f * d / (10.5f * d + 1.2f);
}

namespace {

constexpr auto kParams = FuzzMember::params(0.8f, 0.9f);

} // namespace

fxTavoMXRSiFuzz::fxTavoMXRSiFuzz()
    : FuzzMember(kParams)
{
    applyDefaults();
    onSampleRateChanged();
}

void fxTavoMXRSiFuzz::applyParameter(int index, float v)
{
    const float fs = rate();
    if (index == kVolume) {
        // The trim is part of the target, so the glide in processBlock covers it too.
        volume_.target = fuzz::volumeTarget(v, 0.0f, 6.0f) * kVolumeTrim;
    } else if (index == kGain) {
        shelfDb_ = fuzz::siliconShelfDb(v);
        drive_ = fuzz::fromDb(fuzz::siliconDriveDb(v));
        gainShelf_.setHS(shelfDb_, 1000.0f, 2.0f, fs);
    } else {
        const SagSettings& s = selectSag(v, kSagModes);
        lowPass_.setLPF(s.filter, fs);
    }
}

void fxTavoMXRSiFuzz::onSampleRateChanged()
{
    const float fs = rate();
    core_.prepare(blockCapacity(), fs);
    highPass_.setHP(0.0f, 80.0f, 0.7f, fs);
    // Only a starting value: reapplying kSag below replaces it with the cutoff of the selected
    // mode.
    lowPass_.setLPF(500.0f, fs);
    const float cuts[4][2] = {{-3.0f, 30.0f}, {-5.0f, 60.0f}, {-9.0f, 120.0f}, {-3.0f, 250.0f}};
    for (size_t i = 0; i < cuts_.size(); ++i)
        cuts_[i].setPK(cuts[i][0], cuts[i][1], 0.7f, fs);
    dcBlocker_.DCBlockSetFc(5.0f, fs);
    reapply({kVolume, kGain, kSag});
}

void fxTavoMXRSiFuzz::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    FilterSeries input;
    input.add(highPass_);
    input.add(gainShelf_);
    input.addLowPass(lowPass_);
    input.process(x, y, n);
    const float g = drive_ * sagNow_.clipGain;
    core_.process(
        y, n, sagNow_.envelopeGain, fuzz::curveSiFuzz, 0.0f, false, sagNow_.offset, [](int) {},
        [&](float s, float bias, float e) {
            // The envelope passed in by the core moves the knee sample by sample; the upper knee
            // stays where it is.
            return kKnee.clip((s - bias) * g, kKnee.lowerKnee + kneeShift(e)) * kOutputScale;
        });
    // The resting offset out before the cuts: they are unity at DC, and a
    // low cut fed a constant would hold a rounding limit cycle around it.
    dcBlocker_.DCBlockProcess(y, y, count);
    runSeries(y, n, {&cuts_[0], &cuts_[1], &cuts_[2], &cuts_[3]});
    volume_.apply(y, n, 0.01f);
    for (int i = 0; i < n; ++i)
        y[i] *= sagNow_.outputGain;
}
