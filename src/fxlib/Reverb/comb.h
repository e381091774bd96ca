#pragma once

#include <bit>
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

    // out = the sum of the combs' block outputs in comb order, the same as
    // running process() comb after comb and adding, but with the combs'
    // recursions side by side.
    static void processParallel(comb* combs, int count, const float* in, float* out, int n)
    {
        constexpr int kMax = 8;
        float* buffer[kMax];
        int length[kMax], index[kMax];
        float store[kMax], damp1[kMax], damp2[kMax], feedback[kMax];
        count = count < kMax ? count : kMax;
        for (int k = 0; k < count; ++k) {
            buffer[k] = combs[k].buffer_;
            length[k] = combs[k].length_;
            index[k] = combs[k].index_;
            store[k] = combs[k].filterstore_;
            damp1[k] = combs[k].damp1_;
            damp2[k] = combs[k].damp2_;
            feedback[k] = combs[k].feedback_;
        }
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            float sum = 0.0f;
            for (int k = 0; k < count; ++k) {
                const float y = buffer[k][index[k]];
                store[k] = y * damp2[k] + store[k] * damp1[k];
                buffer[k][index[k]] = x + store[k] * feedback[k];
                if (++index[k] >= length[k])
                    index[k] = 0;
                sum += y;
            }
            out[i] = sum;
        }
        for (int k = 0; k < count; ++k) {
            combs[k].index_ = index[k];
            combs[k].filterstore_ = store[k];
        }
    }

    // A float whose exponent bits are all zero (zero or denormal) becomes 0.
    static float flushed(float v) { return (std::bit_cast<uint32_t>(v) & 0x7f800000u) == 0 ? 0.0f : v; }

private:
    float feedback_ = 0.0f;
    float filterstore_ = 0.0f;
    float damp1_ = 0.0f;
    float damp2_ = 1.0f;
    float* buffer_ = nullptr;
    int length_ = 0;
    int index_ = 0;
};
