/*
 * Raises each band's filter gain with the level found in that band's own detector range. process
 * first fills every band's detected buffer from the input, then runBand takes the bands in turn on
 * the output, making a gain from the envelope and designing the filter anew for each sample.
 * setBand and setDetector keep the settings in BandState, and setSampleRate designs from them
 * again, so a rate change does not lose them.
 */
#include "Amp/tarnOnePostProcessingDynamicEQ.h"

#include "Common/DspMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDetectorQ = 0.7f;
// The excess above the threshold at which a band reaches half its gain.
constexpr float kHalfGainExcess = 0.0125f;

struct BandDefaults {
    float detectorLowHz, detectorHighHz;
    float frequencyHz, q, maxGainDb, thresholdDb, attackSeconds, releaseSeconds;
};

// Rows follow the Band order: low, mid, high. The mid band's maximum is 0 dB, so its gain stays at
// 0 dB however loud the detector gets.
constexpr std::array<BandDefaults, PostDynamicEQ::kNumBands> kDefaults = {{
    {30.0f, 250.0f, 110.0f, 2.8f, 3.0f, -26.0f, 0.0005f, 0.04f},
    {400.0f, 1200.0f, 880.0f, 0.7f, 0.0f, -21.0f, 0.01f, 0.1f},
    {3000.0f, 8000.0f, 3500.0f, 2.0f, 2.5f, -21.5f, 0.002f, 0.03f},
}};

} // namespace

PostDynamicEQ::PostDynamicEQ()
{
    // runBand picks shelf or peak from this flag; neither setBand nor setSampleRate touches it, so
    // setting it once is enough.
    bands_[kHigh].highShelf = true;
    for (int b = 0; b < kNumBands; ++b) {
        const BandDefaults& d = kDefaults[static_cast<size_t>(b)];
        setDetector(b, d.detectorLowHz, d.detectorHighHz);
        setBand(b, d.maxGainDb, d.frequencyHz, d.q, d.thresholdDb, d.attackSeconds, d.releaseSeconds);
    }
}

void PostDynamicEQ::reserveBlock(int samples)
{
    for (BandState& band : bands_)
        band.detected.reserve(samples);
}

void PostDynamicEQ::setSampleRate(float rateHz)
{
    rateHz_ = rateHz;
    for (int b = 0; b < kNumBands; ++b) {
        BandState& band = bands_[static_cast<size_t>(b)];
        designDetector(band);
        // The times go in by value, so they survive setBand replacing the follower they are read
        // from. The envelope does not and starts from rest.
        setBand(b, band.maxGainDb, band.frequencyHz, band.q, band.thresholdDb, band.follower.attackSeconds,
                band.follower.releaseSeconds);
    }
}

void PostDynamicEQ::setBand(int band, float maxGainDb, float frequencyHz, float q, float thresholdDb,
                            float attackSeconds, float releaseSeconds)
{
    if (band < 0 || band >= kNumBands)
        return;
    BandState& s = bands_[static_cast<size_t>(band)];
    s.maxGainDb = maxGainDb;
    s.frequencyHz = frequencyHz;
    s.q = q;
    s.thresholdDb = thresholdDb;
    s.threshold = dbToGain(thresholdDb);
    s.follower = {.attackSeconds = attackSeconds, .releaseSeconds = releaseSeconds};
    s.follower.design(rateHz_);
}

void PostDynamicEQ::setDetector(int band, float lowEdgeHz, float highEdgeHz)
{
    if (band < 0 || band >= kNumBands)
        return;
    BandState& s = bands_[static_cast<size_t>(band)];
    s.detectorLowHz = lowEdgeHz;
    s.detectorHighHz = highEdgeHz;
    designDetector(s);
}

void PostDynamicEQ::designDetector(BandState& band)
{
    band.detectorHighPass.setHP(0.0f, band.detectorLowHz, kDetectorQ, rateHz_);
    band.detectorLowPass.setLP(0.0f, band.detectorHighHz, kDetectorQ, rateHz_);
}

void PostDynamicEQ::reset()
{
    for (BandState& band : bands_) {
        band.follower.envelope = 0.0f;
        band.detectorHighPass.clearBuffer();
        band.detectorLowPass.clearBuffer();
        band.filter.clearBuffer();
    }
}

void PostDynamicEQ::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    // Bypass leaves detectors, envelopes and filters as they were, so they resume from that state
    // when switched on.
    if (!on_) {
        if (in != out)
            std::copy(in, in + n, out);
        return;
    }
    const auto count = static_cast<unsigned>(n);
    // Every detector listens to the input, before any band has changed it.
    for (BandState& band : bands_) {
        float* detected = band.detected.resizeTo(n);
        band.detectorHighPass.process(in, detected, count);
        band.detectorLowPass.process(detected, detected, count);
    }
    if (in != out)
        std::copy(in, in + n, out);
    for (BandState& band : bands_)
        runBand(band, out, n);
}

void PostDynamicEQ::runBand(BandState& band, float* signal, int n)
{
    const float* detected = band.detected.data;
    for (int i = 0; i < n; ++i) {
        const float envelope = band.follower.follow(std::fabs(detected[i]));
        // The test is in dB but the excess is a linear amplitude. Up to the threshold it is 0 and
        // so is the gain in dB; an excess of 0.0375 gives 0.0375 / 0.05 = 0.75, so 2.25 dB of a 3
        // dB maximum. The share nears 1 as the excess grows, which makes the maximum a ceiling.
        const float excess = dynamics::levelDb(envelope) > band.thresholdDb ? envelope - band.threshold : 0.0f;
        const float gainDb = band.maxGainDb * excess / (excess + kHalfGainExcess);
        if (band.highShelf)
            band.filter.setHS(gainDb, band.frequencyHz, band.q, rateHz_);
        else
            band.filter.setPK(gainDb, band.frequencyHz, band.q, rateHz_);
        signal[i] = band.filter.tick(signal[i]);
    }
}
