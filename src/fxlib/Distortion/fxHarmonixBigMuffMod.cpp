/*
 * Maps three knobs to a fuzz voice and runs it block by block. Drive is stored as a gain that the
 * next block uses whole, while tone only sets a target that stepControls approaches, redesigning
 * the four tone filters at each step. processBlock clips a narrowed band and mixes the clean input
 * back in ahead of the tone filters and volume, so those shape both signals. The fixed filters and
 * the oversampled stage depend on the sample rate, so onSampleRateChanged has to run before audio
 * does; the constructor calls it once.
 */
#include "Distortion/fxHarmonixBigMuffMod.h"

#include "Common/Taper.h"
#include "Distortion/DriveSections.h"

#include <cmath>

namespace {

constexpr std::array<FxParam, fxHarmonixBigMuffMod::kNumParams> kParams = {{
    {.name = "Volume", .defaultValue = 0.75f},
    {.name = "Tone", .defaultValue = 0.4f},
    {.name = "Drive", .defaultValue = 0.7f},
}};

constexpr float kClipOut = 0.18407719f; // -14.7 dB
constexpr float kBlend = 0.35f;

} // namespace

std::array<fxHarmonixBigMuffMod::ToneDesign, 4> fxHarmonixBigMuffMod::toneDesign(float t)
{
    // Both halves give the same design at t = 0.5 (gains 0, 2.7, -5.7 and -1.5 dB, peaks at 825
    // and 236 Hz), so a glide across the middle makes no jump. Change one half and the other has
    // to follow.
    if (t < 0.5f)
        return {{{8.0f - 16.0f * t, 1000.0f + 100.0f * t, 4.0f},
                 {38.0f * t - 16.3f, 1000.0f + 300.0f * t, 2.0f},
                 {15.3f - 42.0f * t, 2000.0f - 2350.0f * t, 0.4f + 0.6f * t},
                 {14.2f * t - 8.6f, 365.0f - 258.0f * t, 0.4f + 1.2f * t}}};
    return {{{4.8f - 9.6f * t, 1000.0f + 100.0f * t, 4.0f},
             {17.8f * t - 6.2f, 1000.0f + 300.0f * t, 2.0f},
             {11.4f * t - 11.4f, 1150.0f - 650.0f * t, 0.4f + 0.6f * t},
             {3.0f - 9.0f * t, 212.0f + 48.0f * t, 1.3f - 0.6f * t}}};
}

fxHarmonixBigMuffMod::fxHarmonixBigMuffMod()
    : DriveFx(kParams)
{
    volume_.setType(3);
    applyDefaults();
    onSampleRateChanged();
}

void fxHarmonixBigMuffMod::applyParameter(int index, float v)
{
    if (index == kVolume)
        volume_.setKnob(0.75f * v);
    else if (index == kTone)
        toneTarget_ = v;
    else
        drive_ = std::pow(10.0f, (79.0f * Taper::law(5, v) + 54.2f) / 20.0f);
}

void fxHarmonixBigMuffMod::updateToneKnob()
{
    // Reads the glided tone_, not toneTarget_, so a rate change in mid-glide redesigns the filters
    // without skipping ahead.
    const auto design = toneDesign(tone_);
    const float fs = rate();
    toneFilters_[0].setLS(design[0].gainDb, design[0].hz, design[0].q, fs);
    toneFilters_[1].setHS(design[1].gainDb, design[1].hz, design[1].q, fs);
    toneFilters_[2].setPK(design[2].gainDb, design[2].hz, design[2].q, fs);
    toneFilters_[3].setPK(design[3].gainDb, design[3].hz, design[3].q, fs);
}

void fxHarmonixBigMuffMod::onSampleRateChanged()
{
    const float fs = rate();
    reapply({kDrive, kTone, kVolume});
    lowCut_.setLS(-48.0f, 200.0f, 3.0f, fs);
    highCut_.setHS(-31.3f, 1420.0f, 3.0f, fs);
    postPeak_.setPK(3.0f, 174.0f, 0.7f, fs);
    postShelf_.setLS(6.0f, 200.0f, 3.0f, fs);
    updateToneKnob();
    stage_.prepare(4, blockCapacity(), fs);
    dcBlocker1_.DCBlockSet(0.997f);
    dcBlocker2_.DCBlockSet(0.997f);
}

void fxHarmonixBigMuffMod::stepControls()
{
    tone_ += (toneTarget_ - tone_) * 0.1f;
    updateToneKnob();
}

void fxHarmonixBigMuffMod::processBlock(const float* x, float* y, int n)
{
    const unsigned count = static_cast<unsigned>(n);
    FilterSeries input;
    input.add(lowCut_);
    input.add(highCut_);
    input.process(x, y, n);
    dcBlocker1_.DCBlockProcess(y, y, count);
    const float drive = drive_;
    stage_.process(y, n, [drive](float* s, int m) {
        for (int i = 0; i < m; ++i) {
            const float u = s[i] * drive;
            // Small inputs see a slope of 0.1 and large ones approach 0.25 / 0.05 = 5; after
            // kClipOut the output stays within about 0.92 however high the drive.
            s[i] = 0.25f * u / (0.05f * std::fabs(u) + 2.5f) * kClipOut;
        }
    });
    dcBlocker2_.DCBlockProcess(y, y, count);
    // Needs x still unprocessed although y has been overwritten, so the two buffers must not
    // overlap. The weights 0.35 and 0.65 sum to 1; adjust them together.
    for (int i = 0; i < n; ++i)
        y[i] = kBlend * y[i] + 0.65f * x[i];
    runSeries(y, n, {&postPeak_, &postShelf_, &toneFilters_[0], &toneFilters_[1], &toneFilters_[2], &toneFilters_[3]});
    volume_.process(y, y, count);
}
