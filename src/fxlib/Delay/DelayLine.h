#pragma once

#include "Common/AutoBuffer.h"

// The circular float line behind the delay effects: sized for a time at the
// instance's rate when prepared, written one sample at a time and read at a
// fractional distance behind the write index with linear interpolation.
//
// Every delay handed to a read is held to 0 .. length - 2 (clampDelay), so
// no read leaves the line whatever time, tempo or modulation asked for it.
// A re-size puts the write index back to 0, so a shorter line never keeps an
// index past its end; wraps test with >=.
class DelayLine {
public:
    // The classic line: 9.01 s, 397341 samples at 44.1 kHz.
    static constexpr float kSeconds = 9.01f;
    static constexpr int kBaseLength = 397341;
    // Rates above 192 kHz keep the 192 kHz size (their delays are clamped).
    static constexpr float kLongestRate = 192000.0f;

    // A fractional distance split once: read(Position) repeats a read of the
    // same delay without the float-to-int step.
    struct Position {
        int whole = 0;        // samples behind the write index
        float fraction = 0.0f; // 0 <= fraction < 1, toward the older sample
    };

    DelayLine() = default;

    // Length for seconds at rateHz: int(rateHz x seconds), never below the
    // 44.1 kHz length and never above the 192 kHz one. Zeroes the line and
    // puts the write index at 0; allocates only to grow past what it holds.
    void prepare(float rateHz, float seconds = kSeconds);
    // prepare, for a line whose read glides: returns the delay of
    // delaySamples, counted at countedAtRate, as the same time at rateHz
    // (delayAtNewRate) held inside the new line, so the glide goes on from
    // the time it had reached.
    float prepareKeeping(float rateHz, float delaySamples, float& countedAtRate);
    static int lengthFor(float rateHz, float seconds = kSeconds);

    int length() const { return length_; }
    // The longest delay a read takes: length - 2.
    float longestDelay() const { return static_cast<float>(length_ - 2); }
    // samples held to 0 .. longestDelay(); NaN gives 0.
    float clampDelay(float samples) const
    {
        const float longest = longestDelay();
        return samples >= 0.0f ? (samples < longest ? samples : longest) : 0.0f;
    }

    // Zeroes every cell; the write index stays.
    void clear();

    int writeIndex() const { return write_; }
    // Stores x at the write index (the index does not move).
    void write(float x) { data_[write_] = x; }
    // Moves the write index one on, back to 0 at the end.
    void advance()
    {
        if (++write_ >= length_)
            write_ = 0;
    }
    void push(float x)
    {
        write(x);
        advance();
    }

    static Position split(float delaySamples)
    {
        const int whole = static_cast<int>(delaySamples);
        return {whole, delaySamples - static_cast<float>(whole)};
    }

    // The value delay samples behind the write index (delay 0 reads the
    // cell at the write index), interpolated linearly; delay must be
    // clamped. Position p = w - d, i = floor(p), f = p - i, and
    // (1 - f) line[i] + f line[i + 1], computed from the split delay so the
    // fraction keeps its precision far into a long line.
    float read(Position d) const
    {
        int newer = write_ - d.whole;
        if (newer < 0)
            newer += length_;
        if (d.fraction == 0.0f)
            return data_[newer];
        const int older = newer == 0 ? length_ - 1 : newer - 1;
        // p = older + (1 - fraction): the older cell weighs fraction.
        return data_[older] * d.fraction + data_[newer] * (1.0f - d.fraction);
    }
    float read(float delaySamples) const { return read(split(delaySamples)); }

    // Writes n samples from x, moving the write index on; returns the index
    // the first of them went to.
    int writeBlock(const float* x, int n);
    // For n consecutive samples already written, the first at index
    // firstWritten, adds gain x the value d samples behind each to acc:
    // read(d) as it would have been right after that sample's write. d must
    // lie in 0 .. length - 1 - n, so no later sample of the block has
    // overwritten what an earlier one reads. One vector pass per run of
    // cells; every instruction set gives the same floats.
    void addBlock(int firstWritten, Position d, float gain, float* acc, int n) const;

    // The cell at index i of 0 .. length - 1 (positions kept by the caller).
    float at(int i) const { return data_[i]; }
    float* data() { return data_; }

private:
    AutoBuffer buffer_;
    float* data_ = nullptr;
    int length_ = 0;
    int write_ = 0;
};

// The feedback limiter of the delay loops: exactly x up to full scale (the
// loops behave as designed), above it a soft knee that never passes 1.25, so
// a loop whose gain exceeds 1 (a feedback knob at its top, a filter peak in
// the loop) rings at a bounded level instead of growing to overflow.
inline float limitFeedback(float x)
{
    const float magnitude = x < 0.0f ? -x : x;
    if (!(magnitude > 1.0f))
        return x;
    constexpr float knee = 0.25f;
    const float excess = magnitude - 1.0f;
    // Slope 1 where the knee starts, so the curve has no corner.
    const float limited = 1.0f + knee * excess / (knee + excess);
    return x < 0.0f ? -limited : limited;
}

// limitFeedback's values, every one, written as selections with no early
// return: a loop of it over a block vectorizes. (A loop that feeds each
// result back into the next sample keeps limitFeedback, whose common path
// is shorter.)
inline float limitFeedbackSelected(float x)
{
    const float magnitude = x < 0.0f ? -x : x;
    constexpr float knee = 0.25f;
    const float excess = magnitude - 1.0f;
    const float limited = 1.0f + knee * excess / (knee + excess);
    return magnitude > 1.0f ? (x < 0.0f ? -limited : limited) : x;
}

// A gliding delay carried across a rate change as the same time: samples
// counted at countedAtRate become samples at newRate, and countedAtRate
// follows. Kept in samples, the same history would leave two instances with
// different echoes after a rate change (one that jumped to a tempo note at
// the old rate, one still gliding in from its start).
inline float delayAtNewRate(float samples, float& countedAtRate, float newRate)
{
    const float kept = countedAtRate > 0.0f ? samples * (newRate / countedAtRate) : samples;
    countedAtRate = newRate;
    return kept;
}
