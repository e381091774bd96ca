/*
 * Turns a stream of host-rate samples into a smoothed magnitude and a refined frequency for each
 * analysed bin. process brings each piece to the core rate, core_process queues it in a ring, and
 * each kHop samples waiting there trigger one hop, which transforms the newest N samples and hands
 * the result to phase_locking and the envelope. Two phase arrays swap roles through selector_, so
 * a hop can compare its phases with those of the hop before. The getters copy whatever the latest
 * hop left.
 */
#include "Common/spectral/PvGetSynthInfo.h"

#include "Common/FiniteSamples.h"
#include "Common/spectral/PvKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kTwoPi = 6.28318548f;

} // namespace

PvGetSynthInfo::PvGetSynthInfo()
{
    fft_.status_init(N, QvFFTWrapper::hannWindow);
    const float omega = kTwoPi * static_cast<float>(kHop) / static_cast<float>(N); // pi / 8
    invOmega_ = 1.0f / omega;
    // A sinusoid centred on bin k turns by k * pi / 8 in one hop; the whole turns are left in,
    // since principal removes them later.
    for (int k = 0; k < kBins; ++k)
        expected_[static_cast<size_t>(k)] = static_cast<float>(k) * omega;
    sizeBuffers();
}

void PvGetSynthInfo::setSampleRate(float hostRate)
{
    if (!std::isfinite(hostRate) || !(hostRate > 0.0f))
        return;
    hostRate_ = hostRate;
    sizeBuffers();
}

void PvGetSynthInfo::setMaxBlockSize(int hostSamples)
{
    if (hostSamples < 1)
        return;
    maxHostBlock_ = hostSamples;
    sizeBuffers();
}

void PvGetSynthInfo::sizeBuffers()
{
    resampler_.prepare(hostRate_, kCoreRate, maxHostBlock_);
    const int core = resampler_.maxInnerBlock();
    // The ring holds a whole block beside the samples still waiting for a
    // hop (at most 63), whatever the block lengths: sized from the prepared
    // maximum, never from the last block, so no waiting sample is overwritten.
    const int ring = std::max(2 * N, core + kHop);
    // Indices restart only when the size changes, because they are positions modulo the old size;
    // an unchanged size keeps the waiting samples.
    if (ring != ring_.size) {
        ring_.reserve(ring);
        ring_.resizeTo(ring);
        write_ = read_ = waiting_ = 0;
    }
}

void PvGetSynthInfo::reset()
{
    write_ = read_ = waiting_ = 0;
    std::fill_n(ring_.data, ring_.size, 0.0f);
    frameStore_ = {};
    frameStart_ = 0;
    phases_ = {};
    selector_ = 0;
    envelope_ = {};
    resampler_.reset();
}

int PvGetSynthInfo::process(const float* in, float* /*out*/, int n)
{
    int analysed = 0;
    for (int done = 0; done < n;) {
        // The resampler is prepared for at most maxHostBlock_ samples, so longer blocks are split
        // here. The return value counts core-rate samples, not hops.
        const int piece = std::min(n - done, maxHostBlock_);
        const float* x = in + done;
        done += piece;
        if (hostRate_ == kCoreRate) {
            analysed += core_process(x, piece);
            continue;
        }
        const int produced = resampler_.innerCount(piece);
        analysed += core_process(resampler_.toInner(x, piece), produced);
    }
    return analysed;
}

int PvGetSynthInfo::core_process(const float* in, int n)
{
    if (n <= 0)
        return 0;
    const int size = ring_.size;
    // The copy wraps at the ring's end: with size 2048, write_ 2000 and n 100, 48 samples go to
    // the end, 52 to the front, and write_ becomes 52.
    const int first = std::min(n, size - write_);
    std::memcpy(ring_.data + write_, in, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(ring_.data, in + first, sizeof(float) * static_cast<size_t>(n - first));
    write_ = (write_ + n) % size;
    waiting_ += n;
    while (waiting_ >= kHop)
        hop();
    return n;
}

void PvGetSynthInfo::hop()
{
    // The frame slides through a longer store, so a hop appends only its newest kHop samples and
    // moves the overlap only when the store runs out.
    float* frame = frameStore_.data() + frameStart_;
    const int size = ring_.size;
    const int first = std::min(kHop, size - read_);
    std::memcpy(frame + N - kHop, ring_.data + read_, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(frame + N - kHop + first, ring_.data, sizeof(float) * static_cast<size_t>(kHop - first));
    read_ = (read_ + kHop) % size;
    waiting_ -= kHop;

    fft_.forward_transform(frame);
    pv::polar(fft_.spectrumReal.data(), fft_.spectrumImag.data(), magnitude_.data(),
              phases_[static_cast<size_t>(selector_)].data(), kAnalysedBins);
    // Needs the phases just written by polar and must precede the flip of selector_, which makes
    // them the previous ones.
    phase_locking();
    pv::envelope(magnitude_.data(), envelope_.data(), kAnalysedBins, attack_, decay_);
    // Input beyond the float range makes a magnitude infinite, and the next
    // fall from infinity is not a number, for good: such a bin starts again
    // from silence.
    for (int k = 0; k < kAnalysedBins; ++k)
        clearIfNonFinite(envelope_[static_cast<size_t>(k)]);
    selector_ ^= 1;

    frameStart_ += kHop;
    if (frameStart_ + N > static_cast<int>(frameStore_.size())) {
        // Positions N - 64 .. N - 1 are written by the next hop.
        std::memmove(frameStore_.data(), frameStore_.data() + frameStart_, sizeof(float) * (N - kHop));
        frameStart_ = 0;
    }
}

void PvGetSynthInfo::phase_locking()
{
    const float* current = phases_[static_cast<size_t>(selector_)].data();
    const float* previous = phases_[static_cast<size_t>(selector_ ^ 1)].data();
    for (int k = 0; k < kAnalysedBins; ++k) {
        const auto i = static_cast<size_t>(k);
        // The deviation from the expected turn, wrapped to half a turn either way, gives the
        // offset in bins: d = pi / 16 at bin 10 gives 10.5 bins, and the largest offset is 8 bins.
        const float d = pv::principal((current[i] - previous[i]) - expected_[i]);
        trueFreq_[i] = (static_cast<float>(k) + d * invOmega_) * kBinHz;
    }
}

void PvGetSynthInfo::mapping_phase(float* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = pv::principal(values[i]);
}

void PvGetSynthInfo::getBinMagnitude(float* dst, int count) const
{
    if (count > 0)
        std::copy_n(envelope_.data(), std::min(count, kBins), dst);
}

void PvGetSynthInfo::getBinTrueFreq(float* dst, int count) const
{
    if (count > 0)
        std::copy_n(trueFreq_.data(), std::min(count, kBins), dst);
}
