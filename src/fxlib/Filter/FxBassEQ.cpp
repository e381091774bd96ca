/*
 * Turns seven knob values into the coefficients of a serial equaliser. The constructor applies the
 * defaults, and apply redesigns just the filter whose knob it is given, at the current rate.
 */
#include "Filter/FxBassEQ.h"

namespace {

constexpr float kPeakHz[5] = {120.0f, 400.0f, 500.0f, 800.0f, 4500.0f};

float gainOf(float v)
{
    return eqdesign::spanDb(v, 30.0f);
}

constexpr auto kParams = SeriesEQ<7, FxBassEQ::kNumParams>::knobsAtHalf(eqdesign::spanDbText<30>);

} // namespace

FxBassEQ::FxBassEQ()
    : SeriesEQ(kParams, false)
{
    applyDefaults();
}

void FxBassEQ::apply(int index)
{
    const float g = eqdesign::gainDb(gainOf(value(index)));
    switch (index) {
    case kLowShelf:
        filterAt(index).setLS(g, 50.0f, 4.0f, rate());
        break;
    case kHighShelf:
        filterAt(index).setHS(g, 10000.0f, 4.0f, rate());
        break;
    default:
        // Knobs 1 to 5 read entries 0 to 4, so knob 3 peaks at 500 Hz.
        filterAt(index).setPK(g, kPeakHz[index - kFirstPeak], 0.7f, rate());
        break;
    }
}

