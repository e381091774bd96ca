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
    // mute() when the memory holds a value that is not finite.
    void clearIfNonFinite()
    {
        if (buffer_ != nullptr)
            clearIfAnyNonFinite(buffer_, static_cast<std::size_t>(length_));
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

private:
    friend class FreeverbNetwork; // runs its four allpasses in one pass
    float feedback_ = 0.0f;
    float* buffer_ = nullptr;
    int length_ = 0;
    int index_ = 0;
};
