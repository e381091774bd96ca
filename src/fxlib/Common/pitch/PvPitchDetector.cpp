/*
 * Estimates the note being played by autocorrelation and publishes it only on an attack. The feed
 * hands each complete frame to hop(), which measures level, spectral rise and periodicity, then
 * lets CurrentFreqAnalysis snap the peak to a note and vote over recent candidates. The voted note
 * returns as the next hop's fallback, so a frame without a usable peak votes for the note already
 * held.
 */
#include "Common/pitch/PvPitchDetector.h"

#include "Common/pitch/NoteTable440.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSnapCents = 50.0f;
constexpr float kAgreeCents = 30.0f;
constexpr float kLowestAgreeingHz = 10.0f;
constexpr float kFluxThreshold = 8.0f;
constexpr float kPeakThreshold = 0.7f;

} // namespace

PvPitchDetector::PvPitchDetector()
{
    fft_.status_init(N, QvFFTWrapper::rectangularWindow);
}

void PvPitchDetector::setSensitivity(float s)
{
    // A sensitivity of 0.5 gives 2.0, the threshold a new detector starts with.
    levelThreshold_ = (1.0f - s) * 3.0f + 0.5f;
}

void PvPitchDetector::setSampleRate(float hostRate)
{
    feed_.setSampleRate(hostRate);
}

void PvPitchDetector::setMaxBlockSize(int hostSamples)
{
    feed_.setMaxBlockSize(hostSamples);
}

void PvPitchDetector::reset()
{
    slot_ = 0;
    history_ = {};
    feed_.reset();
    // With the previous spectrum zeroed, the first hop afterwards counts its whole positive
    // spectrum as flux.
    magnitudes_ = {};
    selector_ = 0;
}

float PvPitchDetector::estimate_cent_diff(float a, float b)
{
    // Positive when a is the higher: 442 against 440 Hz is about 7.9 cents. Both arguments must be
    // above zero.
    return 1200.0f * std::log2(a / b);
}

int PvPitchDetector::detect_process(const float* in, int n)
{
    return feed_.process(in, n, [this](const float* frame) { hop(frame); });
}

void PvPitchDetector::hop(const float* frame)
{
    float* current = magnitudes_[static_cast<size_t>(selector_)].data();
    const float* previous = magnitudes_[static_cast<size_t>(selector_ ^ 1)].data();
    fft_.forward_transform(frame);
    fft_.get_magnitude(current, kBins);
    fft_.get_acf(acf_.data(), N);

    // A silent frame (or one that is not finite) has no periodicity to
    // normalise: it gives no candidate, and nothing is divided by zero.
    const float energy = acf_[0];
    const bool periodic = energy > 0.0f && std::isfinite(energy);
    if (periodic) {
        // The peak search reads no lag beyond 1023, so the upper half stays unnormalised.
        for (int i = 1; i < N / 2; ++i)
            acf_[static_cast<size_t>(i)] /= energy;
        acf_[0] = 1.0f;
    }

    float level = -100.0f;
    // Only the lowest 256 bins count, up to about 5.5 kHz.
    for (int k = 0; k < N / 8; ++k)
        level = std::max(level, current[k]);
    float flux = 0.0f;
    for (int k = 0; k < kBins; ++k) {
        const float rise = current[k] - previous[k];
        // Falling bins are skipped rather than subtracted, so a decaying note cannot cancel the
        // rise of a new one.
        if (rise > 0.0f)
            flux += rise;
    }
    level_ = level;
    flux_ = flux;

    // Runs on every hop, attack or not, to keep the vote current; it also sets acfPeak_, which the
    // test below reads.
    lastResult_ = CurrentFreqAnalysis(acf_.data(), lastResult_, periodic);
    if (level > levelThreshold_ && flux > kFluxThreshold && acfPeak_ > kPeakThreshold)
        detected_ = lastResult_;

    selector_ ^= 1;
}

float PvPitchDetector::CurrentFreqAnalysis(const float* acf, float fallback, bool periodic)
{
    int lag = 0;
    float best = 0.0f;
    if (periodic)
        for (int i = kFirstLag; i <= kLastLag; ++i) {
            const float v = acf[i];
            // Strict comparison keeps the shorter of two equally high lags, and starting from 0
            // rejects negative peaks.
            if (v > acf[i - 1] && v > acf[i + 1] && v > best) {
                best = v;
                lag = i;
            }
        }
    acfPeak_ = best;

    float candidate = fallback;
    if (lag > 0) {
        // A lag of 100 gives 441 Hz, 3.9 cents above a 440 Hz row and so well inside the snap
        // range.
        const float frequency = kCoreRate / static_cast<float>(lag);
        float bestCents = 10000.0f;
        float note = 0.0f;
        for (const NoteRow& row : NoteTable_440()) {
            const float cents = std::fabs(estimate_cent_diff(frequency, row.frequencyHz));
            if (cents < bestCents) {
                bestCents = cents;
                note = row.frequencyHz;
            }
        }
        if (bestCents < kSnapCents)
            candidate = note;
    }

    candidate_ = candidate;
    history_[static_cast<size_t>(slot_)] = candidate;
    slot_ = (slot_ + 1) % kHistory;
    const auto agree = [](float first, float second) {
        return first > kLowestAgreeingHz && second > kLowestAgreeingHz &&
               std::fabs(estimate_cent_diff(second, first)) < kAgreeCents;
    };
    // Zeroed slots fail the 10 Hz floor before any logarithm is taken, so after a reset the third
    // hop is the earliest that can change the stable note.
    if (agree(history_[0], history_[1]) && agree(history_[1], history_[2]))
        stable_ = candidate;
    return stable_;
}
