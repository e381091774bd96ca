#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FiltAliasing.h"

#include <algorithm>

// Forgetting a filter's running state while keeping its design: what the
// classic preamp's reset needs so that no tail rings on after it. The shared
// filters clear their design along with their state (or, for the biquad's
// vector path, not at all), so the preamp's blocks use these.
namespace preamphistory {

inline void forget(FiltBiquad& f)
{
    f.clearBuffer();
    std::fill(std::begin(f.vectorHistory), std::end(f.vectorHistory), 0.0f);
}

inline void forget(FiltOnePole& f)
{
    f.x1 = 0.0f;
    f.y1 = 0.0f;
}

inline void forget(FiltAliasing& f)
{
    f.clearHistory();
}

} // namespace preamphistory
