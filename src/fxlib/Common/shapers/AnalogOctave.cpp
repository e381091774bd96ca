/*
 * Builds an octave-up voice in the output buffer: the curve runs inside the oversampled stage,
 * then the high-pass and the low shelf follow at the base rate. The filters and the stage carry
 * their memories from one block to the next.
 */
#include "Common/shapers/AnalogOctave.h"

#include "Common/IFxCommon.h"

#include <algorithm>
#include <cmath>

AnalogOctave::AnalogOctave()
{
    prepare(44100.0f, DravikLib::kDefaultMaxBlockSize);
}

void AnalogOctave::prepare(float rate, int maxBlock)
{
    dcHighPass_.setHPF(31.0f, rate);
    stage_.prepare(kFactor, maxBlock, rate);
    lowShelf_.setLS(6.0f, 150.0f, 4.0f, rate);
}

void AnalogOctave::clear()
{
    dcHighPass_.clearState();
    stage_.clear();
    lowShelf_.clearHistory();
}

void AnalogOctave::process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    // Everything after this works in place on out, so a separate input stays unchanged.
    if (in != out)
        std::copy(in, in + n, out);
    const bool square = type_ != 0;
    stage_.process(out, n, [square](float* s, int m) {
        if (square) {
            for (int i = 0; i < m; ++i)
                s[i] = 4.0f * s[i] * s[i];
        } else {
            for (int i = 0; i < m; ++i)
                s[i] = std::fabs(s[i]);
        }
    });
    const unsigned count = static_cast<unsigned>(n);
    dcHighPass_.HPF_Process(out, out, count);
    lowShelf_.vDSP_process(out, out, count);
}
