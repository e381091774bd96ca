#include "Distortion/fxFulltoneOCD.h"

// The knob tables at the knob values 0, 0.25, 0.5, 0.75 and 1, linear between
// them.

const KnobVoicing<5, 1> fxFulltoneOCD::driveTable = {
    {0.0f, 0.25f, 0.5f, 0.75f, 1.0f},
    {{
        {13.25f, 19.0f, 31.0f, 38.5f, 45.0f}, // pre gain, dB
    }},
};

const KnobVoicing<5, 15> fxFulltoneOCD::toneTable = {
    {0.0f, 0.25f, 0.5f, 0.75f, 1.0f},
    {{
        {-16.0f, -7.04f, 0.0f, 4.03f, 2.66f},               // tone 1 (high shelf), dB
        {2036.7f, 1590.56f, 1100.0f, 823.43f, 1157.54f},    // tone 1, Hz
        {1.0f, 0.4f, 0.11f, 0.69f, 1.04f},                  // tone 1, q
        {-5.0f, -1.78f, 0.0f, -0.47f, -2.57f},              // tone 2 (high shelf), dB
        {1704.92f, 1126.8f, 1120.0f, 1215.08f, 1155.64f},   // tone 2, Hz
        {0.62f, 0.59f, 0.7f, 0.94f, 1.06f},                 // tone 2, q
        {5.54f, -0.95f, 0.0f, -0.28f, -0.64f},              // tone 3 (peak), dB
        {1355.04f, 436.34f, 250.0f, 191.63f, 229.7f},       // tone 3, Hz
        {0.24f, 0.22f, 0.45f, 0.68f, 0.51f},                // tone 3, q
        {-5.0f, 4.29f, 0.0f, -1.26f, 3.64f},                // tone 4 (high shelf), dB
        {1674.19f, 761.61f, 770.0f, 794.06f, 595.48f},      // tone 4, Hz
        {2.44f, 0.18f, 0.5f, 0.96f, 0.52f},                 // tone 4, q
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},                     // tone 5 (low-pass), gain dB
        {12000.0f, 22049.0f, 22049.0f, 22049.0f, 22049.0f}, // tone 5, Hz
        {0.7f, 0.7f, 0.7f, 0.7f, 0.7f},                     // tone 5, q
    }},
};
