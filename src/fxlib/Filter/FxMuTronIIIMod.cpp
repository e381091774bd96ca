/*
 * Follows the input level and lets it sweep a resonant filter's corner, one design per sample.
 * process cuts the host's buffer into pieces that fit the section's arrays, and block takes each
 * piece through detector, sweep, design, filter and the mode's finishing step. The arrays for
 * frequency, quality and gain are reused between those steps, so their order matters. Only the
 * envelope and filter histories carry over from piece to piece.
 */
#include "Filter/FxMuTronIIIMod.h"

#include "Common/DspMath.h"
#include "Common/FastMath.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kLowHz = 100.0f;
constexpr float kAttackSeconds = 0.0545f;
constexpr float kReleaseSeconds = 0.428f;
constexpr float kPeakGain = 7.943282f;     // 10^(18 / 20)
constexpr float kPeakLevel = 0.18883881f; // -14.48 dB away from the peak
constexpr float kDbPerOctave = 6.02059991f; // 20 log10(2)

FxMuTronIIIMod::Filter filterOf(float v)
{
    // Each limit belongs to the next mode, so exactly 0.35 is the band-pass. NaN fails all three
    // tests and ends at the half-wet peak.
    if (v < 0.35f)
        return FxMuTronIIIMod::kLowPass;
    if (v < 0.45f)
        return FxMuTronIIIMod::kBandPass;
    if (v < 0.65f)
        return FxMuTronIIIMod::kHighPass;
    // From exactly 0.65 on, the half-wet peak its text names.
    return FxMuTronIIIMod::kHalfWetPeak;
}

std::wstring modeText(float value)
{
    // Indexed by Filter, so the order must match that enum.
    static const wchar_t* const kNames[] = {L"LP", L"BP", L"HP", L"N"};
    return kNames[filterOf(value)];
}

constexpr const wchar_t* kRangeLabels[] = {L"LOW", L"HIGH"};
constexpr const wchar_t* kDirectionLabels[] = {L"DOWN", L"UP"};
// One value inside each of filterOf's ranges, in the enum's order.
constexpr float kModeValues[] = {0.0f, 0.4f, 0.55f, 1.0f};

constexpr FxParam kParams[] = {
    {.name = "Mode", .defaultValue = 0.5f, .text = modeText, .choices = kModeValues},
    {.name = "Peak", .defaultValue = 0.62f},
    {.name = "Drive", .defaultValue = 0.4f},
    switchParam("Range", 1.0f, kRangeLabels, LabelRule::FromHalf),
    switchParam("Direction", 0.0f, kDirectionLabels, LabelRule::FromHalf),
};

} // namespace

FxMuTronIIIMod::FxMuTronIIIMod()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void FxMuTronIIIMod::applyParameter(int index, float value)
{
    switch (index) {
    case kMode:
        filter_ = filterOf(value);
        break;
    case kPeak:
        // At least the knob's 1: at P = 0 the peak designs divide by zero.
        peak_ = 6.0f * boundedUnit(value) + 1.0f;
        break;
    case kDrive: {
        const float v = boundedUnit(value);
        // The drive law depends on the direction: v = 0.4 gives 1.6 dB with up_ false and 1.24 dB
        // with it true.
        drive_ = dbToGain(up_ ? 12.6f * v - 3.8f : 18.0f * v - 5.6f);
        break;
    }
    case kRange:
        upper_ = value > 0.5f ? 2800.0f : 1200.0f;
        break;
    default:
        up_ = !(value < 0.5f);
        // up_ has to be set first, since the drive is recomputed from it. This also corrects the
        // drive when defaults are applied in index order.
        reapply({kDrive});
        break;
    }
}

void FxMuTronIIIMod::reset()
{
    envelope_ = 0.0f;
    section_.clear();
    // The shelves keep a finite history here; only the envelope and the swept section are always
    // cleared.
    highShelf_.clearHistoryIfNonFinite();
    lowShelf_.clearHistoryIfNonFinite();
}

void FxMuTronIIIMod::onSampleRateChanged()
{
    // No knob mapping uses the rate, so only buffers, detector coefficients and shelves are
    // rebuilt, with no parameter reapplied.
    const float fs = rate();
    section_.prepare(maxBlockSize());
    dry_.resize(static_cast<size_t>(section_.capacity()));
    attack_ = onePoleCoefficient(kAttackSeconds, fs);
    release_ = onePoleCoefficient(kReleaseSeconds, fs);
    highShelf_.setHS(-12.8f, clampBelowNyquist(6490.0f, fs), 2.0f, fs);
    lowShelf_.setLS(-10.0f, 72.0f, 4.0f, fs);
}

void FxMuTronIIIMod::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        for (int done = 0; done < numSamples;) {
            // The work arrays hold capacity() samples, so a longer buffer takes several passes,
            // with state continuing between them.
            const int m = std::min(numSamples - done, section_.capacity());
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

void FxMuTronIIIMod::block(float* x, float* y, int n)
{
    if (n <= 0)
        return;
    const Filter filter = filter_;
    float* f = section_.frequency();
    float* q = section_.quality();
    float* a = section_.gain();
    float* dry = dry_.data();
    // The detector, the filter and the half-wet mix all read this copy, so y may be the same
    // buffer as x.
    std::memcpy(dry, x, sizeof(float) * static_cast<size_t>(n));

    // The level never depends on the filter: the whole block's levels first.
    float e = envelope_;
    for (int k = 0; k < n; ++k) {
        // Release acts on every sample, even during an attack, so a constant d settles at a / (a +
        // r - a r) of itself, with a the attack and r the release coefficient.
        e = e - release_ * e;
        const float d = std::fabs(dry[k]) * drive_;
        if (d > e)
            e = e + (d - e) * attack_;
        f[k] = e;
    }
    envelope_ = e;
    // 20 log10(e): below about -760 dB (e = 0) the sweep is at rest anyway.
    sweep::log2(f, q, n);

    const float low = kLowHz, high = upper_, span = high - kLowHz;
    const bool up = up_;
    for (int k = 0; k < n; ++k) {
        // Octaves to decibels: an envelope of 0.1 has a log2 of about -3.32, which gives -20 dB.
        const float o = sweepAmount(kDbPerOctave * q[k], up);
        const float corner = fastmath::select(up, high - span * o, low + span * o);
        f[k] = fastmath::select(corner < low, low, fastmath::select(corner > high, high, corner));
    }
    const float peak = peak_;
    if (filter == kLowPass || filter == kHighPass) {
        std::fill(q, q + n, peak + 1.0f);
        std::fill(a, a + n, 1.0f);
    } else {
        // alpha = sin w / (P (1 + 0.3 s)): a Q of P (1 + 0.3 s) / 2.
        for (int k = 0; k < n; ++k) {
            // s is the corner's place in the range, 0 to 1. With P = 4.72, Q rises from 2.36 at
            // the bottom to about 3.07 at the top.
            const float s = (f[k] - low) / span;
            q[k] = 0.5f * (peak * (1.0f + 0.3f * s));
        }
        std::fill(a, a + n, kPeakGain);
    }
    corner_ = f[n - 1];
    switch (filter) {
    case kLowPass:
        section_.design(SweepSection::Shape::LowPass, 1.0f, rate(), n);
        break;
    case kHighPass:
        section_.design(SweepSection::Shape::HighPass, 1.0f, rate(), n);
        break;
    // Band-pass and half-wet peak share this design and part ways only after the filter has run.
    default:
        section_.design(SweepSection::Shape::Peak, kPeakLevel, rate(), n);
        break;
    }
    section_.run(dry, y, n);
    if (filter == kHalfWetPeak) {
        for (int k = 0; k < n; ++k)
            y[k] = 0.5f * y[k] + 0.5f * dry[k];
    } else if (filter == kBandPass) {
        // Both shelves work in place on the peak's output. Their histories advance only in this
        // mode.
        highShelf_.vDSP_process(y, y, static_cast<unsigned>(n));
        lowShelf_.vDSP_process(y, y, static_cast<unsigned>(n));
    }
}
