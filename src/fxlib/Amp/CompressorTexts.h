#pragma once

#include <string>

// The texts the amp section's compressors share: a threshold knob reaching
// -30 dB, a ratio knob from 1 to 8 and a knee knob read as its value. The
// value texts carry a minus sign before the ratio and knee; the texts of the
// stored settings (compressorRatioText) do not, and stored presets rely on
// both forms.
std::wstring compressorThresholdText(float value);
std::wstring compressorRatioValueText(float value);
std::wstring compressorKneeValueText(float value);
std::wstring compressorRatioText(float ratio);
