#pragma once

#include "Common/AutoBuffer.h"
#include "Common/resamplers/FixedRateBridge.h"
#include "Common/pitch/QvFFTWrapper.h"
#include "Common/resamplers/ResamplePositions.h"
#include "Common/resamplers/Resample.h"

#include <algorithm>
#include <array>

// The frame machinery shared by the phase-vocoder engines (the downward and
// upward shifters, the whammy shifter and the attack smoother): a core at a
// fixed 44.1 kHz with 1024-point Hann frames, linear resampling around it
// from and to the host rate, input and output rings, the glide of the pitch,
// horizontal phase propagation, the crossfade of consecutive synthesis
// frames and the splice memory. Not used on its own: each engine adds its
// hop. No virtual functions; engines are held by value.
//
// The whole engine is one stream: the resampling keeps its position across
// host blocks, and the output queue starts with a fixed lead of silence, as
// long as the most input a hop can leave waiting, so every block is served
// in full and the output never depends on the block lengths.
//
// Buffers are sized when the engine is prepared (construction,
// setSampleRate, setMaxBlockSize) for the longest host block it will be
// handed, so process() never allocates, and runs a longer block in pieces.
class PvPhaseVocoder {
public:
    static constexpr int N = 1024;          // frame length, the FFT size
    static constexpr int kBins = N / 2;
    static constexpr float kCoreRate = 44100.0f;

    PvPhaseVocoder(const PvPhaseVocoder&) = delete;
    PvPhaseVocoder& operator=(const PvPhaseVocoder&) = delete;

    // The host rate in Hz; the core blocks and rings are sized for it.
    // Allocates: call it when preparing, then reset(). A rate no host runs at
    // (not finite, or outside 4 kHz .. 768 kHz) is held to those bounds
    // (44.1 kHz when not a number), so a prepared block stays bounded.
    void setSampleRate(float hostRate);
    float getSampleRate() const { return hostRate_; }
    // The longest host block process() takes in one piece (default 4096).
    // Allocates: call it when preparing, then reset().
    void setMaxBlockSize(int hostSamples);
    int maxBlockSize() const { return maxHostBlock_; }

    // The stored target in semitones (not the glided value).
    float getSemitone() const { return target_; }
    float getCurrentSemitone() const { return current_; }
    float getPitchRatio() const { return ratio_; }
    int analysisHop() const { return Ha_; }
    int synthesisHop() const { return Hs_; }
    int overlap() const { return L_; }

    // One glide step: current += 0.1 (target - current), snapped to the target
    // within 0.001 semitone; then r = 2^(current / 12), Hs = trunc(Ha r) and
    // L = N - Hs. The engines glide by themselves, hop by hop.
    void updatePitchShiftStatus();
    // Propagates the synthesis phases of bins 0 .. bins - 1 over one
    // synthesis hop, each bin at its own measured frequency; bin 0 (the packed
    // DC and Nyquist bin) is always resynthesised with phase 0.
    void phase_locking(const float* prevPhase, const float* curPhase, float* synthPhase, int bins);
    // phase_locking in its two halves: the bins' true frequencies from the
    // analysis, then the synthesis phases advanced by them over this hop.
    void binFrequencies(const float* prevPhase, const float* curPhase, float* frequency, int bins) const;
    void advancePhases(const float* frequency, float* synthPhase, int bins) const;
    // Each value mapped to its principal value in [-pi, pi).
    static void mapping_phase(float* values, int count);

protected:
    // outputLead: the most input samples a hop can leave waiting.
    PvPhaseVocoder(int analysisHop, int outputLead);
    ~PvPhaseVocoder() = default;

    // What every engine's reset clears: ratio 1, current semitone 0, the hops,
    // the queues (the output queue back to its lead of silence), the phases,
    // the splice memory, the frames, the resamplers. The target stays.
    void clearState();

    // Runs a host block through core(in, out, m) at the core rate, in pieces
    // of at most the prepared maximum. in and out may be the same buffer, and
    // core's are.
    template <class Core>
    void processHost(float* in, float* out, int n, Core&& core);
    // What processHost does around its core, for an owner running several
    // engines on one input: whether the host rate differs from the core's
    // (then the bridge carries each piece to the core rate and back).
    bool bridged() const { return hostRate_ != kCoreRate; }
    FixedRateBridge& bridge() { return bridge_; }

    // Block handling: appends the block to the input queue (false for an
    // empty block, which does nothing), then, after the caller has run its
    // hops, serves m samples from the output queue (the lead guarantees
    // them).
    bool queueInput(const float* in, int m);
    void serveOutput(float* out, int m);
    int inputWaiting() const { return inWaiting_; }
    void pullInput(float* dst, int count);
    void pushOutput(const float* src, int count);

    // Forward transform of the analysis frame into the magnitudes of bins
    // 0 .. magnitudeBins - 1 (at least phaseBins) and the phases of bins
    // 0 .. phaseBins - 1.
    void analyse(float* magnitude, float* phase, int phaseBins, int magnitudeBins = kBins);
    // Bins 0 .. bins - 1 of the spectrum rebuilt from magnitude and the
    // synthesis phases (the others keep the analysed spectrum, which the
    // inverse leaves as it was), then overlapAdd into p. The spectrum is
    // this engine's own, or that of an engine analysing the same input.
    void synthesise(const float* magnitude, int bins, float* p) { synthesise(magnitude, bins, p, fft_); }
    // sharedInverse: null, or what the spectrum's bins from `bins` on give
    // the inverse (QvFFTWrapper::prepare_shared_inverse), for engines
    // resynthesising one analysis.
    void synthesise(const float* magnitude, int bins, float* p, QvFFTWrapper& spectrum,
                    const float* sharedInverse = nullptr);
    // The inverse of the spectrum into p, crossfaded with the previous frame
    // q: p[i] = q[Hs + i] w[L - 1 - i] + p[i] w[i] for i < L, p the inverse
    // scaled by 1 / (2N) (the scaling done in the crossfade's pass).
    void overlapAdd(QvFFTWrapper& spectrum, float* p, const float* sharedInverse = nullptr, int ownBins = 0);
    // Splice memory: the head of this hop's frame, the ramp that joins it to
    // the linear continuation of the last output while gliding, and the last
    // 16 samples this hop sends out.
    void recordSpliceHead(const float* p);
    void spliceRamp(float* p, int rampLength);
    void recordSpliceTail(const float* p);
    // The analysis frame: the most recent N samples analysed, newest last.
    float* frame() { return frameStore_.data() + frameStart_; }
    const float* frame() const { return frameStore_.data() + frameStart_; }
    // The analysis frame moves left by Ha.
    void shiftFrame();
    bool gliding() const { return current_ != target_; }

    float* currentFrame() { return synthFrames_[static_cast<size_t>(toggle_)].data(); }
    const float* previousFrame() const { return synthFrames_[static_cast<size_t>(1 - toggle_)].data(); }
    float* currentPhase() { return phases_[static_cast<size_t>(toggle_)].data(); }
    const float* previousPhase() const { return phases_[static_cast<size_t>(1 - toggle_)].data(); }
    // The frames, phases and (in the whammy shifter) magnitudes alternate
    // together: one toggle serves them all.
    void flipToggles() { toggle_ ^= 1; }

    using Frame = std::array<float, N>;
    using Spectrum = std::array<float, kBins>;

    const int Ha_;
    int Hs_;
    int L_;
    float ratio_ = 1.0f;
    float ratioShift_ = 0.0f; // the current_ ratio_ was worked out for
    float current_ = 0.0f;
    float target_ = 0.0f;

    // The frame slides along a store of two frames and is moved back to the
    // start only when it reaches the end, not at every hop.
    std::array<float, 2 * N> frameStore_{};
    int frameStart_ = 0;
    Frame hopScratch_{};
    // Aligned as the FFT's own buffers, so the inverse writes straight into
    // them rather than through a copy.
    alignas(64) std::array<Frame, 2> synthFrames_{};
    std::array<float, 32> splice_{};
    Spectrum synthPhase_{};
    Spectrum magnitude_{};
    std::array<Spectrum, 2> phases_{};
    int toggle_ = 0;

    Resample hopResampler_;
    ResamplePositions hopPositions_; // for hops of up to N outputs
    QvFFTWrapper fft_;

private:
    void sizeBuffers();
    void clearQueues();

    Spectrum expectedAdvance_{};
    float invOmega_ = 0.0f;

    AutoBuffer inRing_, outRing_;
    int ringSize_ = 0;
    int inWaiting_ = 0, outWaiting_ = 0;
    int inWrite_ = 0, inRead_ = 0, outWrite_ = 0, outRead_ = 0;

    FixedRateBridge bridge_;
    float hostRate_ = kCoreRate;
    int maxHostBlock_ = 4096;
    const int outputLead_;
};

template <class Core>
void PvPhaseVocoder::processHost(float* in, float* out, int n, Core&& core)
{
    for (int done = 0; done < n;) {
        const int piece = std::min(n - done, maxHostBlock_);
        float* x = in + done;
        float* y = out + done;
        done += piece;
        if (hostRate_ == kCoreRate) {
            core(x, y, piece);
            continue;
        }
        const int m = bridge_.innerCount(piece);
        float* inner = bridge_.toInner(x, piece);
        core(inner, inner, m);
        bridge_.fromInner(y, piece);
    }
}
