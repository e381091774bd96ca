#pragma once

#include "Common/DspMath.h"
#include "Common/FastMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The wahs' level follower: a rectified detector level that rises with a
// 0.1 s one-pole and falls with a 0.01 s one-pole, averaged over a ring of
// 1 ms; each full ring's mean, held within 0..1, is the control, which so
// changes once per millisecond.
class RingMeanEnvelope {
public:
    // Coefficients and ring for the rate (the ring allocates when its length
    // changes: call it when preparing); the ring starts empty.
    void prepare(float rate)
    {
        rise_ = onePoleCoefficient(0.1f, rate);
        fall_ = onePoleCoefficient(0.01f, rate);
        const auto length = static_cast<size_t>(std::max(1L, std::lround(0.001 * static_cast<double>(rate))));
        if (length != ring_.size())
            ring_.assign(length, 0.0f);
        clearRing();
    }

    // Level, mean and ring to silence.
    void clear()
    {
        level = 0.0f;
        mean = 0.0f;
        clearRing();
    }

    // One detector value e (already rectified and scaled); returns the control.
    float step(float e)
    {
        // Branch-free: the detector crosses the level all the time.
        level = fastmath::select(e > level, level + (e - level) * rise_, level - fall_ * level);
        ring_[static_cast<size_t>(fill_++)] = level;
        if (fill_ == static_cast<int>(ring_.size())) {
            float sum = 0.0f;
            for (float v : ring_)
                sum += v;
            mean = sum / static_cast<float>(ring_.size());
            fill_ = 0;
        }
        return std::clamp(mean, 0.0f, 1.0f);
    }

    int ringLength() const { return static_cast<int>(ring_.size()); }

    float level = 0.0f;
    // The mean of the last full ring.
    float mean = 0.0f;

private:
    void clearRing()
    {
        std::fill(ring_.begin(), ring_.end(), 0.0f);
        fill_ = 0;
    }

    float rise_ = 0.0f, fall_ = 0.0f;
    std::vector<float> ring_;
    int fill_ = 0;
};
