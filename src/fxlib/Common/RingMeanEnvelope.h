#pragma once

#include "Common/DspMath.h"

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

    // The follower held in locals for a loop over a block (its state then
    // stays in registers): step(e) takes one detector value (already
    // rectified and scaled) and returns the control; keep() stores the
    // state back.
    struct Stepper {
        float level, mean, rise, fall;
        float* ring;
        int fill, length;
        float step(float e)
        {
            if (e > level)
                level = level + (e - level) * rise;
            else
                level = level - fall * level;
            ring[fill++] = level;
            if (fill == length) {
                float sum = 0.0f;
                for (int i = 0; i < length; ++i)
                    sum += ring[i];
                mean = sum / static_cast<float>(length);
                fill = 0;
            }
            return std::clamp(mean, 0.0f, 1.0f);
        }
    };
    Stepper stepper() { return {level, mean, rise_, fall_, ring_.data(), fill_, static_cast<int>(ring_.size())}; }
    void keep(const Stepper& s)
    {
        level = s.level;
        mean = s.mean;
        fill_ = s.fill;
    }

    // One detector value, as Stepper::step.
    float step(float e)
    {
        Stepper s = stepper();
        const float c = s.step(e);
        keep(s);
        return c;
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
