/*
 * Turns a mono stream into smoothed magnitudes and true frequencies for the low bins of a
 * spectrum. process() queues samples in the feed, which calls hop() for each completed frame;
 * hop() compares the new phases with those of the hop before, kept in the other half of phases_.
 * The results stay in members until the getters copy them out.
 */
#include "Common/pitch/PvGetSynthInfo.h"

#include "Common/FiniteSamples.h"
#include "Common/pitch/PvKernels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318548f;

} // namespace

PvGetSynthInfo::PvGetSynthInfo()
{
    fft_.status_init(N, QvFFTWrapper::hannWindow);
    const float omega = kTwoPi * static_cast<float>(kHop) / static_cast<float>(N); // pi / 8
    // Turns a phase deviation in radians into bins: 8 / pi, about 2.546 per radian.
    invOmega_ = 1.0f / omega;
    for (int k = 0; k < kBins; ++k)
        expected_[static_cast<size_t>(k)] = static_cast<float>(k) * omega;
}

void PvGetSynthInfo::setSampleRate(float hostRate)
{
    feed_.setSampleRate(hostRate);
}

void PvGetSynthInfo::setMaxBlockSize(int hostSamples)
{
    feed_.setMaxBlockSize(hostSamples);
}

void PvGetSynthInfo::reset()
{
    feed_.reset();
    phases_ = {};
    selector_ = 0;
    envelope_ = {};
}

int PvGetSynthInfo::process(const float* in, float* /*out*/, int n)
{
    return feed_.process(in, n, [this](const float* frame) { hop(frame); });
}

void PvGetSynthInfo::hop(const float* frame)
{
    fft_.forward_transform(frame);
    pv::polar(fft_.spectrumReal.data(), fft_.spectrumImag.data(), magnitude_.data(),
              phases_[static_cast<size_t>(selector_)].data(), kAnalysedBins);
    phase_locking();
    pv::envelope(magnitude_.data(), envelope_.data(), kAnalysedBins, attack_, decay_);
    // Input beyond the float range makes a magnitude infinite, and the next
    // fall from infinity is not a number, for good: such a bin starts again
    // from silence.
    for (int k = 0; k < kAnalysedBins; ++k)
        clearIfNonFinite(envelope_[static_cast<size_t>(k)]);
    // Flipped last, so phase_locking() sees this hop's phases as current and the next hop
    // overwrites the older set.
    selector_ ^= 1;
}

void PvGetSynthInfo::phase_locking()
{
    const float* current = phases_[static_cast<size_t>(selector_)].data();
    const float* previous = phases_[static_cast<size_t>(selector_ ^ 1)].data();
    for (int k = 0; k < kAnalysedBins; ++k) {
        const auto i = static_cast<size_t>(k);
        // Wrapping limits the deviation to 8 bins either way: for bin 10, d = pi / 16 gives 10.5
        // bins, about 452.2 Hz.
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
    // Entries of dst past kBins are left unwritten.
    if (count > 0)
        std::copy_n(envelope_.data(), std::min(count, kBins), dst);
}

void PvGetSynthInfo::getBinTrueFreq(float* dst, int count) const
{
    if (count > 0)
        std::copy_n(trueFreq_.data(), std::min(count, kBins), dst);
}
