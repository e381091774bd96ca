#include "Filter/fxAcousticEQ.h"

#include "Common/StringFormat.h"

namespace {

float bandDb(float v)
{
    return eqdesign::spanDb(v, 24.0f);
}

float levelDb(float v)
{
    return eqdesign::spanDb(v, 36.0f);
}

} // namespace

fxAcousticEQ::fxAcousticEQ()
    : SeriesEQ(true)
{
    std::array<float, kNumParams> defaults;
    defaults.fill(0.5f);
    writeDefaults(defaults);
}

float fxAcousticEQ::mid1Hz(float value)
{
    return 400.0f * value + 100.0f;
}

float fxAcousticEQ::mid2Hz(float value)
{
    return 2300.0f * value + 500.0f;
}

void fxAcousticEQ::apply(int index)
{
    const float fs = rate();
    switch (index) {
    case kBass:
        filterAt(kBassShelf).setLS(eqdesign::gainDb(bandDb(param(kBass))), 90.0f, 4.0f, fs);
        break;
    case kMid1:
    case kMid1Freq:
        // A gain or frequency change sets the peak from both, so the order of
        // the two calls does not matter.
        filterAt(kMid1Peak).setPK(eqdesign::gainDb(bandDb(param(kMid1))),
                                  eqdesign::frequencyHz(mid1Hz(param(kMid1Freq)), 300.0f), 0.7f, fs);
        break;
    case kMid2:
    case kMid2Freq:
        filterAt(kMid2Peak).setPK(eqdesign::gainDb(bandDb(param(kMid2))),
                                  eqdesign::frequencyHz(mid2Hz(param(kMid2Freq)), 1650.0f), 0.7f, fs);
        break;
    case kTreble:
        filterAt(kTrebleShelf).setHS(eqdesign::gainDb(bandDb(param(kTreble))), 3000.0f, 4.0f, fs);
        break;
    default:
        setLevel(eqdesign::levelGain(levelDb(param(kLevel))));
        break;
    }
}

std::wstring fxAcousticEQ::getParameterText(int index, float value)
{
    switch (index) {
    case kMid1Freq:
        return wstringWithFormat(L"%1.0fHz", mid1Hz(value));
    case kMid2Freq:
        return wstringWithFormat(L"%1.0fHz", mid2Hz(value));
    case kLevel:
        return wstringWithFormat(L"%1.1fdB", levelDb(value));
    case kBass:
    case kMid1:
    case kMid2:
    case kTreble:
        return wstringWithFormat(L"%1.1fdB", bandDb(value));
    default:
        return FxCommon::getParameterText(index, value);
    }
}
