#include "Distortion/DriveCurves.h"

#include <array>

namespace {

constexpr std::array<float, 9> kKnob = {0.0f, 0.09f, 0.18f, 0.35f, 0.5f, 0.65f, 0.82f, 0.91f, 1.0f};
constexpr std::array<float, 9> kPosition = {0.0f, 0.13f, 0.25f, 0.38f, 0.5f, 0.63f, 0.75f, 0.88f, 1.0f};

} // namespace

float voicedKnobMap(float v)
{
    return polyline(kKnob, kPosition, v);
}
