/*
 * Drives six serial peaks and a level stage from seven knobs. Each band's gain also sets its Q, so
 * one knob changes height and width together.
 */
#include "Filter/FxEQ6.h"

#include <cmath>

namespace {

constexpr float kBandHz[6] = {100.0f, 200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f};
constexpr float kQSlope = 1.2f;

float gainOf(float v)
{
    return eqdesign::spanDb(v, 30.0f);
}

constexpr auto kParams = SeriesEQ<6, FxEQ6::kNumParams>::knobsAtHalf(eqdesign::spanDbText<30>);

} // namespace

FxEQ6::FxEQ6()
    : SeriesEQ(kParams, true)
{
    applyDefaults();
}

float FxEQ6::bandQ(float gainDb)
{
    // The sign is dropped, so cuts narrow like boosts: +7.5 and -7.5 dB both give 0.7 + 0.6 = 1.3.
    return 0.7f + kQSlope * std::fabs(gainDb) / 15.0f;
}

void FxEQ6::apply(int index)
{
    const float g = eqdesign::gainDb(gainOf(value(index)));
    if (index == kLevel)
        setLevel(eqdesign::levelGain(g));
    else
        filterAt(index).setPK(g, kBandHz[index], bandQ(g), rate());
}

std::wstring FxEQ6::getParameterText(int index)
{
    if (index < 0 || index >= kNumParams)
        return FxFrame::getParameterText(index);
    return signedDecibelText(gainOf(value(index)));
}

