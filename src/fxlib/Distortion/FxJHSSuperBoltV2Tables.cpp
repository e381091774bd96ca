#include "Distortion/FxJHSSuperBoltV2.h"

// The voicings along the drive and tone positions, each row linear between
// the listed positions.

const KnobVoicing<9, 5> FxJHSSuperBoltV2::driveVoicing = {
    {0.0f, 0.15f, 0.25f, 0.35f, 0.5f, 0.65f, 0.75f, 0.85f, 1.0f},
    {{
        {-92.0f, 0.0f, 4.5f, 7.5f, 10.5f, 13.0f, 14.2f, 15.5f, 16.8f},                              // input gain exponent, dB
        {11.0f, 11.0f, 8.5f, 6.5f, 4.3f, 2.1f, 1.0f, 0.0f, -0.2f},                                   // high shelf 1, dB
        {1600.0f, 1600.0f, 1500.0f, 1500.0f, 1500.0f, 1500.0f, 1500.0f, 1500.0f, 1500.0f},           // high shelf 1, Hz
        {-4.0f, -4.0f, -5.5f, -5.5f, -6.5f, -7.0f, -7.0f, -6.8f, -7.5f},                             // high shelf 2, dB
        {12000.0f, 12000.0f, 12000.0f, 11000.0f, 11000.0f, 11000.0f, 11000.0f, 10200.0f, 10000.0f}, // high shelf 2, Hz
    }},
};

const KnobVoicing<7, 2> FxJHSSuperBoltV2::toneVoicing = {
    {0.0f, 0.25f, 0.38f, 0.5f, 0.63f, 0.75f, 1.0f},
    {{
        {-8.0f, -3.0f, -1.5f, 0.0f, 4.0f, 5.0f, 6.0f}, // high shelf 2000 Hz, dB
        {2.0f, 1.5f, 1.0f, 0.0f, -1.5f, -2.0f, -3.0f}, // tone level, dB
    }},
};

// Along the low shelf's own position (0.2 + 0.2 t up to t = 0.25, t above).
const KnobVoicing<8, 2> FxJHSSuperBoltV2::lowShelfVoicing = {
    {0.2f, 0.25f, 0.35f, 0.5f, 0.65f, 0.75f, 0.85f, 1.0f},
    {{
        {290.0f, 240.0f, 190.0f, 140.0f, 140.0f, 95.0f, 95.0f, 95.0f}, // low tone shelf, Hz
        {-4.75f, -3.5f, -2.2f, -1.0f, -0.35f, 0.0f, 0.27f, 0.57f},     // low tone shelf, dB
    }},
};
