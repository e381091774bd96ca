#include "Delay/GlitchProcessors.h"

#include "Common/FastMath.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/LibCommon.h"

#include <algorithm>
#include <cmath>

namespace glitch {

float Modulator::step(float fs, Random31& random31)
{
    rate += (rateTarget - rate) * 0.01f;
    const float c = static_cast<float>(counter);
    switch (shape) {
    case kCosine:
        value = fastmath::cos(LibCommon::twoPi * rate * c / fs);
        break;
    case kSquare:
        value = fs / rate * 0.5f > c ? 1.0f : -1.0f;
        break;
    case kRandomStep:
        value = random;
        break;
    case kRandomLine:
        value = previousRandom - c * rate / fs * (previousRandom - random);
        break;
    case kRampDown:
        value = 1.0f - 2.0f * c * rate / fs;
        break;
    default:
        value = 2.0f * c * rate / fs - 1.0f;
        break;
    }
    ++counter;
    // A rate of 0 never ends a period; the counter is held below overflow.
    if (static_cast<float>(counter) * rate >= fs || counter >= (1 << 30)) {
        counter = 0;
        previousRandom = random;
        random = static_cast<float>(random31.next()) * (2.0f / 2147483648.0f) - 1.0f;
    }
    return value;
}

void Modulator::restart()
{
    rate = 0.0f;
    counter = 0;
    random = previousRandom = 0.0f;
}

void Delay::prepare(float fs)
{
    line_.prepare(fs);
}

void Delay::clear()
{
    line_.clear();
    currentDelay_ = 0.0f;
    last_ = 0.0f;
    modulator.restart();
}

void Delay::process(const float* src, float* dst, int n, float fs, Random31& random)
{
    // The modulator and the loop's state in locals: the line's stores could
    // otherwise alias them, and every sample would wait on memory.
    Modulator mod = modulator;
    float current = currentDelay_, last = last_;
    const float d = depth, base = baseDelay, fb = feedback, wet = mix;
    for (int k = 0; k < n; ++k) {
        const float m = mod.step(fs, random);
        current = (m * d + 1.0f) * base;
        const float x = src[k];
        line_.push(fb * last + x);
        last = line_.read(line_.clampDelay(current));
        dst[k] = (1.0f - wet) * x + wet * last;
    }
    modulator = mod;
    currentDelay_ = current;
    last_ = last;
}

void Buffer::prepare(float fs)
{
    const int length = std::max(1, static_cast<int>(fs));
    storage_.reserve(length);
    storage_.resizeTo(length);
    clearStorage();
    baseLength = std::min(baseLength, length);
    currentLength = std::min(currentLength, length);
}

void Buffer::restart()
{
    state_ = -1;
    recordPosition_ = 0;
    replayCounter_ = 0.0f;
}

void Buffer::clearStorage()
{
    std::fill_n(storage_.data, storage_.size, 0.0f);
}

void Buffer::process(const float* src, float* dst, int n, Random31& random, float fs)
{
    float* grain = storage_.data;
    // The modulator and the replay counter in locals: the grain's stores
    // could otherwise alias them.
    Modulator mod = modulator;
    float replayCounter = replayCounter_;
    const float spd = speed, spdDepth = speedDepth, repDepth = repeatDepth;
    const int reps = repeats;
    // A replay's period follows the grain length, which changes only when a
    // recording starts.
    int periodLength = -1;
    float period = 1.0f;
    for (int k = 0; k < n; ++k) {
        const float m = mod.step(fs, random);
        const float x = src[k];
        if (state_ == -1) {
            if (recordPosition_ == 0)
                currentLength = std::clamp(baseLength, 1, storage_.size);
            // A shorter grain than the last may leave the position past it.
            if (recordPosition_ >= currentLength)
                recordPosition_ = 0;
            grain[recordPosition_] = x;
            if (++recordPosition_ >= currentLength) {
                recordPosition_ = 0;
                state_ = 0;
            }
        }
        const int length = currentLength;
        const float size = static_cast<float>(length);
        const float currentSpeed = spd + m * spd * spdDepth;
        float position = currentSpeed * replayCounter;
        // Into 0 .. size: one step for the speeds of the modes (-1 to 2 and
        // their modulation), the general form otherwise.
        if (position < 0.0f)
            position += size;
        else if (position >= size)
            position -= size;
        if (position < 0.0f || position >= size)
            position -= size * std::floor(position / size);
        int i = static_cast<int>(position);
        float f = position - static_cast<float>(i);
        if (i >= length) {
            i = 0;
            f = 0.0f;
        }
        const int j = i + 1 >= length ? 0 : i + 1;
        dst[k] = (1.0f - f) * grain[i] + f * grain[j];

        replayCounter += 1.0f;
        const int limit = reps + static_cast<int>(static_cast<float>(reps) * m * repDepth);
        if (length != periodLength) {
            periodLength = length;
            period = std::max(1.0f, std::trunc(size / std::fabs(spd)));
        }
        if (replayCounter >= period) {
            replayCounter = 0.0f;
            ++state_;
        }
        if (state_ >= limit)
            state_ = -1;
    }
    modulator = mod;
    replayCounter_ = replayCounter;
}

void Filter::restart()
{
    baseCutoff = 1000.0f;
    cutoff = 1000.0f;
    peakGainDb = 0.0f;
    type = kLowPass;
    depth = 0.0f;
    s1_[0] = s1_[1] = s2_[0] = s2_[1] = 0.0f;
    modulator.restart();
    modulator.shape = Modulator::kCosine;
}

void Filter::process(const float* src, float* dst, int n, float fs, Random31& random)
{
    constexpr float q1 = 0.5f, q2 = 0.7f;
    const float A = std::pow(10.0f, peakGainDb / 40.0f);
    const float invA = 1.0f / A;
    const float highest = clampBelowNyquist(20000.0f, fs);
    const float lowest = std::min(25.0f, highest);
    const float radiansPerHz = LibCommon::twoPi / fs;
    const float sign = type == kLowPass ? 1.0f : -1.0f;
    float s1 = s1_[0], s2 = s2_[0], t1 = s1_[1], t2 = s2_[1];
    // In stretches of kStretch samples: the sweep first (the modulator's
    // steps are sequential), then every sample's two designs in one loop
    // over local arrays, which the compiler runs in vectors: the cookbook
    // pass section at Q 0.5 and the peak at Q 0.7 from one sine and cosine,
    // each normalised by one reciprocal. Then the two sections.
    constexpr int kStretch = 64;
    Modulator mod = modulator;
    float swept = cutoff;
    for (int done = 0; done < n; done += kStretch) {
        const int m = std::min(kStretch, n - done);
        float w[kStretch];
        for (int k = 0; k < m; ++k) {
            const float f = (mod.step(fs, random) * depth + 1.0f) * baseCutoff;
            swept = f < lowest ? lowest : (f > highest ? highest : f);
            w[k] = radiansPerHz * swept;
        }
        float b0[kStretch], b1[kStretch], a1[kStretch], a2[kStretch];
        float pb0[kStretch], pb1[kStretch], pb2[kStretch], pa2[kStretch];
        for (int k = 0; k < m; ++k) {
            const float cosw = fastmath::cos(w[k]);
            const float sinw = fastmath::cos(w[k] - LibCommon::pi * 0.5f);
            const float alpha1 = sinw * (0.5f / q1);
            const float k1 = 1.0f - sign * cosw; // 1 - cos for the low-pass, 1 + cos for the high-pass
            const float r1 = 1.0f / (1.0f + alpha1);
            b0[k] = 0.5f * k1 * r1;
            b1[k] = sign * k1 * r1;
            a1[k] = -2.0f * cosw * r1;
            a2[k] = (1.0f - alpha1) * r1;
            const float alpha2 = sinw * (0.5f / q2);
            const float r2 = 1.0f / (1.0f + alpha2 * invA);
            pb0[k] = (1.0f + alpha2 * A) * r2;
            pb1[k] = -2.0f * cosw * r2;
            pb2[k] = (1.0f - alpha2 * A) * r2;
            pa2[k] = (1.0f - alpha2 * invA) * r2;
        }
        const float* x = src + done;
        float* out = dst + done;
        for (int k = 0; k < m; ++k) {
            const float y = b0[k] * x[k] + s1;
            s1 = b1[k] * x[k] + s2 - a1[k] * y;
            s2 = b0[k] * x[k] - a2[k] * y;
            const float z = pb0[k] * y + t1;
            t1 = pb1[k] * y + t2 - pb1[k] * z;
            t2 = pb2[k] * y - pa2[k] * z;
            out[k] = z;
        }
    }
    modulator = mod;
    cutoff = swept;
    s1_[0] = s1;
    s2_[0] = s2;
    s1_[1] = t1;
    s2_[1] = t2;
}

} // namespace glitch
