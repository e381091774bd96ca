#pragma once

#include "Common/StringFormat.h"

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

// Attack and release knobs reaching `fullMs` milliseconds, a make-up knob
// reaching `fullDb` decibels.
template <int fullMs>
std::wstring compressorAttackText(float value)
{
    return wstringWithFormat(L"Attack %1.1f ms", static_cast<float>(fullMs) * value);
}

template <int fullMs>
std::wstring compressorReleaseText(float value)
{
    return wstringWithFormat(L"Release %1.1f ms", static_cast<float>(fullMs) * value);
}

template <int fullDb>
std::wstring compressorMakeUpText(float value)
{
    return wstringWithFormat(L"makeUpGain %1.2fdB", static_cast<float>(fullDb) * value);
}
