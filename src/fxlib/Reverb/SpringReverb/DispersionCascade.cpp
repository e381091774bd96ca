/*
 * Chooses how a spring's chain of filters runs over a block. When every filter qualifies, the
 * kernel runs them as waves in vector lanes; otherwise the whole chain goes through filter series.
 * Both routes read in once and then work in place on out.
 */
#include "Reverb/SpringReverb/DispersionCascade.h"

#include "Common/filters/FilterSeries.h"
#include "Reverb/SpringReverb/DispersionCascadeWaves.h"
#include "platform/VectorDispatch.h"

#include <algorithm>

namespace {

// The general route: the filters as filter series, in groups of the most a
// series holds.
void runAsSeries(std::span<FiltBiquad* const> filters, const float* in, float* out, int n)
{
    const int count = static_cast<int>(filters.size());
    // After the first group in becomes out, so each later group filters the result of the one
    // before.
    for (int first = 0; first < count; first += FilterSeries::kMaxFilters, in = out) {
        FilterSeries series;
        for (int k = first; k < std::min(count, first + FilterSeries::kMaxFilters); ++k)
            series.add(*filters[static_cast<size_t>(k)]);
        series.process(in, out, n);
    }
}

using CascadeFn = void(FiltBiquad* const*, int, const float*, float*, int);

[[gnu::flatten]] void cascadeBaseline(FiltBiquad* const* filters, int count, const float* in, float* out, int n)
{
    // With eight lanes wide and four narrow, 11 filters run as 8 and 3, while 13 run as 8 and 5.
    dispersioncascade::runCascade<platform::WavePairLanes, platform::WaveLanes<platform::Isa::Baseline>>(filters, count,
                                                                                                      in, out, n);
}

const platform::Kernel<CascadeFn> cascadeKernel{"SpringCascade.waves", cascadeBaseline,
                                                dispersioncascade::cascadeAvx2, dispersioncascade::cascadeAvx512};

} // namespace

void runDispersionCascade(std::span<FiltBiquad* const> filters, const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    // The negated comparison lets a NaN count as direct.
    const bool direct = std::all_of(filters.begin(), filters.end(),
                                    [](const FiltBiquad* f) { return !(f->vectorThreshold > f->frequency); });
    if (!direct) {
        runAsSeries(filters, in, out, n);
        return;
    }
    // An empty cascade passes the test above, and its output is the input.
    if (filters.empty()) {
        if (in != out)
            std::copy_n(in, n, out);
        return;
    }
    cascadeKernel(filters.data(), static_cast<int>(filters.size()), in, out, n);
}
