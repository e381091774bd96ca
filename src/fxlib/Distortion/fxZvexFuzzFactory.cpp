/*
 * Runs the input through a filtered, envelope-biased clipper, adds an octave voice made from the
 * clipped signal, and mixes the result with the untouched input. applyParameter stores gains and
 * redesigns the knob-dependent shelves, and onSampleRateChanged redoes everything tied to the rate
 * before it reapplies the five knobs. processBlock builds the wet signal in y and needs x intact
 * until its last loop.
 */
#include "Distortion/fxZvexFuzzFactory.h"

#include <algorithm>

namespace {

constexpr std::array<FxParam, fxZvexFuzzFactory::kNumParams> kParams = {{
    {.name = "Volume", .defaultValue = 0.8f},
    {.name = "Gain", .defaultValue = 0.9f},
    {.name = "Tone", .defaultValue = 0.5f},
    {.name = "Blend", .defaultValue = 1.0f},
    {.name = "Octave", .defaultValue = 0.0f},
}};

constexpr float kEnvelopeGain = 1.5848932f; // +4 dB
constexpr float kBiasOffset = 0.001f;
constexpr float kMakeUp = 5.623413f; // +15 dB
constexpr float kTrim = 0.7943282f;  // -2 dB
constexpr fuzz::KneeClipper kKnee{0.038f, 150.0f, -0.095f, 60.0f};
constexpr float kGate = 0.0089125f; // -41 dB

// At b = 0.1 the knee moves by about 0.0127, and however large b grows the shift stays below 0.3 /
// 10.5 = 0.0286, so the lower knee of -0.095 remains negative. A NaN fails the comparison and
// gives 0.
float kneeShift(float b)
{
    if (!(b > kGate))
        return 0.0f;
    const float d = b - kGate;
    return 0.3f * d / (10.5f * d + 1.2f);
}

} // namespace

// Neighbouring segments meet at their ends, for instance at -45 dB for k = 0.13 and -6 dB for k =
// 0.75, so the level never jumps. The default knob of 0.8 gives k = 0.72 and about -7.4 dB. Zero
// still gives -100 dB, not full silence.
float fxZvexFuzzFactory::volumeDb(float k)
{
    if (k <= 0.13f)
        return 55.0f * k / 0.13f - 100.0f;
    if (k <= 0.25f)
        return 12.0f * (k - 0.13f) / 0.12f - 45.0f;
    if (k <= 0.38f)
        return 8.0f * (k - 0.25f) / 0.13f - 33.0f;
    if (k <= 0.5f)
        return 7.0f * (k - 0.38f) / 0.12f - 25.0f;
    if (k <= 0.62f)
        return 6.0f * (k - 0.5f) / 0.12f - 18.0f;
    if (k <= 0.75f)
        return 6.0f * (k - 0.62f) / 0.13f - 12.0f;
    return 48.0f * (k - 0.75f) - 6.0f;
}

fxZvexFuzzFactory::fxZvexFuzzFactory()
    : DriveFx(kParams)
{
    applyDefaults();
    onSampleRateChanged();
}

void fxZvexFuzzFactory::applyParameter(int index, float v)
{
    const float fs = rate();
    switch (index) {
    case kVolume: volume_.target = fuzz::fromDb(volumeDb(0.9f * v)) * kTrim; break;
    case kGain:
        gainShelf_.setHS(fuzz::siliconShelfDb(v), 1000.0f, 2.0f, fs);
        drive_ = fuzz::fromDb(fuzz::siliconDriveDb(v));
        break;
    case kTone: toneShelf_.setHS(12.0f * v - 12.0f, 1500.0f, 0.7f, fs); break;
    case kBlend: blend_ = v; break;
    default: octaveLevel_ = v; break;
    }
}

void fxZvexFuzzFactory::reset()
{
    core_.clearFollower();
    // The level restarts from silence and glides up to its unchanged target, covering about 63 %
    // of the way in the first 100 samples.
    volume_.value = 0.0f;
}

void fxZvexFuzzFactory::onSampleRateChanged()
{
    const float fs = rate();
    octave_.setType(0);
    octave_.prepare(fs, blockCapacity());
    octaveVoice_.reserve(blockCapacity());
    core_.prepare(blockCapacity(), fs);
    highPass_.setHP(0.0f, 80.0f, 0.7f, fs);
    lowPass_.setLPF(500.0f, fs);
    setDCBlocker(dcBlocker_, 0.997f);
    const float peaks[4][2] = {{-3.0f, 30.0f}, {-5.0f, 60.0f}, {-9.0f, 120.0f}, {-3.0f, 250.0f}};
    for (size_t i = 0; i < peaks_.size(); ++i)
        peaks_[i].setPK(peaks[i][0], peaks[i][1], 0.7f, fs);
    reapply({kVolume, kGain, kTone, kOctave, kBlend});
}

void fxZvexFuzzFactory::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    float* octave = octaveVoice_.resizeTo(n);
    FilterSeries input;
    input.add(highPass_);
    input.add(gainShelf_);
    input.addLowPass(lowPass_);
    input.process(x, y, n);
    const float g = drive_;
    core_.process(
        y, n, kEnvelopeGain, fuzz::curveSiFuzz, 0.0f, false, kBiasOffset, [](int) {},
        [&](float s, float bias, float e) {
            return kMakeUp * kKnee.clip((s - bias) * g, kKnee.lowerKnee + kneeShift(e));
        });
    // The DC blocker leads the series, so the clipper's resting offset is taken out ahead of both
    // the peaks and the octave voice.
    runSeries(y, n, {&dcBlocker_, &peaks_[0], &peaks_[1], &peaks_[2], &peaks_[3]});
    octave_.process(y, octave, n);
    // The octave is added before the tone shelf, so the tone knob shapes both voices.
    for (int i = 0; i < n; ++i)
        y[i] = y[i] + octaveLevel_ * octave[i];
    toneShelf_.vDSP_process(y, y, count);
    const float blend = blend_, dry = 1.0f - blend_;
    float level = volume_.value;
    const float target = volume_.target;
    // Volume scales only the wet share: at blend 0 the output is the plain input whatever the
    // volume. x is read here after y has been overwritten, so the two buffers must not overlap.
    for (int i = 0; i < n; ++i) {
        level += (target - level) * 0.01f;
        y[i] = y[i] * blend * level + x[i] * dry;
    }
    volume_.value = level;
}
