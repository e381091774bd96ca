#include "Filter/FxBassEQ.h"

#include "Common/StringFormat.h"

namespace {

constexpr float kPeakHz[5] = {120.0f, 400.0f, 500.0f, 800.0f, 4500.0f};

float gainOf(float v)
{
    return eqdesign::spanDb(v, 30.0f);
}

} // namespace

FxBassEQ::FxBassEQ()
    : SeriesEQ(false)
{
    std::array<float, kNumParams> defaults;
    defaults.fill(0.5f);
    writeDefaults(defaults);
}

void FxBassEQ::apply(int index)
{
    const float g = eqdesign::gainDb(gainOf(param(index)));
    switch (index) {
    case kLowShelf:
        filterAt(index).setLS(g, 50.0f, 4.0f, rate());
        break;
    case kHighShelf:
        filterAt(index).setHS(g, 10000.0f, 4.0f, rate());
        break;
    default:
        filterAt(index).setPK(g, kPeakHz[index - kFirstPeak], 0.7f, rate());
        break;
    }
}

std::wstring FxBassEQ::getParameterText(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return FxCommon::getParameterText(index, value);
    return wstringWithFormat(L"%1.1fdB", gainOf(value));
}
