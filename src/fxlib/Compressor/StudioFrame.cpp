/*
 * Holds knob values to 0..1 before the studio compressors' laws and texts use them, and turns
 * those laws' results into display strings.
 */
#include "Compressor/StudioFrame.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Compressor/CompressorCommon.h"

std::wstring StudioFrame::getParameterText(int index)
{
    return validIndex(index) ? FxFrame::getParameterText(index) : L"";
}

std::wstring StudioFrame::getParameterText(int index, float value)
{
    return validIndex(index) ? FxFrame::getParameterText(index, boundedUnit(value)) : L"";
}

float StudioFrame::unitValue(int index) const
{
    return boundedUnit(value(index));
}

namespace compressor {

std::wstring ratioText(float ratio)
{
    return wstringWithFormat(L"%1.1f:1", ratio);
}

std::wstring twoSlopeThresholdText(float x)
{
    return wstringWithFormat(L"%1.0fdB", twoSlopeThresholdDb(x));
}

std::wstring studioRatioText(float x)
{
    return ratioText(studioRatio(x));
}

std::wstring studioAttackText(float x)
{
    const float ms = studioAttackSeconds(x) * 1000.0f;
    // Fewer decimals as the time grows: 0.5 reads 0.50ms, 5 reads 5.0ms and 50 reads 50ms. The
    // choice is made before rounding, so 9.97 reads 10.0ms.
    return wstringWithFormat(ms < 1.0f ? L"%1.2fms" : (ms < 10.0f ? L"%1.1fms" : L"%1.0fms"), ms);
}

std::wstring studioReleaseText(float x)
{
    return wstringWithFormat(L"%1.0fms", studioReleaseSeconds(x) * 1000.0f);
}

} // namespace compressor
