/*
 * Estimates the pitch of a signal as a note of a table. detect_process brings host blocks to the
 * core rate and passes them to core_process, whose ring collects them until kHop samples are
 * waiting. Each hop() then slides the analysis frame, takes magnitudes and autocorrelation from
 * one transform, and has CurrentFreqAnalysis turn the strongest lag into a table note, which must
 * agree across the history before stable_ changes. Frames that also pass the level, flux and
 * periodicity thresholds copy the result to detected_.
 */
#include "Common/spectral/PvPitchDetector.h"

#include "Common/spectral/NoteTable440.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kSnapCents = 50.0f;
constexpr float kAgreeCents = 30.0f;
// History entries are 0 after a reset; this floor keeps them from agreeing with anything and keeps
// zero out of the logarithm.
constexpr float kLowestAgreeingHz = 10.0f;
constexpr float kFluxThreshold = 8.0f;
constexpr float kPeakThreshold = 0.7f;

} // namespace

PvPitchDetector::PvPitchDetector()
{
    fft_.status_init(N, QvFFTWrapper::rectangularWindow);
    sizeBuffers();
}

void PvPitchDetector::setSensitivity(float s)
{
    // The threshold falls as s rises: 0 gives 3.5, 0.5 gives 2.0 and 1 gives 0.5.
    levelThreshold_ = (1.0f - s) * 3.0f + 0.5f;
}

void PvPitchDetector::setSampleRate(float hostRate)
{
    if (!std::isfinite(hostRate) || !(hostRate > 0.0f))
        return;
    hostRate_ = hostRate;
    sizeBuffers();
}

void PvPitchDetector::setMaxBlockSize(int hostSamples)
{
    if (hostSamples < 1)
        return;
    maxHostBlock_ = hostSamples;
    sizeBuffers();
}

void PvPitchDetector::sizeBuffers()
{
    resampler_.prepare(hostRate_, kCoreRate, maxHostBlock_);
    const int core = resampler_.maxInnerBlock();
    // core_process leaves fewer than kHop samples waiting, so core + kHop holds that remainder
    // plus the largest block without overwriting unread samples.
    const int ring = std::max(2 * N, core + kHop);
    // Positions are meaningless in a ring of another length, so a new size starts empty; an
    // unchanged size keeps the samples still waiting.
    if (ring != ring_.size) {
        ring_.reserve(ring);
        ring_.resizeTo(ring);
        write_ = read_ = waiting_ = 0;
    }
}

void PvPitchDetector::reset()
{
    slot_ = 0;
    history_ = {};
    write_ = read_ = waiting_ = 0;
    std::fill_n(ring_.data, ring_.size, 0.0f);
    frameStore_ = {};
    frameStart_ = 0;
    magnitudes_ = {};
    selector_ = 0;
    resampler_.reset();
}

float PvPitchDetector::estimate_cent_diff(float a, float b)
{
    // Signed distance: positive when a is higher, 1200 per octave. Both frequencies must be above
    // zero.
    return 1200.0f * std::log2(a / b);
}

int PvPitchDetector::detect_process(const float* in, int n)
{
    int analysed = 0;
    for (int done = 0; done < n;) {
        const int piece = std::min(n - done, maxHostBlock_);
        const float* x = in + done;
        done += piece;
        if (hostRate_ == kCoreRate) {
            analysed += core_process(x, piece);
            continue;
        }
        // Resampled with the read position carried across blocks: a mapping
        // of each block onto a whole number of core samples would run the
        // core at a rate that follows the block length (7-sample blocks at
        // 48 kHz would read every note a semitone sharp).
        const int produced = resampler_.innerCount(piece);
        analysed += core_process(resampler_.toInner(x, piece), produced);
    }
    return analysed;
}

int PvPitchDetector::core_process(const float* in, int n)
{
    if (n <= 0)
        return 0;
    const int size = ring_.size;
    // A write that passes the end continues at the start: with size 1000, write_ 900 and n 150,
    // 100 samples go to the end and 50 to the front. Without a wrap the second copy has length 0.
    const int first = std::min(n, size - write_);
    std::memcpy(ring_.data + write_, in, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(ring_.data, in + first, sizeof(float) * static_cast<size_t>(n - first));
    write_ = (write_ + n) % size;
    waiting_ += n;
    while (waiting_ >= kHop)
        hop();
    return n;
}

void PvPitchDetector::hop()
{
    // The first N - kHop samples of the frame are already in place from earlier hops; only its
    // tail is filled from the ring.
    float* frame = frameStore_.data() + frameStart_;
    const int size = ring_.size;
    const int first = std::min(kHop, size - read_);
    std::memcpy(frame + N - kHop, ring_.data + read_, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(frame + N - kHop + first, ring_.data, sizeof(float) * static_cast<size_t>(kHop - first));
    read_ = (read_ + kHop) % size;
    waiting_ -= kHop;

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
        for (int i = 1; i < N / 2; ++i)
            acf_[static_cast<size_t>(i)] /= energy;
        acf_[0] = 1.0f;
    }

    float level = -100.0f;
    // Only bins below an eighth of the core rate count toward the level.
    for (int k = 0; k < N / 8; ++k)
        level = std::max(level, current[k]);
    float flux = 0.0f;
    for (int k = 0; k < kBins; ++k) {
        // Only rises are summed, so a decaying sound adds no flux while an onset adds much.
        const float rise = current[k] - previous[k];
        if (rise > 0.0f)
            flux += rise;
    }
    level_ = level;
    flux_ = flux;

    lastResult_ = CurrentFreqAnalysis(acf_.data(), lastResult_, periodic);
    // Unless all three thresholds are passed, detected_ keeps its earlier note.
    if (level > levelThreshold_ && flux > kFluxThreshold && acfPeak_ > kPeakThreshold)
        detected_ = lastResult_;

    selector_ ^= 1;
    frameStart_ += kHop;
    // When the next frame would run past the store, the N - kHop samples it shares with this one
    // move to the front. The ranges may overlap, hence memmove.
    if (frameStart_ + N > static_cast<int>(frameStore_.size())) {
        std::memmove(frameStore_.data(), frameStore_.data() + frameStart_, sizeof(float) * (N - kHop));
        frameStart_ = 0;
    }
}

float PvPitchDetector::CurrentFreqAnalysis(const float* acf, float fallback, bool periodic)
{
    int lag = 0;
    float best = 0.0f;
    if (periodic)
        for (int i = kFirstLag; i <= kLastLag; ++i) {
            const float v = acf[i];
            // Only a strict local peak counts, so the slope falling away from lag 0 is not taken
            // for a period. Of equal peaks the shorter lag wins. The test reads one lag beyond
            // each end of the search range.
            if (v > acf[i - 1] && v > acf[i + 1] && v > best) {
                best = v;
                lag = i;
            }
        }
    acfPeak_ = best;

    // Without a usable peak the previous result enters the history, so a silent frame holds the
    // note.
    float candidate = fallback;
    if (lag > 0) {
        const float frequency = kCoreRate / static_cast<float>(lag);
        float bestCents = 10000.0f;
        float note = 0.0f;
        for (const NoteRow& row : NoteTable_440()) {
            // For example, 441 Hz against a 440 Hz row is about 3.9 cents away, well within
            // kSnapCents.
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
    // The slots are overwritten in rotation, so these indices are not in time order; the test
    // needs neighbouring slots to agree, whichever is newest. One stray candidate therefore cannot
    // move stable_.
    if (agree(history_[0], history_[1]) && agree(history_[1], history_[2]))
        stable_ = candidate;
    return stable_;
}
