/*
 * Stretches or shrinks a sample array by linear interpolation, computing each position in double
 * from its index so that rounding does not accumulate.
 */
#include "Cab/CabResample.h"

void resampleEndpointInclusive(const float* source, float* destination, int n, int m)
{
    if (n < 1 || m < 1)
        return;
    if (n == 1 || m == 1) {
        for (int i = 0; i < m; ++i)
            destination[i] = source[0];
        return;
    }
    const double step = static_cast<double>(n - 1) / static_cast<double>(m - 1);
    for (int i = 0; i < m; ++i) {
        const double position = static_cast<double>(i) * step;
        int k = static_cast<int>(position);
        if (k > n - 1)
            k = n - 1;
        const auto f = static_cast<float>(position - static_cast<double>(k));
        // At the last source sample the neighbour is that sample itself, which keeps the read
        // inside source.
        const int next = k + 1 < n ? k + 1 : n - 1;
        destination[i] = (1.0f - f) * source[k] + f * source[next];
    }
}
