#pragma once

#include <algorithm>

namespace qv::vantor {

// Cuts a block of n samples into segments that end where the running step
// of stepLength samples ends and never pass the prepared maximum, and calls
// segment(offset, length) for each. position is where the running step
// stands; the segment moves it on, so it is read again before every cut.
// Dynamics that move once per step then sound the same at every block
// length. With no room prepared (maxBlock 0) nothing runs.
template <class Segment>
[[gnu::always_inline]] inline void forEachStepSegment(int n, int stepLength, const int& position, int maxBlock,
                                                      Segment&& segment)
{
    if (maxBlock == 0)
        return;
    for (int done = 0; done < n;) {
        const int m = std::min({stepLength - position, n - done, maxBlock});
        segment(done, m);
        done += m;
    }
}

} // namespace qv::vantor
