#pragma once

#include <cmath>

// The read distance of a tape-style line: every sample it moves a fixed
// share of the way toward its target plus an offset (the tape's wow, the
// drum's wander), and lands on the target once within the snap distance of
// it (the snap measures from the target alone; a snap of 0 never lands).
//
// The distance is kept in double precision. In single precision a step of
// 1e-5 of a 20-sample wow is below the rounding of a delay of a few thousand
// samples: the wow would never move the read, and a glide would stall some
// fifty samples short of its target.
class GlidingDelay {
public:
    GlidingDelay(double coefficient, double snap) : coefficient_(coefficient), snap_(snap) {}

    void setTarget(float samples) { target_ = samples; }
    float target() const { return target_; }
    void setOffset(float samples) { offset_ = samples; }
    float offset() const { return offset_; }
    // The read at its target at once (no glide).
    void jumpToTarget() { current_ = target_; }
    void setCurrent(double samples) { current_ = samples; }
    double current() const { return current_; }
    double coefficient() const { return coefficient_; }
    double snap() const { return snap_; }

    // One sample's step; returns the distance to read at.
    float step()
    {
        const double target = target_;
        current_ += (target + static_cast<double>(offset_) - current_) * coefficient_;
        if (std::fabs(target - current_) < snap_)
            current_ = target;
        return static_cast<float>(current_);
    }

private:
    double current_ = 0.0;
    double coefficient_;
    double snap_;
    float target_ = 0.0f;
    float offset_ = 0.0f;
};
