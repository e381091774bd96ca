#pragma once

#include <algorithm>
#include <cmath>

// Ducks a reverb's wet signal under the dry one: the louder dry channel,
// scaled by inputGain, drives a one-pole envelope (attack coefficient while
// it rises, release while it falls), and each wet sample is scaled by
// 1 - envelope x depth, never below kWetDuckFloor. envelope carries the
// follower across blocks.
inline constexpr float kWetDuckFloor = 0.6f;

inline void duckWetUnderDry(const float* const* dry, float* const* wet, bool stereo, int n, float inputGain,
                            float attack, float release, float depth, float& envelope)
{
    float e = envelope;
    for (int i = 0; i < n; ++i) {
        float x = inputGain * std::fabs(dry[0][i]);
        if (stereo)
            x = std::max(x, inputGain * std::fabs(dry[1][i]));
        // Both steps, then a pick: which one applies flips with the
        // guitar's every swing, and a branch on it would be mispredicted
        // on the envelope's own chain from sample to sample.
        const float rise = (x - e) * attack;
        const float fall = (0.0f - e) * release;
        e += x > e ? rise : fall;
        const float gain = std::max(kWetDuckFloor, 1.0f - e * depth);
        wet[0][i] *= gain;
        if (stereo)
            wet[1][i] *= gain;
    }
    envelope = e;
}
