/*
 * Sweeps a +45 dB peak filter with a control value that comes from the pedal, an LFO pattern or an
 * envelope follower on the input. For each sample, controlAt yields the raw position, block
 * smooths it and turns it into a centre frequency and q, and the section then designs and runs the
 * filter over the whole block. Speed, sync and tempo meet in applySpeed, which restarts the LFO
 * through the pattern parameter only when the period really changes. The sources share pedal_, so
 * a sweep leaves its last position behind for manual mode.
 */
#include "Filter/fxVoxWah.h"

#include "Common/tempo/DelayBPM.h"
#include "Common/DspMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDetectorGain = 15.008513f;
constexpr float kPeakGain = 13.335215f;   // 10^(45 / 40): a +45 dB peak
constexpr float kInputGain = 0.0668344f;  // -23.5 dB
// Every segment of a pattern spans at least one sample (the shortest is T/64).
constexpr double kShortestPeriod = 64.0;

fxVoxWah::Mode modeOf(float v)
{
    if (v > 0.75f)
        return fxVoxWah::kAuto;
    if (v > 0.25f)
        return fxVoxWah::kLfo;
    return fxVoxWah::kManual;
}

// A boundary value belongs to the higher pattern. The listed choices 0, 0.25, 0.5, 0.75 and 1 each
// fall inside a different range.
int patternOf(float v)
{
    if (v < 0.2f)
        return 1;
    if (v < 0.4f)
        return 2;
    if (v < 0.6f)
        return 3;
    if (v < 0.8f)
        return 4;
    return 5;
}

// Written as a negation, so a NaN counts as on.
bool syncOf(float v)
{
    return !(v < 0.5f);
}

// Which note value a synced speed picks: 0 "1/8" .. 3 "1/1".
int noteOf(float v)
{
    if (v < 0.25f)
        return 0;
    if (v < 0.5f)
        return 1;
    if (v < 0.75f)
        return 2;
    return 3;
}

// One straight piece of a pattern, with its ends as fractions of the period. A piece rises from 0
// to 1 or falls from 1 to 0, so alternating pieces join without a step.
struct Segment {
    double from, to;
    bool up;
};

// The text's thresholds differ from the running ones at exactly 0.25.
std::wstring modeText(float v)
{
    if (v > 0.75f)
        return L"Mode: Auto";
    return v < 0.25f ? L"Mode: Manual" : L"Mode: LFO";
}

std::wstring patternText(float v)
{
    if (v < 0.2f)
        return L"Mode 1";
    if (v < 0.4f)
        return L"Mode 2";
    if (v < 0.6f)
        return L"Mode 3";
    return v > 0.8f ? L"Mode 5" : L"Mode 4";
}

constexpr float kModeValues[] = {0.0f, 0.5f, 1.0f};
constexpr float kPatternValues[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr const wchar_t* kSyncLabels[] = {L"BPM: Off", L"BPM: On"};

constexpr FxParam kParams[] = {
    {.name = "Pedal", .defaultValue = 0.0f},
    {.name = "Mode", .defaultValue = 1.0f, .text = modeText, .choices = kModeValues},
    {.name = "Sensitivity", .defaultValue = 0.5f},
    {.name = "Pattern", .defaultValue = 0.25f, .text = patternText, .choices = kPatternValues},
    // Its text follows the sync switch: fxVoxWah::getParameterText.
    {.name = "Speed", .defaultValue = 0.5f},
    switchParam("Sync", 1.0f, kSyncLabels),
};

} // namespace

// Finds the piece that holds t and returns how far along it t lies, turned round for a falling
// piece. For pattern 2 with a period of 64, t = 60 lies in the piece from 56 to 64, so r = 0.5 and
// the result is 0.5.
float fxVoxWah::patternValue(int pattern, double t, double period)
{
    static constexpr Segment kTriangle[] = {{0.0, 0.5, true}, {0.5, 1.0, false}};
    static constexpr Segment kRamp[] = {{0.0, 7.0 / 8.0, true}, {7.0 / 8.0, 1.0, false}};
    static constexpr Segment kLongRamp[] = {{0.0, 15.0 / 16.0, true}, {15.0 / 16.0, 1.0, false}};
    static constexpr Segment kBlipRamp[] = {
        {0.0, 1.0 / 8.0, true}, {1.0 / 8.0, 0.25, false}, {0.25, 63.0 / 64.0, true}, {63.0 / 64.0, 1.0, false}};
    static constexpr Segment kTwoBlipsRamp[] = {{0.0, 1.0 / 8.0, true},         {1.0 / 8.0, 0.25, false},
                                                {0.25, 3.0 / 8.0, true},        {3.0 / 8.0, 0.5, false},
                                                {0.5, 63.0 / 64.0, true},       {63.0 / 64.0, 1.0, false}};
    const Segment* segments = kTwoBlipsRamp;
    int count = 6;
    switch (pattern) {
    case 1:
        segments = kTriangle;
        count = 2;
        break;
    case 2:
        segments = kRamp;
        count = 2;
        break;
    case 3:
        segments = kLongRamp;
        count = 2;
        break;
    case 4:
        segments = kBlipRamp;
        count = 4;
        break;
    default:
        break;
    }
    for (int i = 0; i < count; ++i) {
        const double a = segments[i].from * period;
        const double b = segments[i].to * period;
        // The last piece also takes any t at or past the period.
        if (t < b || i == count - 1) {
            const double r = (t - a) / (b - a);
            return static_cast<float>(segments[i].up ? r : 1.0 - r);
        }
    }
    return 0.0f;
}

fxVoxWah::fxVoxWah()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    // Prepares the section and the envelope before the first block; it comes after the defaults
    // because the LFO restart uses the stored pattern and the period.
    onSampleRateChanged();
}

void fxVoxWah::applyParameter(int index, float value)
{
    switch (index) {
    case kPedal:
        pedal_ = boundedUnit(value);
        break;
    case kSensitivity:
        // 8 to 17 dB of detector gain, 12.5 dB at mid knob. Only the auto mode's detector uses it,
        // not the audio path.
        sensitivity_ = dbToGain(9.0f * boundedUnit(value) + 8.0f);
        break;
    case kPattern:
        pattern_ = patternOf(value);
        // The longer patterns are stretched so that their ramps take more time: at a period of
        // 0.5625 s, pattern 2 lasts 1.125 s and patterns 3 to 5 last 2.25 s.
        multiplier_ = pattern_ == 1 ? 1.0f : (pattern_ == 2 ? 2.0f : 4.0f);
        restartLfo();
        break;
    case kSpeed:
        applySpeed();
        break;
    case kSync:
        applySpeed();
        break;
    default:
        break;
    }
}

void fxVoxWah::applySpeed()
{
    const float v = value(kSpeed);
    float period = period_;
    if (syncOf(value(kSync))) {
        // Only a usable tempo moves the beat: a zero, negative or non-finite
        // one would give a period of zero or NaN.
        const float bpm = this->bpm();
        if (std::isfinite(bpm) && bpm > 0.0f) {
            const float beat = DelayBPM::getBPMTime(0.55f, bpm);
            if (std::isfinite(beat))
                beat_ = beat;
        }
        static constexpr float kBeats[] = {0.5f, 1.0f, 2.0f, 4.0f};
        // In beats: an eighth is 0.5 and a whole note 4. Without a usable tempo, beat_ keeps its
        // last good value.
        period = kBeats[noteOf(v)] * beat_;
    } else {
        // Held within the knob's range: below v = -0.143 the period would
        // be zero or negative.
        period = (875.0f * boundedUnit(v) + 125.0f) / 1000.0f;
    }
    // An unchanged period must not restart the sweep, so repeated tempo or speed updates leave the
    // LFO running.
    if (period != period_) {
        period_ = period;
        reapply({kPattern});
    }
}

void fxVoxWah::restartLfo()
{
    lfoPosition_ = 0.0;
    // The floor of 64 samples keeps the steepest piece, the last 1/64 of a pattern, at one sample
    // or more.
    periodSamples_ = std::max(kShortestPeriod, static_cast<double>(period_) * rate() * multiplier_);
}

std::wstring fxVoxWah::getParameterText(int index, float v)
{
    switch (index) {
    case kSpeed: {
        // The sync switch is read from storage, while v is the speed value to be shown and need
        // not be the stored one.
        if (syncOf(value(kSync))) {
            static const wchar_t* const kNotes[] = {L"1/8", L"1/4", L"1/2", L"1/1"};
            return kNotes[noteOf(v)];
        }
        return wstringWithFormat(L"%d ms", boundedIndex(875.0 * static_cast<double>(v) + 125.0, -1000000000,
                                                        1000000000));
    }
    default:
        return FxFrame::getParameterText(index, v);
    }
}

void fxVoxWah::reset()
{
    // Kept across reset by design; only state that broke (input far beyond
    // full scale) starts again.
    section_.clearIfNonFinite();
    // One bad sample would otherwise stay in the recursive averages and hold the sweep at NaN.
    if (!std::isfinite(envelope_.level) || !std::isfinite(envelope_.mean))
        envelope_.clear();
}

void fxVoxWah::onSampleRateChanged()
{
    section_.prepare(maxBlockSize());
    section_.clear();
    envelope_.prepare(rate());
    // The LFO counts in samples, so its length has to be worked out again at the new rate.
    reapply({kPattern});
}

void fxVoxWah::onBpmChanged()
{
    // With sync off the period comes out the same, so a tempo change leaves the sweep alone.
    reapply({kSync});
}

void fxVoxWah::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        for (int done = 0; done < numSamples;) {
            // The section's per-sample arrays hold capacity() entries, so longer blocks are cut
            // into pieces; control, centre and LFO position carry over between them.
            const int m = std::min(numSamples - done, section_.capacity());
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

// Called once per sample in order, since the envelope and the LFO both advance by one step per
// call.
float fxVoxWah::controlAt(Mode mode, float x)
{
    switch (mode) {
    case kAuto:
        pedal_ = envelope_.step(std::fabs(x * kDetectorGain * sensitivity_));
        return pedal_;
    case kLfo: {
        pedal_ = patternValue(pattern_, lfoPosition_, periodSamples_);
        lfoPosition_ += 1.0;
        // Returns to exactly 0, so a cycle lasts a whole number of samples: a period of 100.5
        // repeats every 101.
        if (lfoPosition_ >= periodSamples_)
            lfoPosition_ = 0.0;
        return pedal_;
    }
    default:
        return pedal_;
    }
}

void fxVoxWah::block(const float* x, float* y, int n)
{
    if (n <= 0)
        return;
    const Mode mode = modeOf(value(kMode));
    float* f = section_.frequency();
    float* q = section_.quality();
    float* a = section_.gain();
    float control = control_, centre = centre_, quality = q_;
    for (int k = 0; k < n; ++k) {
        // Smoothed twice: the control moves 0.1 percent of the way per sample, then centre and q
        // follow their targets at 1 percent. A jump in mode or pedal therefore becomes a glide.
        control = control + (controlAt(mode, x[k]) - control) * 0.001f;
        // 580 Hz with the control at 0, 2050 Hz at 1.
        const float centreTarget = 580.0f + 1470.0f * control;
        // Both lines give 0.25 at mid control, so q falls without a step from 0.6 through 0.25 to
        // 0.18.
        const float qTarget = control <= 0.5f ? 0.6f - 0.7f * control : 0.25f - 0.14f * (control - 0.5f);
        centre = centre + (centreTarget - centre) * 0.01f;
        quality = quality + (qTarget - quality) * 0.01f;
        f[k] = centre;
        q[k] = quality;
        a[k] = kPeakGain;
    }
    control_ = control;
    centre_ = centre;
    q_ = quality;
    // The -23.5 dB input gain rides in the b coefficients.
    section_.design(SweepSection::Shape::Peak, kInputGain, rate(), n);
    // Runs after the control loop has read all of x, so the detector sees the dry input even when
    // y is the same buffer.
    section_.run(x, y, n);
}
