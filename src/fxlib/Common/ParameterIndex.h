#pragma once

#include <cmath>

// The index a discrete parameter value names: the integer nearest to
// 1000 * value, halves away from zero, limited to [lowest, highest]. The
// product stays in single precision, as the values were written for it: in
// double, 0.0585f * 1000 lies just below 58.5 and would name 58, not 59.
// NaN names lowest.
inline int parameterIndex(float value, int lowest, int highest)
{
    const float scaled = value * 1000.0f;
    const float rounded = std::round(scaled);
    if (!(rounded >= static_cast<float>(lowest)))
        return lowest;
    if (rounded >= static_cast<float>(highest))
        return highest;
    return static_cast<int>(rounded);
}
