/*
 * Turns queued input into pitch-shifted frames: samples wait in an input ring until a hop moves
 * them into a sliding analysis frame, whose transform yields magnitudes and phases. The phases are
 * propagated over the synthesis hop, then the inverse is crossfaded onto the previous synthesis
 * frame and finished samples leave through an output ring primed with silence. The derived engines
 * decide the order of these steps. Propagation, crossfade and splice tail all read Hs_ or L_, so
 * the glide may step only before or after them within a hop.
 */
#include "Common/pitch/PvPhaseVocoder.h"

#include "Common/FastMath.h"
#include "Common/pitch/PvKernels.h"
#include "Common/pitch/PvOlaWindows.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.28318548f;
constexpr float kBinHz = PvPhaseVocoder::kCoreRate / static_cast<float>(PvPhaseVocoder::N);
constexpr float kLowestHostRate = 4000.0f;
constexpr float kHighestHostRate = 768000.0f;

} // namespace

PvPhaseVocoder::PvPhaseVocoder(int analysisHop, int outputLead)
    : Ha_(analysisHop), Hs_(analysisHop), L_(N - analysisHop), outputLead_(outputLead)
{
    fft_.status_init(N, QvFFTWrapper::hannWindow);
    // Phase a bin-1 sinusoid gains over one analysis hop; bin k gains k times that. With a hop of
    // 256 it is pi / 2, so bin 3 is expected to advance by 3 pi / 2.
    const float omega = kTwoPi * static_cast<float>(Ha_) / static_cast<float>(N);
    invOmega_ = 1.0f / omega;
    for (int k = 0; k < kBins; ++k)
        expectedAdvance_[static_cast<size_t>(k)] = static_cast<float>(k) * omega;
    sizeBuffers();
    clearState();
}

void PvPhaseVocoder::setSampleRate(float hostRate)
{
    float rate = hostRate;
    // Tested before the clamp, because a NaN fails both of its comparisons and would pass through
    // unchanged.
    if (std::isnan(rate))
        rate = kCoreRate;
    hostRate_ = std::clamp(rate, kLowestHostRate, kHighestHostRate);
    sizeBuffers();
}

void PvPhaseVocoder::setMaxBlockSize(int hostSamples)
{
    if (hostSamples < 1)
        return;
    maxHostBlock_ = hostSamples;
    sizeBuffers();
}

void PvPhaseVocoder::sizeBuffers()
{
    bridge_.prepare(hostRate_, kCoreRate, maxHostBlock_);
    // At the core rate processHost bypasses the bridge, so the host block itself is the longest
    // core block.
    const int core = hostRate_ == kCoreRate ? maxHostBlock_ : bridge_.maxInnerBlock();
    hopPositions_.reserve(N);
    // Waiting input stays below one hop (at most 256) plus a block; waiting
    // output below the lead plus a block and a hop.
    const int ring = 2 * core + 2 * 256 + N;
    // Read and write positions are taken modulo the ring size, so a new size invalidates them and
    // empties the queues. An unchanged size leaves queued audio alone.
    if (ring != ringSize_) {
        ringSize_ = ring;
        inRing_.resizeTo(ring);
        outRing_.resizeTo(ring);
        clearQueues();
    }
}

void PvPhaseVocoder::clearQueues()
{
    inWaiting_ = 0;
    inWrite_ = inRead_ = outRead_ = 0;
    // With a hop and intake of 256 the lead is 255: single-sample blocks drain it over 255 calls,
    // and the 256th completes a hop that refills the queue just in time.
    std::fill_n(outRing_.data, outputLead_, 0.0f);
    outWrite_ = outWaiting_ = outputLead_;
}

void PvPhaseVocoder::clearState()
{
    // target_ is left alone, so after a reset the shift glides from 0 to the stored target again.
    ratio_ = 1.0f;
    ratioShift_ = 0.0f;
    current_ = 0.0f;
    Hs_ = Ha_;
    L_ = N - Hs_;
    clearQueues();
    phases_ = {};
    synthPhase_ = {};
    splice_ = {};
    frameStore_ = {};
    frameStart_ = 0;
    synthFrames_ = {};
    toggle_ = 0;
    // Not only the shifter's own state: the resamplers hold samples of the
    // previous blocks, which would otherwise sound after a reset.
    hopResampler_.reset();
    bridge_.reset();
}

void PvPhaseVocoder::updatePitchShiftStatus()
{
    // From 0 towards -12 the steps give -1.2, then -2.28. The approach alone would only creep
    // towards the target, so the snap is what ends gliding() and the splice ramps.
    current_ += 0.1f * (target_ - current_);
    if (std::fabs(current_ - target_) < 0.001f)
        current_ = target_;
    // The ratio follows from the shift alone: a settled shift keeps it.
    if (!(current_ == ratioShift_)) {
        ratio_ = fastmath::exp2(current_ / 12.0f);
        ratioShift_ = current_;
    }
    // A ratio of 0.5 with Ha = 256 gives Hs = 128 and L = 896. L must follow each change of Hs,
    // since the crossfade reads the previous frame from Hs to its end.
    Hs_ = static_cast<int>(static_cast<float>(Ha_) * ratio_);
    L_ = N - Hs_;
}

void PvPhaseVocoder::phase_locking(const float* prevPhase, const float* curPhase, float* synthPhase, int bins)
{
    pv::propagate(prevPhase, curPhase, expectedAdvance_.data(), synthPhase, std::min(bins, kBins), invOmega_, kBinHz,
                  static_cast<float>(Hs_) / kCoreRate);
    if (bins > 0)
        synthPhase[0] = 0.0f;
}

void PvPhaseVocoder::binFrequencies(const float* prevPhase, const float* curPhase, float* frequency, int bins) const
{
    pv::binFrequencies(prevPhase, curPhase, expectedAdvance_.data(), frequency, std::min(bins, kBins), invOmega_,
                       kBinHz);
}

void PvPhaseVocoder::advancePhases(const float* frequency, float* synthPhase, int bins) const
{
    pv::advance(frequency, synthPhase, std::min(bins, kBins), static_cast<float>(Hs_) / kCoreRate);
    if (bins > 0)
        synthPhase[0] = 0.0f;
}

void PvPhaseVocoder::mapping_phase(float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = pv::principal(values[i]);
}

bool PvPhaseVocoder::queueInput(const float* in, int m)
{
    if (m <= 0)
        return false;
    // Copies in two parts around the ring's end: with 28 places left, a block of 100 puts 28 there
    // and 72 at the start. Free space is not checked here, so the caller must run its hops before
    // queueing more.
    const int first = std::min(m, ringSize_ - inWrite_);
    std::memcpy(inRing_.data + inWrite_, in, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(inRing_.data, in + first, sizeof(float) * static_cast<size_t>(m - first));
    inWrite_ = (inWrite_ + m) % ringSize_;
    inWaiting_ += m;
    return true;
}

// The caller checks inputWaiting() first; count must not exceed it, or the waiting count goes
// negative.
void PvPhaseVocoder::pullInput(float* dst, int count)
{
    const int first = std::min(count, ringSize_ - inRead_);
    std::memcpy(dst, inRing_.data + inRead_, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(dst + first, inRing_.data, sizeof(float) * static_cast<size_t>(count - first));
    inRead_ = (inRead_ + count) % ringSize_;
    inWaiting_ -= count;
}

void PvPhaseVocoder::pushOutput(const float* src, int count)
{
    const int first = std::min(count, ringSize_ - outWrite_);
    std::memcpy(outRing_.data + outWrite_, src, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(outRing_.data, src + first, sizeof(float) * static_cast<size_t>(count - first));
    outWrite_ = (outWrite_ + count) % ringSize_;
    outWaiting_ += count;
}

void PvPhaseVocoder::serveOutput(float* out, int m)
{
    // The lead covers what a hop leaves waiting; were it ever short, the
    // block is silent rather than read from stale samples.
    if (outWaiting_ < m) {
        // The read position and waiting count stay put, so samples already queued are served by a
        // later call.
        std::fill_n(out, m, 0.0f);
        return;
    }
    const int first = std::min(m, ringSize_ - outRead_);
    std::memcpy(out, outRing_.data + outRead_, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(out + first, outRing_.data, sizeof(float) * static_cast<size_t>(m - first));
    outRead_ = (outRead_ + m) % ringSize_;
    outWaiting_ -= m;
}

void PvPhaseVocoder::analyse(float* magnitude, float* phase, int phaseBins, int magnitudeBins)
{
    fft_.forward_transform(frame());
    const float* re = fft_.spectrumReal.data();
    const float* im = fft_.spectrumImag.data();
    pv::polar(re, im, magnitude, phase, phaseBins);
    const int bins = std::min(magnitudeBins, kBins);
    // Bins above phaseBins get magnitudes only, sparing them the phase computation; the count is
    // zero when both limits are equal.
    pv::magnitudes(re + phaseBins, im + phaseBins, magnitude + phaseBins, bins - phaseBins);
}

void PvPhaseVocoder::synthesise(const float* magnitude, int bins, float* p, QvFFTWrapper& spectrum,
                                const float* sharedInverse)
{
    // Overwrites the analysed bins in place, so anything needed from them must be taken before
    // this call.
    pv::rect(magnitude, synthPhase_.data(), spectrum.spectrumReal.data(), spectrum.spectrumImag.data(), bins);
    overlapAdd(spectrum, p, sharedInverse, bins);
}

void PvPhaseVocoder::overlapAdd(QvFFTWrapper& spectrum, float* p, const float* sharedInverse, int ownBins)
{
    if (sharedInverse != nullptr)
        spectrum.inverse_transform_unscaled_sharing(sharedInverse, ownBins, p);
    else
        spectrum.inverse_transform_unscaled(p);
    const float scale = spectrum.inverseScale();
    // The previous frame is itself the result of a crossfade, so older frames keep contributing
    // through it. Hs must lie in 16 .. 256, because olaWindow has tables only for L = 768 .. 1008.
    pv::crossfade(previousFrame() + Hs_, olaWindow(L_).data(), p, L_, scale);
    // Past the overlap the previous frame has nothing left to blend, so these samples only need
    // the scaling.
    for (int i = L_; i < N; ++i)
        p[i] = p[i] * scale;
}

void PvPhaseVocoder::recordSpliceHead(const float* p)
{
    std::copy_n(p, 16, splice_.begin() + 16);
}

void PvPhaseVocoder::spliceRamp(float* p, int rampLength)
{
    // Needs recordSpliceHead first, as splice_[16] stands for p[0]. If the last outputs were 0.4
    // and 0.5, the line continues to 0.6; a head of 0.2 leaves a gap of 0.4, added in full at p[0]
    // and fading to nothing at the ramp's last sample. rampLength must be at least 2.
    const float last = splice_[15];
    const float slope = last - splice_[14];
    if (slope == 0.0f)
        return;
    const float gap = last + slope - splice_[16];
    const float span = static_cast<float>(rampLength - 1);
    for (int i = 0; i < rampLength; ++i)
        p[i] += gap * static_cast<float>(rampLength - 1 - i) / span;
    // The stored head must match the ramped samples, which the upward shifter's smoothing reads
    // next.
    recordSpliceHead(p);
}

void PvPhaseVocoder::recordSpliceTail(const float* p)
{
    // Only Hs samples of the frame go out, so the tail ends at Hs - 1. Call it after any ramp and
    // before the glide changes Hs.
    std::copy_n(p + Hs_ - 16, 16, splice_.begin());
}

void PvPhaseVocoder::shiftFrame()
{
    // With Ha = 256 the start runs 256, 512, 768, 1024; the fifth hop reaches 1280, where a full
    // frame would pass the 2048 stored samples, so the 768 older ones move to the front.
    frameStart_ += Ha_;
    if (frameStart_ + N > static_cast<int>(frameStore_.size())) {
        // Positions N - Ha .. N - 1 are written by the next hop before it
        // analyses: only the frame's older samples move.
        std::memmove(frameStore_.data(), frame(), sizeof(float) * static_cast<size_t>(N - Ha_));
        frameStart_ = 0;
    }
}
