/*
 * Runs the echo in chunks of up to 64 samples, and one sample at a time where a chunk cannot be
 * formed; the last read carries over between both paths and out to the caller.
 */
#include "Delay/SettledEcho.h"

#include <algorithm>

float settledEcho(DelayLine& line, DelayLine::Position at, float feedback, float level, float last, float* voice,
                  int n)
{
    constexpr int kRun = 64;
    float reads[kRun];
    float writes[kRun];
    const int length = line.length();
    const float* data = line.data();
    const float fraction = at.fraction;
    const float rest = 1.0f - fraction;
    for (int j = 0; j < n;) {
        const int w = line.writeIndex();
        int newer = w + 1 - at.whole;
        if (newer < 0)
            newer += length;
        // Neither the reads (the older cell included) nor the writes may wrap.
        const int run = std::min({n - j, at.whole - 1, kRun, length - newer, length - w});
        // Cell 0 has its older neighbour at the line's end, so it goes singly. With length 1000, w
        // = 10, whole = 40 and enough samples left, newer is 971 and the run 29; after it newer is
        // 0.
        if (run < 1 || newer == 0) {
            line.push(voice[j] + feedback * last);
            last = line.read(at);
            voice[j] = level * last;
            ++j;
            continue;
        }
        if (fraction == 0.0f) {
            for (int i = 0; i < run; ++i)
                reads[i] = data[newer + i];
        } else {
            for (int i = 0; i < run; ++i)
                reads[i] = data[newer + i - 1] * fraction + data[newer + i] * rest;
        }
        float* x = voice + j;
        writes[0] = x[0] + feedback * last;
        for (int i = 1; i < run; ++i)
            writes[i] = x[i] + feedback * reads[i - 1];
        line.writeBlock(writes, run);
        for (int i = 0; i < run; ++i)
            x[i] = level * reads[i];
        last = reads[run - 1];
        j += run;
    }
    return last;
}

