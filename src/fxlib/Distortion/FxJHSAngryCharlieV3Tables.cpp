#include "Distortion/FxJHSAngryCharlieV3.h"

// The gain voicing along the reshaped gain position, each row linear between
// the listed positions (and beyond the last one along its last segment).
const KnobVoicing<8, 5> FxJHSAngryCharlieV3::gainVoicing = {
    {0.0f, 0.15f, 0.25f, 0.5f, 0.65f, 0.75f, 0.9f, 1.0f},
    {{
        {0.0f, 21.0f, 26.0f, 35.0f, 40.0f, 43.0f, 49.5f, 56.0f},                 // gain peak, dB
        {1000.0f, 1000.0f, 1000.0f, 1000.0f, 1050.0f, 1050.0f, 1080.0f, 1100.0f}, // gain peak, Hz
        {0.14f, 0.14f, 0.1f, 0.065f, 0.05f, 0.04f, 0.03f, 0.02f},                 // gain peak, Q
        {0.0f, -0.5f, -1.0f, -2.0f, -3.0f, -4.0f, -6.0f, -13.0f},                 // low shelf 70 Hz, dB
        {-18.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},                       // high shelf 4000 Hz, dB
    }},
};
