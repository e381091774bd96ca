#include "Distortion/FxJHSCrayon.h"

// The pre-volume and tilt laws, each row linear between the listed positions.

const KnobVoicing<9, 4> FxJHSCrayon::preVolumeVoicing = {
    {0.0f, 0.13f, 0.25f, 0.38f, 0.5f, 0.63f, 0.75f, 0.88f, 1.0f},
    {{
        {7.0f, 10.0f, 19.0f, 22.0f, 25.0f, 32.0f, 38.0f, 46.0f, 49.0f},           // drive, dB
        {0.0f, -0.13f, -0.25f, -0.38f, -0.5f, -0.63f, -0.75f, -1.0f, -1.38f},     // envelope factor N
        {0.0f, -0.065f, -0.125f, -0.19f, -0.1f, 0.0f, 0.405f, 1.0f, 2.0f},        // bias P
        {1.0f, 1.0f, 1.0f, 0.5f, 0.0f, -1.0f, -2.0f, -4.0f, -6.0f},               // pre-volume shelf, dB
    }},
};

const KnobVoicing<5, 4> FxJHSCrayon::tiltVoicingA = {
    {0.0f, 0.25f, 0.5f, 0.75f, 1.0f},
    {{
        {320.0f, 360.0f, 400.0f, 350.0f, 350.0f},   // tilt 1 (high shelf), Hz
        {-8.7f, -6.1f, -3.8f, -2.1f, 0.0f},         // tilt 1, dB
        {1050.0f, 780.0f, 600.0f, 550.0f, 550.0f},  // tilt 2 (low shelf), Hz
        {12.5f, 9.5f, 6.5f, 3.3f, 0.0f},            // tilt 2, dB
    }},
};

const KnobVoicing<5, 4> FxJHSCrayon::tiltVoicingB = {
    {0.0f, 0.25f, 0.5f, 0.75f, 1.0f},
    {{
        {2300.0f, 2000.0f, 1650.0f, 1300.0f, 1100.0f}, // tilt 1 (high shelf), Hz
        {-4.0f, -2.4f, 0.0f, 2.1f, 3.2f},              // tilt 1, dB
        {280.0f, 280.0f, 280.0f, 280.0f, 280.0f},      // tilt 2 (peak), Hz
        {3.9f, 2.75f, 0.0f, -3.4f, -5.9f},             // tilt 2, dB
    }},
};
