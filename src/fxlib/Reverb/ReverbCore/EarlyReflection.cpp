/*
 * Turns the input into a cluster of six delayed copies by reading a ring at fixed tap distances,
 * and feeds part of their sum back into the ring with the new input. Setting the rate fills both
 * tap tables and clears the ring; choosing a type only picks the table the next block reads. The
 * output is the reflections alone, without the direct input.
 */
#include "Reverb/ReverbCore/EarlyReflection.h"

#include <algorithm>
#include <cmath>

const std::array<int, EarlyReflection::kTaps> EarlyReflection::kTapLengths = {149, 517, 471, 142, 43, 104};
const std::array<float, EarlyReflection::kTaps> EarlyReflection::kTapGains = {0.490154f, 0.48868f, 0.47646f,
                                                                                0.463416f, 0.439657f, 0.424322f};

EarlyReflection::EarlyReflection()
{
    setSampleRate(44100.0f);
}

void EarlyReflection::setSampleRate(float rate)
{
    rate_ = rate;
    int longest = 0;
    for (int set = 0; set < 2; ++set) {
        for (int k = 0; k < kTaps; ++k) {
            const float samples = static_cast<float>(kTapLengths[static_cast<size_t>(k)] * (set + 1)) * rate;
            const double d = static_cast<double>(samples) / 44100.0;
            // A rate no host runs at (not finite, not above 0) gives taps of 0.
            const int delay = d >= 0.0 && d < 1.0e7 ? static_cast<int>(d) : 0;
            delays_[static_cast<size_t>(set)][static_cast<size_t>(k)] = delay;
            longest = std::max(longest, delay);
        }
    }
    // One slot more than the longest tap keeps every delay below the ring length, so a single wrap
    // is enough when reading: 192 kHz gives 4501 and a ring of 4502.
    ring_.assign(static_cast<size_t>(std::max(kRingLength, longest + 1)), 0.0f);
    write_ = 0;
}

void EarlyReflection::setDelayTapType(int type)
{
    type_ = type == 0 ? 0 : 1;
}

void EarlyReflection::setFeedback(float feedback)
{
    // The tap gains sum to about 2.78, so at 0.3 the loop gain is about 0.83 and the echoes die
    // away. std::min would let NaN through here.
    if (!std::isnan(feedback))
        feedback_ = std::min(feedback, kMaxFeedback);
}

void EarlyReflection::process(float** in, float** out, int n, int channels)
{
    if (n <= 0)
        return;
    // Collected apart so that an output buffer may also be an input.
    float* y = scratch_.resizeTo(n);
    const std::array<int, kTaps>& delays = delays_[static_cast<size_t>(type_)];
    float* ring = ring_.data();
    const int length = static_cast<int>(ring_.size());
    const float* left = in[0];
    const float* right = channels < 2 ? nullptr : in[1];
    const float feedback = feedback_;
    int write = write_;
    for (int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < kTaps; ++k) {
            int read = write - delays[static_cast<size_t>(k)];
            if (read < 0)
                read += length;
            sum += kTapGains[static_cast<size_t>(k)] * ring[read];
        }
        const float x = right == nullptr ? left[i] : 0.5f * (left[i] + right[i]);
        ring[write] = sum * feedback + x;
        if (++write >= length)
            write = 0;
        y[i] = sum;
    }
    write_ = write;
    std::copy_n(y, n, out[0]);
    if (channels >= 2)
        std::copy_n(y, n, out[1]);
}
