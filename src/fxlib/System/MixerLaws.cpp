#include "System/MixerLaws.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <climits>
#include <cmath>

float mixerLevelDb(float x)
{
    Taper reverse;
    reverse.setType(5);
    reverse.setKnob(x);
    return 106.0f * reverse.targetGain - 100.1f;
}

std::wstring mixerLevelText(float db)
{
    if (db > 0.0f)
        return wstringWithFormat(L"+%.1fdB", db);
    if (db > -10.0f)
        return wstringWithFormat(L"%.1fdB", db);
    if (db > -99.9f)
        return wstringWithFormat(L"%.0fdB", db);
    return L"-inf";
}

std::wstring unityMixerLevelText(float db)
{
    if (db > 10.0f)
        return wstringWithFormat(L"+%.0f dB", db);
    if (db > 0.0f)
        return wstringWithFormat(L"+%.1f dB", db);
    if (db > -10.0f)
        return wstringWithFormat(L"%.1f dB", db);
    if (db > -94.0f)
        return wstringWithFormat(L"%.0f dB", db);
    return L"-inf";
}

namespace {

template <class Real>
std::wstring panText(Real pan)
{
    const Real half = static_cast<Real>(0.5);
    const Real hundred = static_cast<Real>(100);
    // Truncated as a cast would, but bounded: a pan far outside 0..1 (or
    // NaN, read as the centre) never converts undefinedly.
    if (std::isnan(pan))
        return L"0";
    const int c = boundedIndex(static_cast<double>((half - pan) * hundred), -INT_MAX, INT_MAX);
    if (c == 0)
        return L"0";
    const int e = boundedIndex(static_cast<double>((pan - half) * hundred), -INT_MAX, INT_MAX);
    if (e == 0)
        return L"0";
    return pan < half ? wstringWithFormat(L"%dL", c) : wstringWithFormat(L"%dR", e);
}

} // namespace

std::wstring mixerPanText(double pan)
{
    return panText(pan);
}

std::wstring mixerPanText(float pan)
{
    return panText(pan);
}
