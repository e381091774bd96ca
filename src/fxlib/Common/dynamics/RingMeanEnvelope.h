#pragma once

#include "Common/DspMath.h"

#include <algorithm>
#include <cmath>

// The wahs' level follower: a rectified detector level that rises with a
// 0.1 s one-pole and falls with a 0.01 s one-pole, averaged over a ring of
// 1 ms; each full ring's mean, held within 0..1, is the control, which so
// changes once per millisecond. The ring's sum builds up as its levels
// arrive, in ring order, which gives the mean of summing the full ring.
class RingMeanEnvelope {
public:
    // Coefficients and ring length for the rate; the ring starts empty.
    void prepare(float rate)
    {
        rise_ = onePoleCoefficient(0.1f, rate);
        fall_ = onePoleCoefficient(0.01f, rate);
        length_ = static_cast<int>(std::max(1L, std::lround(0.001 * static_cast<double>(rate))));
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
        float level, mean, sum, rise, fall;
        int fill, length;
        float step(float e)
        {
            if (e > level)
                level = level + (e - level) * rise;
            else
                level = level - fall * level;
            sum += level;
            if (++fill == length) {
                mean = sum / static_cast<float>(length);
                sum = 0.0f;
                fill = 0;
            }
            return std::clamp(mean, 0.0f, 1.0f);
        }
    };
    Stepper stepper() const { return {level, mean, sum_, rise_, fall_, fill_, length_}; }
    void keep(const Stepper& s)
    {
        level = s.level;
        mean = s.mean;
        sum_ = s.sum;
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

    int ringLength() const { return length_; }

    float level = 0.0f;
    // The mean of the last full ring.
    float mean = 0.0f;

private:
    void clearRing()
    {
        sum_ = 0.0f;
        fill_ = 0;
    }

    float rise_ = 0.0f, fall_ = 0.0f;
    int length_ = 1;
    float sum_ = 0.0f;
    int fill_ = 0;
};
