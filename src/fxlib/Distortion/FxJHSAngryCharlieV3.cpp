/*
 * Boosts and shapes the input with five filters, clips it at three times the rate, then runs the
 * shelves, the tone filters and the level at the effect's own rate. Knob changes only set targets;
 * stepControls moves the positions and redesigns the filters whose knobs moved. The three tone
 * filters are designed together, because their designs depend on one another's knobs.
 */
#include "Distortion/FxJHSAngryCharlieV3.h"

#include "Common/DspMath.h"
#include "Common/Taper.h"
#include "Distortion/DriveSections.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<FxParam, FxJHSAngryCharlieV3::kNumParams> kParams = {{
    {.name = "Gain", .defaultValue = 0.4f},
    {.name = "Bass", .defaultValue = 0.5f},
    {.name = "Mid", .defaultValue = 0.6f},
    {.name = "Treble", .defaultValue = 0.6f},
    {.name = "Volume", .defaultValue = 0.5f},
}};

// Three times the rate with the clipper averaged over half steps: the gain
// peak drives the clipper into a near square, and at twice the rate what
// folds back would reach -52 dB.
constexpr int kFactor = 3;
// Drives the signal into the knee; with the -22 dB that follows, the pair nets to -1 dB.
constexpr float kClipperInputGain = 11.220183f;  // +21 dB
constexpr float kClipperOutputGain = 0.07943282f; // -22 dB

} // namespace

FxJHSAngryCharlieV3::FxJHSAngryCharlieV3()
    : DriveFx(kParams)
{
    updateDriveKnob();
    updateToneKnob();
    applyDefaults();
    onSampleRateChanged();
}

void FxJHSAngryCharlieV3::applyParameter(int index, float v)
{
    switch (index) {
    case kGain:
        gain_.target = voicedKnobMap(v);
        break;
    case kBass:
    case kMid:
    case kTreble:
        // Bass, mid and treble must stay adjacent in the enum, since the offset from kBass is the
        // slot in tone_.
        tone_[static_cast<size_t>(index - kBass)].target = voicedKnobMap(v);
        break;
    case kVolume:
        // Below the middle the taper gives a linear gain; from there the gain rises in dB: 0 dB at
        // 0.5, 4.5 dB at 0.75, 9 dB at 1.
        level_.target = v < 0.5f ? Taper::law(3, 2.0f * v) : dbToGain(9.0f * 2.0f * (v - 0.5f));
        break;
    }
}

void FxJHSAngryCharlieV3::reset()
{
    for (FiltBiquad& f : input_)
        f.clearHistory();
    for (FiltBiquad& f : toneFilters_)
        f.clearHistory();
    clipperShelf_.clearHistory();
    outputShelf_.clearHistory();
    dcBlocker_.clearHistory();
    stage_.clear();
    clipper_.clear(kFamilyKnee);
}

void FxJHSAngryCharlieV3::onSampleRateChanged()
{
    const float fs = rate();
    stage_.prepare(kFactor, blockCapacity(), fs);
    clipper_.prepare(blockCapacity() * stage_.factor(), true);
    // The clipper shelf is linear: run after the decimation, at the shelf's
    // own frequency at the effect's rate, it shapes the band as it would at
    // the oversampled rate, for a fraction of the work.
    clipperShelf_.setHS(-28.0f, 10000.0f, 1.8f, fs);
    input_[4].setPK(2.0f, 4200.0f, 1.0f, fs);
    outputShelf_.setHS(-2.0f, 2500.0f, 2.3f, fs);
    setDCBlocker(dcBlocker_, onePolePole(20.0f, fs));
    // The filter coefficients belong to the old rate, so the designs are marked stale and
    // stepControls redoes them even if no knob moves.
    gain_.designed = kStale;
    for (DesignedKnob& k : tone_)
        k.designed = kStale;
    reapply({kGain, kBass, kMid, kTreble});
}

// Two taper laws meet at 0.53: the lower one's argument reaches 1 there and the upper one's starts
// from 0. A g of 0.765 reads law 5 at 0.5.
float FxJHSAngryCharlieV3::gainPosition(float g)
{
    if (g <= 0.53f)
        return 0.53f * Taper::law(3, g / 0.53f);
    return 0.53f + 0.47f * Taper::law(5, (g - 0.53f) / 0.47f);
}

void FxJHSAngryCharlieV3::updateDriveKnob()
{
    const float fs = rate();
    const float a = gainPosition(gain_.value);
    const KnobVoicing<8, 5>& v = gainVoicing;
    input_[0].setHP(0.0f, 22.0f, 0.7f, fs);
    input_[1].setPK(v(kGainPeakDb, a), v(kGainPeakHz, a), v(kGainPeakQ, a), fs);
    input_[2].setHS(v(kHighShelf4000Db, a), 4000.0f, 1.7f, fs);
    input_[3].setLS(v(kLowShelf70Db, a), 70.0f, 3.5f, fs);
}

FxJHSAngryCharlieV3::ToneDesigns FxJHSAngryCharlieV3::toneDesigns(float x1, float x2, float x3)
{
    // p is the mid knob's signed distance from its middle, -1 to 1, and d2 the same without the
    // sign.
    const float p = 2.0f * (x2 - 0.5f);
    const float d2 = std::fabs(p);
    ToneDesigns t{};

    // In the lowest quarter the mid knob bends the bass peak, weighted by 1 - e, which fades to
    // zero at x1 = 0.25, where the gain meets the next piece at -6.5 dB. With both knobs at 0 the
    // gain is -13 + 2 = -11 dB.
    if (x1 <= 0.25f) {
        const float e = 4.0f * x1;
        if (x2 <= 0.5f)
            t.bass = {6.5f * e - 13.0f + 2.0f * (-p) * (1.0f - e), 10.0f * e + 30.0f, 0.3f - 0.15f * (-p) * (1.0f - e)};
        else
            t.bass = {6.5f * e - 13.0f + 8.0f * p * (1.0f - e), 10.0f * e + 30.0f - 20.0f * p * (1.0f - e),
                      0.3f - 0.1f * p * (1.0f - e)};
    } else if (x1 <= 0.5f) {
        const float e = 4.0f * (x1 - 0.25f);
        t.bass = {6.0f * e - 6.5f, 30.0f, 0.3f + 0.03f * e};
    } else if (x1 <= 0.75f) {
        const float e = 4.0f * (x1 - 0.5f);
        t.bass = {7.0f * e - 0.5f, 30.0f + 20.0f * e, 0.33f + 0.05f * e};
    } else {
        const float c = x1 - 0.75f;
        t.bass = {6.5f + 18.0f * c, 50.0f - 40.0f * c, 0.38f - 0.72f * c * d2};
    }

    // A low bass knob lifts the gain by up to 3.5 dB and a low treble knob raises the frequency by
    // up to 200 Hz; both effects fade out as x2 nears 0.25.
    if (x2 <= 0.25f) {
        const float l = 4.0f * x2;
        float gain = 5.5f * l - 13.0f;
        if (x1 <= 0.25f)
            gain += 14.0f * (0.25f - x1) * (1.0f - l);
        float hz = 620.0f;
        if (x3 <= 0.25f)
            hz += 800.0f * (0.25f - x3) * (1.0f - l);
        t.mid = {gain, hz, 0.3f - 0.035f * l};
    } else if (x2 <= 0.5f) {
        const float l = 4.0f * (x2 - 0.25f);
        t.mid = {7.5f * l - 7.5f, 620.0f, 0.265f - 0.035f * l};
    } else if (x2 <= 0.75f) {
        t.mid = {26.0f * (x2 - 0.25f) - 5.5f, 620.0f, 0.23f};
    } else {
        const float o = 4.0f * (x2 - 0.75f);
        float gain = 7.5f + 2.5f * o;
        if (x3 > 0.5f)
            gain -= 6.0f * (x3 - 0.5f) * o;
        t.mid = {gain, 620.0f + 80.0f * o, 0.23f + 0.07f * o};
    }

    // The pieces join in gain and frequency: -9 dB and 3300 Hz at 0.17, -5 dB and 1500 Hz at 0.25,
    // 8 dB and 2800 Hz at 0.84.
    if (x3 <= 0.17f) {
        const float r = x3 / 0.17f;
        t.treble = {r - 10.0f, 4000.0f - 700.0f * r, 2.0f};
    } else if (x3 <= 0.25f) {
        const float r = 12.5f * (x3 - 0.17f);
        t.treble = {4.0f * r - 9.0f, 3300.0f - 1800.0f * r, 2.0f};
    } else if (x3 <= 0.5f) {
        t.treble = {20.0f * (x3 - 0.25f) - 5.0f, 1500.0f, 2.0f};
    } else if (x3 <= 0.75f) {
        t.treble = {12.0f * (x3 - 0.5f), 1500.0f, 2.0f};
    } else if (x3 <= 0.84f) {
        const float r = (x3 - 0.75f) / 0.09f;
        t.treble = {3.0f + 5.0f * r, 1500.0f + 1300.0f * r, 2.0f};
    } else {
        const float r = (x3 - 0.84f) / 0.16f;
        t.treble = {8.0f + 2.0f * r - 2.0f * d2 * r, 2800.0f + 400.0f * r, 2.0f};
    }

    // With bass and mid both high and treble not, the two peaks give up the same amount, which
    // grows from zero at 0.75 to 1 dB each with both knobs at 1.
    if (x1 > 0.75f && x2 > 0.75f && x3 < 0.75f) {
        const float lower = 2.0f * (x1 - 0.75f) + 2.0f * (x2 - 0.75f);
        t.bass.gainDb -= lower;
        t.mid.gainDb -= lower;
    }
    return t;
}

void FxJHSAngryCharlieV3::updateToneKnob()
{
    const float fs = rate();
    const ToneDesigns t = toneDesigns(tone_[0].value, tone_[1].value, tone_[2].value);
    toneFilters_[0].setPK(t.bass.gainDb, t.bass.hz, t.bass.q, fs);
    toneFilters_[1].setPK(t.mid.gainDb, t.mid.hz, t.mid.q, fs);
    toneFilters_[2].setHS(t.treble.gainDb, t.treble.hz, t.treble.q, fs);
}

void FxJHSAngryCharlieV3::stepControls()
{
    bool toneMoved = false;
    // step() stands first so that || cannot skip it: each knob must advance even after an earlier
    // one has moved.
    for (DesignedKnob& k : tone_)
        toneMoved = k.step() || toneMoved;
    if (toneMoved)
        updateToneKnob();
    if (gain_.step())
        updateDriveKnob();
}

void FxJHSAngryCharlieV3::processBlock(const float* x, float* y, int n)
{
    std::copy(x, x + n, y);
    runSeries(y, n, {&input_[0], &input_[1], &input_[2], &input_[3], &input_[4]});
    stage_.process(y, n, [this](float* s, int m) {
        for (int i = 0; i < m; ++i)
            s[i] *= kClipperInputGain;
        clipper_.process(kFamilyKnee, s, m);
        for (int i = 0; i < m; ++i)
            s[i] *= kClipperOutputGain;
    });
    runSeries(y, n, {&clipperShelf_, &outputShelf_, &dcBlocker_, &toneFilters_[0], &toneFilters_[1], &toneFilters_[2]});
    level_.apply(y, n, 0.01f);
}
