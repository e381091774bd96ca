#include "Reverb/SpringReverb/DispersionCascade.h"

#include "Common/filters/FilterSeries.h"
#include "Common/filters/FilterSeriesLanes.h"
#include "platform/VectorDispatch.h"

#include <algorithm>

void runDispersionCascade(std::span<FiltBiquad* const> filters, const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    const int count = static_cast<int>(filters.size());
    for (int first = 0; first < count; first += FilterSeries::kMaxFilters, in = out) {
        FilterSeries series;
        for (int k = first; k < std::min(count, first + FilterSeries::kMaxFilters); ++k)
            series.add(*filters[static_cast<size_t>(k)]);
        series.process(in, out, n);
    }
}
