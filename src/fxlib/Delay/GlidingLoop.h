#pragma once

#include "Delay/DelayLine.h"
#include "Delay/GlidingDelay.h"
#include "Delay/RandomWander.h"

// The feedback loop of an analog-style delay: one line, its gliding read,
// the rate the read counts samples at, and the delayed sample read last
// (what feeds back). What such a delay does to its loop on a rate change, a
// reset or a tempo jump is done here once.
struct GlidingLoop {
    GlidingLoop(double glideCoefficient, double glideSnap) : delay(glideCoefficient, glideSnap) {}

    // Sized for the rate (write index back to 0) and emptied; the glide goes
    // on from the time it had reached.
    void prepare(float rateHz)
    {
        delay.setCurrent(line.prepareKeeping(rateHz, static_cast<float>(delay.current()), countedAtRate));
        last = 0.0f;
    }
    // The pending echoes go, the loop's last sample with them.
    void clear()
    {
        line.clear();
        last = 0.0f;
    }
    // The read's target, held inside the line.
    void setTarget(float samples) { delay.setTarget(line.clampDelay(samples)); }
    // A tempo jump: the echoes go and the read lands on its new target.
    void jumpTo(float samples)
    {
        clear();
        setTarget(samples);
        delay.jumpToTarget();
    }

    DelayLine line;
    GlidingDelay delay;
    float countedAtRate = 0.0f;
    float last = 0.0f;
};
