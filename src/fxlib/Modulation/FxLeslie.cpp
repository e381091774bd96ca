/*
 * Turns the input into a mix of itself and two taps whose moving delays bend the pitch. The
 * constructor sizes both rings through onSampleRateChanged, because tick needs a ring that is not
 * empty. processBlock first works out a chunk of delays from the rotor angle, then feeds them
 * sample by sample to tick. The angle and both delays carry on from block to block, and reset
 * clears just the stored samples.
 */
#include "Modulation/FxLeslie.h"

#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHornRadiusM = 0.18;
constexpr double kSpeedOfSoundMps = 345.12;
constexpr double kBaseDelaySamples = 2000.0;
constexpr double kTwoPi = 6.283185307179586;

constexpr FxParam kParams[] = {
    {.name = "Speed", .defaultValue = 0.25f},
    {.name = "Mix", .defaultValue = 0.2f},
    {.name = "Stored 2", .defaultValue = 0.6f},
    {.name = "Stored 3", .defaultValue = 0.8f},
};

} // namespace

void FxLeslie::DelayLine::resize(int samples)
{
    // An unchanged size keeps the old samples, so a caller that wants silence must clear the line
    // as well.
    if (samples != size())
        data.assign(static_cast<size_t>(samples), 0.0f);
    // Keeps the index inside a ring that got shorter; samples must be at least 1, or the index
    // would become -1.
    writeIndex = std::min(writeIndex, samples - 1);
}

void FxLeslie::DelayLine::clear()
{
    std::fill(data.begin(), data.end(), 0.0f);
}

int FxLeslie::lineSizeFor(float rate)
{
    // The sine line's delay swings up to twice the radius's travel past the
    // base delay; two samples more for the interpolation's second point.
    const double swing = 2.0 * kHornRadiusM * static_cast<double>(rate) / kSpeedOfSoundMps;
    const int needed = static_cast<int>(std::ceil(kBaseDelaySamples + swing)) + 2;
    // At 44100 Hz the swing is about 46 samples, so 2049 are needed and 0.1 s gives 4410. At 8000
    // Hz 0.1 s is just 800, and the needed 2011 wins.
    return std::max(static_cast<int>(rate * 0.1f), needed);
}

FxLeslie::FxLeslie()
    : MonoFrame(kParams, Storage::AsGiven)
{
    onSampleRateChanged();
    applyDefaults();
    cosineLine_.delay = kBaseDelaySamples;
    sineLine_.delay = kBaseDelaySamples;
}

void FxLeslie::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    if (index == kSpeed)
        speedHz_ = 9.92f * x + 0.08f;
    else if (index == kMix)
        mix_ = x;
}

void FxLeslie::reset()
{
    cosineLine_.clear();
    sineLine_.clear();
}

void FxLeslie::onSampleRateChanged()
{
    reset();
    cosineLine_.writeIndex = 0;
    sineLine_.writeIndex = 0;
    const int size = lineSizeFor(rate());
    cosineLine_.resize(size);
    sineLine_.resize(size);
    reapply({kSpeed, kMix});
}

void FxLeslie::processBlock(const float* in, float* out, int n)
{
    const double fs = rate();
    const double f = speedHz_;
    // The rotor's surface speed over the speed of sound: samples of delay
    // change per sample at full cosine.
    const double h = kTwoPi * kHornRadiusM * f / kSpeedOfSoundMps;
    // h and step both grow with the speed, so the swing h / step does not depend on it: about 23
    // samples at 44100 Hz.
    const double step = kTwoPi * f / fs;
    const double stepCos = std::cos(step), stepSin = std::sin(step);
    const float e = mix_;
    // In chunks: the rotor's angle by rotation (started exactly at each
    // chunk, so no error builds up), then the two taps.
    constexpr int kChunk = 256;
    std::array<double, kChunk> cosineDelay, sineDelay;
    for (int done = 0; done < n; done += kChunk) {
        const int count = std::min(kChunk, n - done);
        double c = std::cos(angle_), s = std::sin(angle_);
        double dc = cosineLine_.delay, ds = sineLine_.delay;
        for (int t = 0; t < count; ++t) {
            angle_ += step;
            if (angle_ >= kTwoPi)
                angle_ -= kTwoPi;
            // The sine's update still needs the old cosine, so the new one waits in next.
            const double next = c * stepCos - s * stepSin;
            s = s * stepCos + c * stepSin;
            c = next;
            dc += h * c;
            ds += h * s;
            cosineDelay[static_cast<size_t>(t)] = dc;
            sineDelay[static_cast<size_t>(t)] = ds;
        }
        cosineLine_.delay = dc;
        sineLine_.delay = ds;
        const float* x = in + done;
        float* y = out + done;
        for (int t = 0; t < count; ++t) {
            // tick takes its delay from the line, so each precomputed value must be stored there
            // before the call.
            cosineLine_.delay = cosineDelay[static_cast<size_t>(t)];
            sineLine_.delay = sineDelay[static_cast<size_t>(t)];
            const float c1 = cosineLine_.tick(x[t]);
            const float s1 = sineLine_.tick(x[t]);
            y[t] = (1.0f - e) * x[t] + 0.5f * e * (c1 + s1);
        }
    }
}
