#include "Distortion/fxPrecisionDrive.h"

// The attack switch: weights of the clipped and the untouched signal and the
// low shelf before the clipper (gain dB, frequency Hz, q).
const std::array<fxPrecisionDrive::AttackPosition, 6> fxPrecisionDrive::attackPositions = {{
    {1.0f, 0.55f, 0.0f, 450.0f, 2.4f},
    {0.97f, 0.5f, -3.5f, 450.0f, 2.4f},
    {0.95f, 0.47f, -13.2f, 800.0f, 2.2f},
    {0.9f, 0.45f, -16.5f, 950.0f, 2.2f},
    {0.9f, 0.43f, -19.5f, 1120.0f, 2.1f},
    {0.8f, 0.4f, -22.0f, 1350.0f, 2.1f},
}};
