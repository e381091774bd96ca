/*
 * Sizes the circular line, and writes and reads it a block at a time. prepare sets the length and
 * empties the line, and has to run before any write. writeBlock then stores a block and returns
 * where it began, and addBlock takes that index to mix in a delayed copy, once for each tap
 * wanted. Both split their work where the line wraps, so the inner copy or vector loop sees only
 * adjacent cells.
 */
#include "Delay/DelayLine.h"

#include "Common/ParamBounds.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cstring>

namespace {

// acc[i] += newer[i - 1] older + newer[i] current for i < count: a run of
// interpolated reads whose cells lie side by side. The lanes and the tail
// do the same two multiplies and two adds per output.
template <platform::Isa isa>
[[gnu::always_inline]] inline void addRunBody(const float* newer, float older, float current, float* acc, int count)
{
    using V = platform::FloatsOf<isa>;
    constexpr int lanes = platform::lanesOf(isa);
    const V o = V{} + older, c = V{} + current;
    int i = 0;
    for (; i + lanes <= count; i += lanes)
        platform::storeFloats<isa>(acc + i, platform::loadFloats<isa>(acc + i) + (platform::loadFloats<isa>(newer + i - 1) * o + platform::loadFloats<isa>(newer + i) * c));
    for (; i < count; ++i)
        acc[i] = acc[i] + (newer[i - 1] * older + newer[i] * current);
}

using AddRunFn = void(const float*, float, float, float*, int);

void addRunBaseline(const float* newer, float older, float current, float* acc, int count)
{
    addRunBody<platform::Isa::Baseline>(newer, older, current, acc, count);
}
[[gnu::target("avx2")]] void addRunAvx2(const float* newer, float older, float current, float* acc, int count)
{
    addRunBody<platform::Isa::Avx2>(newer, older, current, acc, count);
}
[[gnu::target("avx512f")]] void addRunAvx512(const float* newer, float older, float current, float* acc, int count)
{
    addRunBody<platform::Isa::Avx512>(newer, older, current, acc, count);
}

const platform::Kernel<AddRunFn> addRunKernel{"DelayLine.addRun", addRunBaseline, addRunAvx2, addRunAvx512};

} // namespace

int DelayLine::lengthFor(float rateHz, float seconds)
{
    const double rate = boundedValue(static_cast<double>(rateHz), 44100.0, static_cast<double>(kLongestRate));
    // The default 9.01 s at 48 kHz gives 432480 cells. The floor of 4 keeps the longest delay,
    // length - 2, above zero even for 0 seconds.
    return boundedIndex(rate * static_cast<double>(boundedValue(seconds, 0.0f, 60.0f)), 4, 1 << 28);
}

void DelayLine::prepare(float rateHz, float seconds)
{
    length_ = lengthFor(rateHz, seconds);
    buffer_.reserve(length_);
    data_ = buffer_.resizeTo(length_);
    clear();
    write_ = 0;
}

float DelayLine::prepareKeeping(float rateHz, float delaySamples, float& countedAtRate)
{
    prepare(rateHz);
    // Clamped only after prepare, since the limit comes from the new length. A delay of 4410
    // samples at 44.1 kHz becomes 9600 at 96 kHz, still 0.1 s.
    return clampDelay(delayAtNewRate(delaySamples, countedAtRate, rateHz));
}

void DelayLine::clear()
{
    if (data_ != nullptr)
        std::fill_n(data_, length_, 0.0f);
}

int DelayLine::writeBlock(const float* x, int n)
{
    const int first = write_;
    for (int done = 0; done < n;) {
        // Stops at the end of the line: with length 10, write_ at 8 and n = 5, two samples go to
        // cells 8 and 9 and three to cells 0 to 2.
        const int run = std::min(n - done, length_ - write_);
        std::memcpy(data_ + write_, x + done, sizeof(float) * static_cast<size_t>(run));
        done += run;
        write_ += run;
        if (write_ >= length_)
            write_ = 0;
    }
    return first;
}

void DelayLine::addBlock(int firstWritten, Position d, float gain, float* acc, int n) const
{
    // Weights of the older and the newer cell, as read() weighs them.
    const float older = gain * d.fraction;
    const float current = gain * (1.0f - d.fraction);
    // Cell of the first delayed sample; one added length is enough as d.whole stays below it. With
    // length 10, firstWritten 1 and a whole delay of 3, -2 becomes 8.
    int index = firstWritten - d.whole;
    if (index < 0)
        index += length_;
    for (int k = 0; k < n;) {
        // Handled apart because the kernel reads the cell before its first one, which here would
        // lie ahead of the buffer.
        if (index == 0) {
            // The older neighbour of cell 0 is the last cell.
            acc[k] = acc[k] + (data_[length_ - 1] * older + data_[0] * current);
            ++k;
            index = 1;
            continue;
        }
        const int run = std::min(n - k, length_ - index);
        addRunKernel(data_ + index, older, current, acc + k, run);
        k += run;
        index += run;
        if (index >= length_)
            index = 0;
    }
}
