#include "Common/resamplers/Resample.h"

#include <algorithm>
#include <cmath>

namespace {

// floor(position) as an index, saturated at count: a read position past the
// block (a huge step) must not overflow the int conversion.
int indexAt(float position, int count)
{
    return position < static_cast<float>(count) ? static_cast<int>(std::floor(position)) : count;
}

// floor(x) for |x| < 2^31 without a library call (the x86-64 baseline has no
// rounding instruction): the same value std::floor gives.
float floorOf(float x)
{
    const float t = static_cast<float>(static_cast<int>(x));
    return t > x ? t - 1.0f : t;
}

} // namespace

void Resample::setParameter(int index, float value)
{
    if (index == 1) {
        ratio = value;
        step = 1.0f / value;
    }
}

void Resample::reset()
{
    position = 0.0f;
    held = 0.0f;
}

void Resample::process(const float* in, float* out, int inCount, int* outCount)
{
    *outCount = 0;
    // An empty block has no in[0] to interpolate toward, and a step that does
    // not advance would never leave the first loop.
    if (inCount < 1 || !(step > 0.0f))
        return;
    int k = 0;
    while (position < 0.0f) {
        const float fraction = (position + 1.0f) - std::floor(position + 1.0f);
        out[k++] = (1.0f - fraction) * held + fraction * in[0];
        position += step;
    }
    int i = indexAt(position, inCount);
    while (i + 1 < inCount) {
        const float fraction = position - std::floor(position);
        out[k++] = (1.0f - fraction) * in[i] + fraction * in[i + 1];
        position += step;
        i = indexAt(position, inCount);
    }
    if (i < inCount)
        held = in[i];
    position -= static_cast<float>(inCount);
    *outCount = k;
}

void Resample::process_fixed_outsize(const float* in, float* out, int inCount, int outCount)
{
    if (inCount <= 0 || outCount <= 0)
        return;
    if (inCount == outCount) {
        std::copy_n(in, inCount, out);
    } else {
        const float s = static_cast<float>(inCount) / static_cast<float>(outCount);
        const float last = static_cast<float>(inCount - 1);
        float p = s - 1.00001f;
        int i = 0;
        // The read position only grows, so the block falls into three runs:
        // before the first input sample (interpolating from the held one),
        // between input samples, and past the last one. The middle run, the
        // long one, needs no tests.
        for (; i < outCount && p < 0.0f; ++i) {
            const float whole = floorOf(p);
            const float fraction = p - whole;
            const int j = static_cast<int>(whole);
            out[i] = (1.0f - fraction) * held + fraction * in[j + 1];
            p += s;
        }
        const float* __restrict source = in;
        float* __restrict sink = out;
        for (; i < outCount && p < last; ++i) {
            const int j = static_cast<int>(p);
            const float fraction = p - static_cast<float>(j);
            sink[i] = (1.0f - fraction) * source[j] + fraction * source[j + 1];
            p += s;
        }
        // The summed position can drift past the last sample over a long
        // block; it must not read beyond it.
        for (; i < outCount; ++i)
            out[i] = in[inCount - 1];
    }
    held = in[inCount - 1];
}

void Resample::process_endpoint_inclusive(const float* in, float* out, int inCount, int outCount)
{
    if (inCount < 1 || outCount < 1)
        return;
    if (inCount == 1) {
        std::fill_n(out, outCount, in[0]);
        return;
    }
    if (outCount == 1) {
        out[0] = in[0];
        return;
    }
    const float s = static_cast<float>(inCount - 1) / static_cast<float>(outCount - 1);
    for (int i = 0; i < outCount; ++i) {
        const float p = s * static_cast<float>(i);
        const int j = static_cast<int>(p);
        const float f = p - static_cast<float>(j);
        out[i] = (1.0f - f) * in[j] + f * in[std::min(j + 1, inCount - 1)];
    }
}
