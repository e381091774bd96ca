#include "Distortion/FxJHSMoonShineV2.h"

// The voicings along the drive and tone positions, each row linear between
// the listed positions.

const KnobVoicing<8, 8> FxJHSMoonShineV2::driveVoicing = {
    {0.0f, 0.15f, 0.25f, 0.5f, 0.65f, 0.75f, 0.9f, 1.0f},
    {{
        {0.0f, 18.0f, 22.0f, 27.8f, 30.0f, 31.0f, 32.8f, 33.8f},                         // input gain, dB
        {0.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 12.0f, 12.0f},                            // pre-clip gain, dB
        {-24.0f, -44.0f, -44.0f, -44.0f, -44.0f, -44.0f, -44.0f, -44.0f},                // low shelf, dB
        {110.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f, 50.0f},                       // low shelf, Hz
        {2.0f, 2.3f, 2.3f, 2.3f, 2.3f, 2.3f, 2.3f, 2.3f},                                // low shelf slope
        {0.0f, -1.0f, -2.5f, -7.0f, -9.0f, -10.0f, -10.0f, -11.0f},                      // high shelf, dB
        {10000.0f, 10000.0f, 10000.0f, 10000.0f, 10000.0f, 10000.0f, 8000.0f, 7700.0f},  // high shelf, Hz
        {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.2f, 2.2f},                                // high shelf slope
    }},
};

const KnobVoicing<8, 5> FxJHSMoonShineV2::toneVoicing = {
    {0.0f, 0.15f, 0.25f, 0.5f, 0.65f, 0.75f, 0.9f, 1.0f},
    {{
        {-31.0f, -29.0f, -29.0f, -28.0f, -28.0f, -26.0f, -25.0f, -18.0f},         // high shelf (s 2), dB
        {4000.0f, 4000.0f, 4000.0f, 4000.0f, 4000.0f, 4000.0f, 4600.0f, 6000.0f}, // high shelf (s 2), Hz
        {2.5f, 2.5f, 2.5f, 2.5f, 3.5f, 3.5f, 5.0f, 5.0f},                         // high shelf 1000 Hz, dB
        {-6.0f, -3.0f, -2.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f},                     // peak, dB
        {1600.0f, 900.0f, 800.0f, 600.0f, 600.0f, 600.0f, 600.0f, 600.0f},        // peak, Hz
    }},
};
