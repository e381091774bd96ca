#pragma once

#include "Reverb/comb.h"

// One Schroeder allpass section of the Freeverb network. The delay memory
// belongs to the owner.
class allpass {
public:
    void setbuffer(float* buffer, int length)
    {
        buffer_ = buffer;
        length_ = length;
        if (index_ >= length_)
            index_ = 0;
    }
    void mute()
    {
        if (buffer_ != nullptr)
            for (int i = 0; i < length_; ++i)
                buffer_[i] = 0.0f;
    }
    void setfeedback(float f) { feedback_ = f; }
    float getfeedback() const { return feedback_; }
    int length() const { return length_; }

    float tick(float x)
    {
        const float b = comb::flushed(buffer_[index_]);
        buffer_[index_] = x + b * feedback_;
        if (++index_ >= length_)
            index_ = 0;
        return b - x;
    }

    // In place allowed.
    void process(const float* in, float* out, int n)
    {
        int index = index_;
        float* buffer = buffer_;
        const float feedback = feedback_;
        const int length = length_;
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            const float b = buffer[index];
            buffer[index] = x + b * feedback;
            if (++index >= length)
                index = 0;
            out[i] = b - x;
        }
        index_ = index;
    }

private:
    float feedback_ = 0.0f;
    float* buffer_ = nullptr;
    int length_ = 0;
    int index_ = 0;
};
