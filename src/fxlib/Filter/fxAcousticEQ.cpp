/*
 * Turns seven stored knob values into four filters in series and an output gain. SeriesEQ hands
 * apply one parameter index at a time, and each index in turn when the sample rate changes; apply
 * then redesigns the one stage that index drives from the stored values. The mid frequency laws
 * are shared by the knob texts and the filter designs, so the two cannot drift apart.
 */
#include "Filter/fxAcousticEQ.h"

#include "Common/StringFormat.h"

namespace {

// The span of 24 must match the spanDbText<24> entries in kParams, or the text would show another
// gain than the band applies.
float bandDb(float v)
{
    return eqdesign::spanDb(v, 24.0f);
}

float levelDb(float v)
{
    return eqdesign::spanDb(v, 36.0f);
}

std::wstring mid1Text(float value)
{
    return wstringWithFormat(L"%1.0fHz", fxAcousticEQ::mid1Hz(value));
}

std::wstring mid2Text(float value)
{
    return wstringWithFormat(L"%1.0fHz", fxAcousticEQ::mid2Hz(value));
}

constexpr std::array<FxParam, fxAcousticEQ::kNumParams> kParams = {{
    {.name = "Bass", .defaultValue = 0.5f, .text = eqdesign::spanDbText<24>},
    {.name = "Mid1", .defaultValue = 0.5f, .text = eqdesign::spanDbText<24>},
    {.name = "Mid1Freq", .defaultValue = 0.5f, .text = mid1Text},
    {.name = "Mid2", .defaultValue = 0.5f, .text = eqdesign::spanDbText<24>},
    {.name = "Mid2Freq", .defaultValue = 0.5f, .text = mid2Text},
    {.name = "Treble", .defaultValue = 0.5f, .text = eqdesign::spanDbText<24>},
    {.name = "Level", .defaultValue = 0.5f, .text = eqdesign::spanDbText<36>},
}};

} // namespace

fxAcousticEQ::fxAcousticEQ()
    : SeriesEQ(kParams, true)
{
    // Applied here because the virtual apply reaches this class only after the base constructors
    // have finished.
    applyDefaults();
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
        filterAt(kBassShelf).setLS(eqdesign::gainDb(bandDb(value(kBass))), 90.0f, 4.0f, fs);
        break;
    case kMid1:
    case kMid1Freq:
        // A gain or frequency change sets the peak from both, so the order of
        // the two calls does not matter.
        filterAt(kMid1Peak).setPK(eqdesign::gainDb(bandDb(value(kMid1))),
                                  eqdesign::frequencyHz(mid1Hz(value(kMid1Freq)), 300.0f), 0.7f, fs);
        break;
    case kMid2:
    case kMid2Freq:
        // The helper's second argument is the law's value at mid knob: 2300 x 0.5 + 500 = 1650 Hz.
        filterAt(kMid2Peak).setPK(eqdesign::gainDb(bandDb(value(kMid2))),
                                  eqdesign::frequencyHz(mid2Hz(value(kMid2Freq)), 1650.0f), 0.7f, fs);
        break;
    case kTreble:
        filterAt(kTrebleShelf).setHS(eqdesign::gainDb(bandDb(value(kTreble))), 3000.0f, 4.0f, fs);
        break;
    default:
        setLevel(eqdesign::levelGain(levelDb(value(kLevel))));
        break;
    }
}

