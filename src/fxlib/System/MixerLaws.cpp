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

namespace {

// A level text law, band by band from the top: a level above a band's floor
// reads in that band's format; below the last floor (or NaN) it reads "-inf".
struct LevelBand {
    float floorDb;
    const wchar_t* format;
};

template <size_t N>
std::wstring bandedLevelText(float db, const LevelBand (&bands)[N])
{
    for (const LevelBand& band : bands)
        if (db > band.floorDb)
            return wstringWithFormat(band.format, static_cast<double>(db));
    return L"-inf";
}

constexpr LevelBand kMixerLevelBands[] = {{0.0f, L"+%.1fdB"}, {-10.0f, L"%.1fdB"}, {-99.9f, L"%.0fdB"}};
constexpr LevelBand kUnityMixerLevelBands[] = {
    {10.0f, L"+%.0f dB"}, {0.0f, L"+%.1f dB"}, {-10.0f, L"%.1f dB"}, {-94.0f, L"%.0f dB"}};

} // namespace

std::wstring mixerLevelText(float db)
{
    return bandedLevelText(db, kMixerLevelBands);
}

std::wstring unityMixerLevelText(float db)
{
    return bandedLevelText(db, kUnityMixerLevelBands);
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
