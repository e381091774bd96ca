#pragma once

// Linear resampling of n source samples to m destination samples keeping
// both end points: destination[i] = (1 - f) source[k] + f source[min(k + 1,
// n - 1)], with k and f the integer and fractional parts of i (n - 1) / (m - 1).
// n = 1 repeats source[0]; m = 1 writes source[0]; n or m below 1 writes nothing.
void resampleEndpointInclusive(const float* source, float* destination, int n, int m);
