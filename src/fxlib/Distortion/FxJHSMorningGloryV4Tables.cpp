#include "Distortion/FxJHSMorningGloryV4.h"

// The voicings along the drive and tone positions, each row linear between
// the listed positions.

const KnobVoicing<9, 6> FxJHSMorningGloryV4::driveVoicing = {
    {0.0f, 0.15f, 0.25f, 0.35f, 0.5f, 0.65f, 0.75f, 0.85f, 1.0f},
    {{
        {-20.0f, -20.0f, -20.0f, -20.0f, -20.0f, -19.0f, -19.0f, -19.0f, -19.5f}, // low shelf 55 Hz, dB
        {0.0f, 1.5f, 2.5f, 4.0f, 6.0f, 8.0f, 10.0f, 16.0f, 30.0f},                // high shelf 1, dB
        {30.0f, 30.0f, 30.0f, 30.0f, 30.0f, 30.0f, 30.0f, 40.0f, 80.0f},          // high shelf 1, Hz
        {0.0f, 17.0f, 21.0f, 23.5f, 26.5f, 30.0f, 30.0f, 28.0f, 23.0f},           // high shelf 2, dB
        {3000.0f, 3000.0f, 2400.0f, 2100.0f, 1800.0f, 1600.0f, 1300.0f, 1500.0f, 2000.0f}, // high shelf 2, Hz
        {-0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.5f, -0.7f, -2.0f, 0.0f},           // peak 150 Hz, dB
    }},
};

const KnobVoicing<6, 5> FxJHSMorningGloryV4::gainVoicing = {
    {0.0f, 0.25f, 0.5f, 0.75f, 0.88f, 1.0f},
    {{
        {12.0f, 12.0f, 12.0f, 12.0f, 12.0f, 6.0f},       // input gain, dB
        {-9.5f, -12.5f, -11.5f, -8.5f, -8.5f, -8.5f},    // output gain, dB
        {-10.0f, -10.0f, -5.0f, -3.0f, -2.0f, -1.0f},    // clipper shelf, dB
        {0.0f, 0.0f, 0.0f, -7.0f, -9.0f, -11.0f},        // output low shelf 60 Hz, dB
        {9.0f, 9.0f, 9.0f, 3.0f, 0.0f, 0.0f},            // input drive peak 100 Hz, dB
    }},
};

const KnobVoicing<9, 3> FxJHSMorningGloryV4::toneVoicing = {
    {0.0f, 0.15f, 0.25f, 0.35f, 0.5f, 0.65f, 0.75f, 0.85f, 1.0f},
    {{
        {-0.5f, -3.5f, -6.0f, -8.0f, -10.5f, -13.3f, -15.3f, -17.5f, -18.0f},               // shelf 1000 Hz, dB
        {-20.0f, -19.5f, -19.0f, -19.0f, -19.0f, -19.0f, -19.0f, -20.0f, -34.0f},           // tone shelf, dB
        {6600.0f, 6500.0f, 6500.0f, 6500.0f, 6500.0f, 6500.0f, 6500.0f, 6500.0f, 10500.0f}, // tone shelf, Hz
    }},
};
