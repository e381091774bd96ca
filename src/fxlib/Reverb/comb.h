#pragma once

#include "Common/FiniteSamples.h"

#include <bit>
#include <cmath>
#include <cstdint>

// One lowpass-feedback comb filter of the Freeverb network. The delay memory
// belongs to the owner; the comb only reads and writes it.
class comb {
public:
    void setbuffer(float* buffer, int length)
    {
        buffer_ = buffer;
        length_ = length;
        // A shorter buffer than before (a lower rate) would leave the index past its end.
        if (index_ >= length_)
            index_ = 0;
    }
    void mute()
    {
        if (buffer_ != nullptr)
            for (int i = 0; i < length_; ++i)
                buffer_[i] = 0.0f;
    }
    // The buffer and the lowpass memory together: nothing of the tail is left.
    void clear()
    {
        mute();
        filterstore_ = 0.0f;
    }
    // clear() when the memory or the lowpass state holds a value that is not
    // finite; a finite tail stays.
    void clearIfNonFinite()
    {
        if (!std::isfinite(filterstore_) || !allFinite(buffer_, static_cast<std::size_t>(length_)))
            clear();
    }
    void setdamp(float d)
    {
        damp1_ = d;
        damp2_ = 1.0f - d;
    }
    float getdamp() const { return damp1_; }
    void setfeedback(float f) { feedback_ = f; }
    float getfeedback() const { return feedback_; }
    int length() const { return length_; }

    float tick(float x)
    {
        const float y = flushed(buffer_[index_]);
        filterstore_ = flushed(y * damp2_ + filterstore_ * damp1_);
        buffer_[index_] = x + filterstore_ * feedback_;
        if (++index_ >= length_)
            index_ = 0;
        return y;
    }

    // The block form skips the denormal flushes: audio runs with flush-to-zero on.
    void process(const float* in, float* out, int n)
    {
        float store = filterstore_;
        int index = index_;
        for (int i = 0; i < n; ++i) {
            const float y = buffer_[index];
            store = y * damp2_ + store * damp1_;
            buffer_[index] = in[i] + store * feedback_;
            if (++index >= length_)
                index = 0;
            out[i] = y;
        }
        filterstore_ = store;
        index_ = index;
    }

    // A float whose exponent bits are all zero (zero or denormal) becomes 0.
    static float flushed(float v) { return (std::bit_cast<uint32_t>(v) & 0x7f800000u) == 0 ? 0.0f : v; }

private:
    friend class FreeverbNetwork; // runs its eight combs side by side
    float feedback_ = 0.0f;
    float filterstore_ = 0.0f;
    float damp1_ = 0.0f;
    float damp2_ = 1.0f;
    float* buffer_ = nullptr;
    int length_ = 0;
    int index_ = 0;
};
