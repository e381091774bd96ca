#include "Filter/FxEQ4.h"

#include "Common/FilterSeries.h"
#include "Common/PairedFade.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

namespace {

constexpr float kQ = 0.7f;
constexpr float kFrequencyHz[FxEQ4::kNumParams] = {150.0f, 400.0f, 1500.0f, 3000.0f};

} // namespace

FxEQ4::FxEQ4()
{
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, 0.5f);
}

void FxEQ4::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    params_[static_cast<size_t>(index)] = value;
    design(index);
}

void FxEQ4::design(int index)
{
    // Values outside 0..1 extend the law; a NaN would poison the section for
    // good, so it designs the flat band instead.
    const float gainDb = boundedValue(bandGainDb(params_[static_cast<size_t>(index)]), -90.0f, 90.0f, 0.0f);
    FiltBiquad& f = bands_[static_cast<size_t>(index)];
    const float hz = kFrequencyHz[index];
    switch (index) {
    case kLowShelf:
        f.setLS(gainDb, hz, kQ, rate());
        break;
    case kHighShelf:
        f.setHS(gainDb, hz, kQ, rate());
        break;
    default:
        f.setPK(gainDb, hz, kQ, rate());
        break;
    }
}

float FxEQ4::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring FxEQ4::getParameterText(int index)
{
    if (index < 0 || index >= kNumParams)
        return FxCommon::getParameterText(index);
    return signedDecibelText(bandGainDb(params_[static_cast<size_t>(index)]));
}

std::wstring FxEQ4::getParameterText(int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return FxCommon::getParameterText(index, value);
    return wstringWithFormat(L"%1.1fdB", bandGainDb(value));
}

void FxEQ4::onSampleRateChanged()
{
    for (int i = 0; i < kNumParams; ++i)
        design(i);
}

void FxEQ4::addTo(FilterSeries& series)
{
    // Low shelf, low mid, high mid, high shelf.
    for (FiltBiquad& band : bands_)
        series.add(band);
}

void FxEQ4::runBlock(const float* in, float* out, int n)
{
    // The four bands run as one series, sample by sample, with each band's
    // own block arithmetic.
    FilterSeries series;
    addTo(series);
    series.process(in, out, n);
}

void FxEQ4::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] { runBlock(in[0], out[0], numSamples); });
}

bool FxEQ4::processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs)
{
    return processTwinWithFade(
        *this, twin, mine, theirs,
        [](FxEQ4& a, float* inA, float* outA, FxEQ4& b, float* inB, float* outB, int n) {
            FilterSeries seriesA, seriesB;
            a.addTo(seriesA);
            b.addTo(seriesB);
            // Both series hold four biquads of the same path whatever the
            // gains; where the paths differ each runs alone.
            if (!FilterSeries::processPair(seriesA, inA, outA, seriesB, inB, outB, n)) {
                seriesA.process(inA, outA, n);
                seriesB.process(inB, outB, n);
            }
        },
        [](FxEQ4& x, float* in, float* out, int n) { x.runBlock(in, out, n); });
}
