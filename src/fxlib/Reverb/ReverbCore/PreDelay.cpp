/*
 * Delays one channel through a ring, writing each sample and then reading a set distance behind
 * it. The rate goes in before the delay, since milliseconds are converted with the stored rate.
 * Ring and positions carry over between blocks.
 */
#include "Reverb/ReverbCore/PreDelay.h"

#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

PreDelay::PreDelay()
    : ring_(kRingLength, 0.0f)
{
}

void PreDelay::setSampleRate(float rate)
{
    rate_ = rate;
    const double longest = static_cast<double>(kLongestMs) * 0.001 * static_cast<double>(rate);
    const int length = std::max(kRingLength, boundedIndex(longest, 0, 1 << 24) + 1);
    if (length != static_cast<int>(ring_.size())) {
        ring_.assign(static_cast<size_t>(length), 0.0f);
        write_ = read_ = 0;
    }
    // A ring that got shorter may not hold the old delay, which must stay below the length for the
    // single wrap in process.
    delay_ = std::min(delay_, static_cast<int>(ring_.size()) - 1);
}

void PreDelay::setDelay(float milliseconds)
{
    const float ms = boundedValue(milliseconds, 0.0f, kLongestMs);
    const float samples = ms * 0.001f * rate_;
    delay_ = boundedIndex(static_cast<double>(samples), 0, static_cast<int>(ring_.size()) - 1);
}

void PreDelay::reset()
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    // Input passes straight through until setDelay is called again.
    delay_ = 0;
    write_ = read_ = 0;
}

void PreDelay::process(const float* in, float* out, int n)
{
    float* ring = ring_.data();
    const int length = static_cast<int>(ring_.size());
    const int delay = delay_;
    int write = write_;
    int read = read_;
    for (int i = 0; i < n; ++i) {
        // Written before the read, so a delay of 0 returns the current sample.
        ring[write] = in[i];
        read = write - delay;
        if (read < 0)
            read += length;
        out[i] = ring[read];
        if (++write >= length)
            write = 0;
    }
    write_ = write;
    read_ = read;
}
