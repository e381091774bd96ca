/*
 * Adds a low-frequency bloom to a block in one of two ways, chosen by mode_ in processBlock. The
 * single-band way runs three filters in series and lets envelopes of the side chain set how much
 * of their change is mixed in; the split-band way blends a convolved low band with the dry one and
 * adds a delayed high band. Settings may arrive before the sample rate: they are stored, and
 * setSampleRate configures the filters from them. Each way advances only its own filters, so the
 * other's state stands still meanwhile.
 */
#include "Vantor/src/poweramp/dsp/Bloomy.h"

#include <algorithm>
#include <cmath>

namespace qv::vantor::dsp {

namespace {

// The gain's distance from unity: 0 dB gives 0 and closes the path, 6 dB gives about 0.995, and -6
// dB about -0.499.
float amountOf(float gainDb)
{
    return std::pow(10.0f, gainDb / 20.0f) - 1.0f;
}

// Filter outputs this small count as silence in the mix; the filters keep
// their true state.
float audible(float x)
{
    return std::fabs(x) < 1e-15f ? 0.0f : x;
}

} // namespace

Bloomy::Bloomy(int maxBlockSize)
    : maxBlockSize_(std::max(maxBlockSize, 0)),
      rectified_(static_cast<size_t>(maxBlockSize_)),
      fastEnvelope_(static_cast<size_t>(maxBlockSize_)),
      slowEnvelope_(static_cast<size_t>(maxBlockSize_)),
      low_(static_cast<size_t>(maxBlockSize_)),
      highDelayed_(static_cast<size_t>(maxBlockSize_)),
      firLow_(static_cast<size_t>(maxBlockSize_))
{
}

void Bloomy::setSampleRate(float sampleRate)
{
    sampleRate_ = sampleRate;
    // Two equal sections of Q 0.707 in series make a fourth-order Linkwitz-Riley slope, 6 dB down
    // at 320 Hz.
    for (auto& f : lowPass_)
        f.configure(BiquadFilter::LowPass, 320.0f, 0.707f, 0.0f, sampleRate);
    for (auto& f : highPass_)
        f.configure(BiquadFilter::HighPass, 320.0f, 0.707f, 0.0f, sampleRate);
    fir_.init(sampleRate);
    // The stored samples belong to the old rate. The delay stays 64 samples at any rate, about
    // 1.45 ms at 44.1 kHz.
    highDelay_.fill(0.0f);
    highDelayPosition_ = 0;
    configureThump();
    shelf_.configure(BiquadFilter::LowShelf, 80.0f, 1.5f, 4.0f, sampleRate);
    dip_.configure(BiquadFilter::Peaking, 200.0f, 1.2f, -3.0f, sampleRate);
    fast_.configure(4.0f, 60.0f, sampleRate);
    slow_.configure(50.0f, params_.slowRelease_ms, sampleRate);
    initialised_ = true;
}

void Bloomy::configureThump()
{
    // Twelve semitones double the frequency: +12 puts the peak at 124 Hz, -12 at 31 Hz.
    const float freq = 62.0f * std::pow(2.0f, static_cast<float>(params_.thumpSemitone) / 12.0f);
    thump_.configure(BiquadFilter::Peaking, freq, 0.8f, 6.0f, sampleRate_);
}

void Bloomy::ensureInitialized()
{
    if (!initialised_)
        setSampleRate(44100.0f);
}

void Bloomy::reset()
{
    for (auto& f : lowPass_)
        f.reset();
    for (auto& f : highPass_)
        f.reset();
    fir_.reset();
    thump_.reset();
    shelf_.reset();
    dip_.reset();
    fast_.reset();
    slow_.reset();
    highDelay_.fill(0.0f);
    highDelayPosition_ = 0;
    std::fill(rectified_.begin(), rectified_.end(), 0.0f);
    std::fill(fastEnvelope_.begin(), fastEnvelope_.end(), 0.0f);
    std::fill(slowEnvelope_.begin(), slowEnvelope_.end(), 0.0f);
}

void Bloomy::setDynamicParams(const DynamicParams& params)
{
    params_ = params;
    // Before the first setSampleRate the filters wait, as that call reads params_ itself; the
    // amounts below do not depend on the rate.
    if (initialised_) {
        fast_.configure(4.0f, 60.0f, sampleRate_);
        slow_.configure(50.0f, params_.slowRelease_ms, sampleRate_);
        configureThump();
    }
    thumpAmount_ = amountOf(params_.thumpGain_dB);
    shelfAmount_ = amountOf(params_.shelfGain_dB);
    dipAmount_ = amountOf(params_.dipGain_dB);
}

// The result is that of the filter's own load for either set of taps, so it does not tell whether
// data was used.
bool Bloomy::loadIR(const float* data, int length)
{
    if (data != nullptr && length == SimpleFIR::kMaxTaps)
        return fir_.loadIR(std::span<const float>(data, SimpleFIR::kMaxTaps));
    std::array<float, SimpleFIR::kMaxTaps> unit{};
    unit[0] = 1.0f;
    return fir_.loadIR(unit);
}

void Bloomy::processBlock(const float* in, float* out, const float* side, int n)
{
    ensureInitialized();
    // The scratch buffers hold no more than this; samples of out beyond it are left unwritten.
    n = std::min(n, maxBlockSize_);
    if (n <= 0)
        return;
    if (mode_ == 1)
        processSingleBand(in, out, side, n);
    else
        processSplitBand(in, out, n);
}

void Bloomy::processSingleBand(const float* in, float* out, const float* side, int n)
{
    float* rectified = rectified_.data();
    // The side chain is read to its end before out is written.
    for (int i = 0; i < n; ++i)
        rectified[i] = std::fabs(side[i]);
    fast_.processBlock(rectified, fastEnvelope_.data(), n);
    slow_.processBlock(rectified, slowEnvelope_.data(), n);

    const float wet = params_.wet;
    // The three sections and the amounts in locals: a store to out[] could
    // alias the members and would send the histories through memory.
    BiquadFilter::Sampler thump = thump_.sampler(), shelf = shelf_.sampler(), dip = dip_.sampler();
    const float thumpAmount = thumpAmount_, shelfAmount = shelfAmount_, dipAmount = dipAmount_;
    const float* fast = fastEnvelope_.data();
    const float* slow = slowEnvelope_.data();
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        const float thumped = thump.step(x);
        const float shelved = shelf.step(thumped);
        const float dipped = dip.step(shelved);
        const float thumpOut = audible(thumped), shelfOut = audible(shelved), dipOut = audible(dipped);
        const float gThump = 1.0f + thumpAmount * fast[i];
        const float gShelf = 1.0f + shelfAmount * slow[i];
        const float gDip = 1.0f + dipAmount * slow[i];
        // Each path adds its filter's change scaled by amount x envelope, so silence in both
        // followers gives w = 0 and the dry signal. With a thump amount of 1 and a fast envelope
        // of 0.5, half of thumpOut - x is added. shelfOut already contains the thump, since the
        // sections run in series.
        const float w = (thumpOut - x) * (gThump - 1.0f) + (shelfOut - x) * (gShelf - 1.0f) - (shelfOut - dipOut) * (1.0f - gDip);
        out[i] = x + wet * w;
    }
    // The samplers' histories go back to the filters; otherwise the next block would start from
    // stale state.
    thump_.keep(thump);
    shelf_.keep(shelf);
    dip_.keep(dip);
}

void Bloomy::processSplitBand(const float* in, float* out, int n)
{
    // Switched off, the block passes dry and without the high band's delay, and the crossover
    // filters do not advance.
    if (wetGainDb_ <= -50.0f) {
        if (in != out)
            std::copy(in, in + n, out);
        return;
    }
    const float g = std::pow(10.0f, wetGainDb_ / 20.0f);
    float* low = low_.data();
    float* highDelayed = highDelayed_.data();
    for (int i = 0; i < n; ++i) {
        const float x = in[i];
        low[i] = lowPass_[1].process(lowPass_[0].process(x));
        const float high = highPass_[1].process(highPass_[0].process(x));
        // The slot is read before it is overwritten, so each sample returns exactly kHighDelay
        // samples later.
        highDelayed[i] = highDelay_[static_cast<size_t>(highDelayPosition_)];
        highDelay_[static_cast<size_t>(highDelayPosition_)] = high;
        highDelayPosition_ = (highDelayPosition_ + 1) % kHighDelay;
    }
    fir_.processBlock(low, firLow_.data(), n);
    // At 0 dB g is 1 and the convolved band fully replaces the dry low band; at -6 dB, g is about
    // 0.501 and the two blend almost equally.
    for (int i = 0; i < n; ++i)
        out[i] = highDelayed[i] + low[i] + g * (firLow_[static_cast<size_t>(i)] - low[i]);
}

} // namespace qv::vantor::dsp
