#include "Filter/FxEQ4.h"

#include "Common/filters/FilterSeries.h"
#include "Common/PairedFade.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

namespace {

constexpr float kQ = 0.7f;
constexpr float kFrequencyHz[FxEQ4::kNumParams] = {150.0f, 400.0f, 1500.0f, 3000.0f};

std::wstring gainText(float value)
{
    return wstringWithFormat(L"%1.1fdB", FxEQ4::bandGainDb(value));
}

constexpr FxParam kParams[] = {
    {.name = "LowShelf", .defaultValue = 0.5f, .text = gainText},
    {.name = "LowMid", .defaultValue = 0.5f, .text = gainText},
    {.name = "HighMid", .defaultValue = 0.5f, .text = gainText},
    {.name = "HighShelf", .defaultValue = 0.5f, .text = gainText},
};

} // namespace

FxEQ4::FxEQ4()
    : FxFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
}

void FxEQ4::applyParameter(int index, float value)
{
    // Values outside 0..1 extend the law; a NaN would poison the section for
    // good, so it designs the flat band instead.
    const float gainDb = boundedValue(bandGainDb(value), -90.0f, 90.0f, 0.0f);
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

std::wstring FxEQ4::getParameterText(int index)
{
    if (!validIndex(index))
        return FxFrame::getParameterText(index);
    return signedDecibelText(bandGainDb(value(index)));
}

void FxEQ4::onSampleRateChanged()
{
    reapply({kLowShelf, kLowMid, kHighMid, kHighShelf});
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
            FilterSeries::processPairOrApart(seriesA, inA, outA, seriesB, inB, outB, n);
        },
        [](FxEQ4& x, float* in, float* out, int n) { x.runBlock(in, out, n); });
}
