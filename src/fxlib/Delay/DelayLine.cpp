#include "Delay/DelayLine.h"

#include "Common/ParamBounds.h"

#include <algorithm>

int DelayLine::lengthFor(float rateHz, float seconds)
{
    const double rate = boundedValue(static_cast<double>(rateHz), 44100.0, static_cast<double>(kLongestRate));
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

float DelayLine::clampDelay(float samples) const
{
    return boundedValue(samples, 0.0f, longestDelay());
}

void DelayLine::clear()
{
    if (data_ != nullptr)
        std::fill_n(data_, length_, 0.0f);
}
