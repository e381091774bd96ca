/*
 * Maps eleven knobs onto ten serial filters and a closing level stage. A knob value becomes
 * decibels in gainOf, which both apply and the knob text use, so the text shows the gain that is
 * set.
 */
#include "Filter/FxEQ10Dorvel.h"

#include "Common/StringFormat.h"

namespace {

constexpr float kPeakHz[8] = {60.0f, 80.0f, 120.0f, 360.0f, 800.0f, 2000.0f, 3000.0f, 6000.0f};

float gainOf(float v)
{
    return eqdesign::spanDb(v, 20.0f);
}

std::wstring gainText(float value)
{
    return FxEQ10Dorvel::decibelText(gainOf(value));
}

constexpr auto kParams = SeriesEQ<10, FxEQ10Dorvel::kNumParams>::knobsAtHalf(gainText);

} // namespace

FxEQ10Dorvel::FxEQ10Dorvel()
    : SeriesEQ(kParams, true)
{
    applyDefaults();
}

void FxEQ10Dorvel::apply(int index)
{
    const float g = eqdesign::gainDb(gainOf(value(index)));
    switch (index) {
    case kLowShelf:
        filterAt(0).setLS(g, 30.0f, 2.0f, rate());
        break;
    case kHighShelf:
        filterAt(9).setHS(g, 8000.0f, 2.0f, rate());
        break;
    case kLevel:
        // Index 10 has no filter behind it, so it must be caught before the default case.
        setLevel(eqdesign::levelGain(gainOf(value(index))));
        break;
    default:
        filterAt(index).setPK(g, kPeakHz[index - kFirstPeak], 0.7f, rate());
        break;
    }
}

std::wstring FxEQ10Dorvel::decibelText(float gainDb)
{
    // Zero takes the signed branch, and a negative number brings its own minus.
    return wstringWithFormat(gainDb >= 0.0f ? L"+%1.2fdB" : L"%1.1fdB", gainDb);
}

