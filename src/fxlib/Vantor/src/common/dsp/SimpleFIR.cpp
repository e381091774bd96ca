/*
 * Convolves a signal with loaded taps, either in blocks over a linear history or one sample at a
 * time over a ring, and offers a plain delay beside them. init must come before loadIR, which sets
 * the lengths that the filtering calls rely on. Each path keeps its own state.
 */
#include "Vantor/src/common/dsp/SimpleFIR.h"

#include <algorithm>

namespace qv::vantor::dsp {

void SimpleFIR::init(float sampleRate)
{
    sampleRate_ = sampleRate;
    initialised_ = true;
}

bool SimpleFIR::loadIR(std::span<const float> taps)
{
    if (!initialised_ || taps.empty() || taps.size() > static_cast<size_t>(kMaxTaps))
        return false;
    std::copy(taps.begin(), taps.end(), taps_.begin());
    const int newLength = static_cast<int>(taps.size());
    // The block history keeps the newest inputs it has room for; places the
    // new length adds start from silence, as do those of the ring.
    const int oldHistory = std::max(length_ - 1, 0);
    const int newHistory = newLength - 1;
    float* work = work_.data();
    // Going from 4 taps to 3 shrinks the history from 3 inputs to 2, so work[1] and work[2] move
    // to the front and the oldest input drops out.
    if (newHistory < oldHistory) {
        std::copy(work + (oldHistory - newHistory), work + oldHistory, work);
    } else if (newHistory > oldHistory) {
        // The ranges overlap with the target further right, so copying must run from the end.
        std::copy_backward(work, work + oldHistory, work + newHistory);
        std::fill(work, work + (newHistory - oldHistory), 0.0f);
    }
    if (newLength > length_)
        std::fill(ring_.begin() + length_, ring_.begin() + newLength, 0.0f);
    length_ = newLength;
    ringPosition_ = 0;
    // Fewer than 4 taps give 0, which makes processFlat return its input; 256 taps give 64, the
    // full size of delay_.
    delayLength_ = length_ / 4;
    std::fill(delay_.begin(), delay_.end(), 0.0f);
    delayPosition_ = 0;
    return true;
}

void SimpleFIR::reset()
{
    if (!initialised_)
        return;
    ring_.fill(0.0f);
    work_.fill(0.0f);
    delay_.fill(0.0f);
    ringPosition_ = 0;
    delayPosition_ = 0;
}

void SimpleFIR::processBlock(const float* in, float* out, int n)
{
    if (!initialised_ || length_ == 0) {
        if (in != out && n > 0)
            std::copy(in, in + n, out);
        return;
    }
    const int history = length_ - 1;
    float* work = work_.data();
    for (int done = 0; done < n;) {
        const int m = std::min(kChunk, n - done);
        // The input is saved before the output is cleared, which is what lets in and out be the
        // same array.
        std::copy(in + done, in + done + m, work + history);
        float* y = out + done;
        std::fill(y, y + m, 0.0f);
        // Tap by tap over the chunk: each output still sums its taps in
        // order, while eight outputs go at once.
        for (int k = 0; k < length_; ++k) {
            const float c = taps_[static_cast<size_t>(k)];
            // x[i] is the input k samples before new sample i; the largest k, length_ - 1, starts
            // at work[0].
            const float* x = work + history - k;
            for (int i = 0; i < m; ++i)
                y[i] += c * x[i];
        }
        // The newest inputs become the next history, including older ones when m is smaller than
        // history.
        std::copy(work + m, work + m + history, work);
        done += m;
    }
}

float SimpleFIR::process(float x)
{
    if (!initialised_ || length_ == 0)
        return x;
    ring_[static_cast<size_t>(ringPosition_)] = x;
    float sum = 0.0f;
    for (int k = 0; k < length_; ++k) {
        int index = ringPosition_ - k;
        if (index < 0)
            index += length_;
        sum += taps_[static_cast<size_t>(k)] * ring_[static_cast<size_t>(index)];
    }
    ringPosition_ = (ringPosition_ + 1) % length_;
    return sum;
}

float SimpleFIR::processFlat(float x)
{
    if (delayLength_ == 0)
        return x;
    // Reading the slot before overwriting it gives a delay of exactly delayLength_ calls.
    const float delayed = delay_[static_cast<size_t>(delayPosition_)];
    delay_[static_cast<size_t>(delayPosition_)] = x;
    delayPosition_ = (delayPosition_ + 1) % delayLength_;
    return delayed;
}

} // namespace qv::vantor::dsp
