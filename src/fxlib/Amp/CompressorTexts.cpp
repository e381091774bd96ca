/*
 * Formats compressor knob values and a plain ratio as labelled text with two decimals.
 */
#include "Amp/CompressorTexts.h"

#include "Common/StringFormat.h"

std::wstring compressorThresholdText(float value)
{
    return wstringWithFormat(L"Thres -%1.2fdB", 30.0f * value);
}

std::wstring compressorRatioValueText(float value)
{
    // 0.5 gives 7 * 0.5 + 1 = 4.5, shown as "Ratio -4.50".
    return wstringWithFormat(L"Ratio -%1.2f", 7.0f * value + 1.0f);
}

std::wstring compressorKneeValueText(float value)
{
    return wstringWithFormat(L"Knee -%1.2f", value);
}

std::wstring compressorRatioText(float ratio)
{
    return wstringWithFormat(L"Ratio %1.2f", ratio);
}
