#include "Common/oscillators/LFO.h"

#include "Common/FastMath.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr float kTurnsPerRadian = 0.159154943f; // 1 / (2 pi)

} // namespace

LFO::LFO()
{
    onSampleRateChanged();
}

void LFO::setSampleRate(float fs)
{
    sampleRate = fs;
    onSampleRateChanged();
}

void LFO::onSampleRateChanged()
{
    fastStep = 2.0f / (sampleRate * 0.001f);
    slowStep = 2.0f / (0.07f * sampleRate);
    rotaryCoefficient = 1.0f - std::exp(-1.0f / (rotaryAcceleration * 0.001f * sampleRate));
}

void LFO::setRotaryAcceleration(float ms)
{
    rotaryAcceleration = ms;
    rotaryCoefficient = 1.0f - std::exp(-1.0f / (rotaryAcceleration * sampleRate * 0.001f));
}

void LFO::reset()
{
    counter = 0;
    currentRate = 0.0f;
    currentDepth = 0.0f;
}

std::wstring LFO::getTypeName() const
{
    switch (type) {
    case triangle: return L"Triangle";
    case sine: return L"Sine";
    case pulse: return L"Pulse";
    case roundedPulse: return L"Rounded Pulse";
    case sawUp: return L"SawUp";
    case sawDown: return L"SawDown";
    case cosine: return L"Cosine";
    case slowPulse: return L"Pulse";
    case slowPulse2: return L"Rounded Pulse";
    default: return L"??";
    }
}

void LFO::setFlutter(int mode, float a, float b)
{
    flutterMode = mode;
    flutterAmounts[0] = a;
    flutterAmounts[1] = b;
}

int LFO::periodSamples() const
{
    // A rate of 0 (before one is set, or set so) has no period: the counter
    // never wraps. A rate at or above the sample rate still has one sample.
    const float samples = sampleRate / currentRate;
    if (!(samples > 0.0f) || samples >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return samples < 1.0f ? 1 : static_cast<int>(samples);
}

float LFO::wave(int count, float& edge, bool withPhase) const
{
    if (type == sine || type == cosine) {
        const float arg = static_cast<float>(count) * currentRate * 6.2831855f / sampleRate
                          + (withPhase ? currentPhase : 0.0f);
        return type == sine ? std::sin(arg) : std::cos(arg);
    }
    const int period = periodSamples();
    // The counter wraps near the period, so it is almost always the
    // position already: the division is only needed past it (or below 0).
    int pos = count;
    if (pos < 0 || pos >= period) {
        pos = count % period;
        if (pos < 0)
            pos += period;
    }
    const float k = type == sawUp ? 0.9f : type == sawDown ? 0.1f : duty;
    const int rise = static_cast<int>(static_cast<float>(period) * k);
    switch (type) {
    case pulse:
    case roundedPulse:
    case slowPulse:
    case slowPulse2: {
        float step = type == pulse || type == roundedPulse ? fastStep : slowStep;
        if (type == roundedPulse && (edge <= -0.8f || edge >= 0.8f))
            step *= 0.02f;
        edge = pos < rise ? std::fmax(edge - step, -1.0f) : std::fmin(edge + step, 1.0f);
        return edge;
    }
    default: // triangle and saws
        if (pos < rise)
            return 2.0f * (static_cast<float>(pos) / static_cast<float>(rise)) - 1.0f;
        return 2.0f * (1.0f - static_cast<float>(pos - rise) / static_cast<float>(period - rise)) - 1.0f;
    }
}

void LFO::advance()
{
    // At rate 0 the counter runs on; it starts over before it could overflow.
    if (counter == INT_MAX || static_cast<float>(counter + 1) * currentRate >= sampleRate)
        counter = 0;
    else
        ++counter;
}

float LFO::getValue()
{
    currentRate += (targetRate - currentRate) * 0.01f;
    currentDepth += (targetDepth - currentDepth) * 0.01f;
    return currentDepth * wave(counter, edges[0], true);
}

void LFO::updateCnt()
{
    advance();
}

void LFO::getVector(float* out, int n)
{
    if (getRestingRamp(out, n) || getRestingDepthSine(out, n))
        return;
    for (int i = 0; i < n; ++i) {
        out[i] = getValue();
        advance();
    }
}

void LFO::getVectorRotary(float* out, int n)
{
    const float g = rotaryCoefficient;
    // The phase of each sample in periods (a cosine a quarter period ahead),
    // then the sines in one loop the compiler vectorises.
    // The glides run in locals: out could alias the members.
    const float quarter = type == cosine ? 0.25f : 0.0f;
    const float fs = sampleRate, perSample = 1.0f / fs, phaseTarget = targetPhase, rateTarget = targetRate;
    float phase = currentPhase, rate = currentRate;
    int count = counter;
    for (int i = 0; i < n; ++i) {
        phase += (phaseTarget - phase) * g;
        rate += (rateTarget - rate) * g;
        out[i] = static_cast<float>(count) * rate * perSample + phase * kTurnsPerRadian + quarter;
        // As advance(): at rate 0 the counter runs on, and starts over before
        // it could overflow.
        count = count == INT_MAX || static_cast<float>(count + 1) * rate >= fs ? 0 : count + 1;
    }
    currentPhase = phase;
    currentRate = rate;
    counter = count;
    for (int i = 0; i < n; ++i)
        out[i] = fastmath::sinTurns(out[i]);
}

void LFO::getVectorsPeriodShift(float* out1, float* out2, int n)
{
    for (int i = 0; i < n; ++i) {
        currentRate += (targetRate - currentRate) * 0.001f;
        currentDepth += (targetDepth - currentDepth) * 0.01f;
        currentShift += (targetShift - currentShift) * 0.001f;
        out1[i] = currentDepth * wave(counter, edges[0], true);
        out2[i] = currentDepth * wave(secondCounter, edges[1], false);
        advance();
        // A shift the counter cannot hold (no period at rate 0) is none.
        const float shift = currentShift * sampleRate / currentRate;
        const long long offset = std::fabs(shift) < 1.0e9f ? static_cast<long long>(shift) : 0;
        long long second = counter + offset;
        if (second > INT_MAX || second < INT_MIN)
            second %= periodSamples();
        secondCounter = static_cast<int>(second);
    }
}

int LFO::restingWrap() const
{
    const double wrapsNear = static_cast<double>(sampleRate) / static_cast<double>(currentRate);
    if (!(currentRate > 0.0f) || !(wrapsNear >= 1.0) || !(wrapsNear < 1.0e9))
        return 0;
    // The counter starts over where (c + 1) x rate first reaches the sample
    // rate (the product grows with c).
    const auto wraps = [this](int c) { return static_cast<float>(c) * currentRate >= sampleRate; };
    int limit = std::max(static_cast<int>(wrapsNear), 1);
    while (!wraps(limit))
        ++limit;
    while (limit > 1 && wraps(limit - 1))
        --limit;
    return limit;
}

bool LFO::getRestingDepthSine(float* out, int n)
{
    // With the depth at rest, getValue's arguments run first (the rate's
    // glide and the counter as they are), then the sines, the same calls
    // on the same floats, in a loop of their own.
    if ((type != sine && type != cosine) || currentDepth + (targetDepth - currentDepth) * 0.01f != currentDepth)
        return false;
    const float fs = sampleRate, phase = currentPhase, rateTarget = targetRate;
    float rate = currentRate;
    int count = counter;
    // A resting rate wraps the counter at a limit found once.
    const int limit = rate + (rateTarget - rate) * 0.01f == rate ? restingWrap() : 0;
    if (limit > 0) {
        // Between two wraps the counts run on by one: each run is a loop
        // the compiler vectorises, with the same floats per count. A count
        // at or past the limit (the rate changed) takes one sample, then wraps.
        for (int i = 0; i < n;) {
            const long long room = static_cast<long long>(limit) - count;
            const int run = room > 0 ? static_cast<int>(std::min<long long>(n - i, room)) : 1;
            float* values = out + i;
            for (int j = 0; j < run; ++j)
                values[j] = static_cast<float>(count + j) * rate * 6.2831855f / fs + phase;
            count = room > run ? count + run : 0;
            i += run;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            rate += (rateTarget - rate) * 0.01f;
            out[i] = static_cast<float>(count) * rate * 6.2831855f / fs + phase;
            // As advance().
            count = count == INT_MAX || static_cast<float>(count + 1) * rate >= fs ? 0 : count + 1;
        }
    }
    currentRate = rate;
    counter = count;
    const float depth = currentDepth;
    if (type == sine) {
        for (int i = 0; i < n; ++i)
            out[i] = depth * std::sin(out[i]);
    } else {
        for (int i = 0; i < n; ++i)
            out[i] = depth * std::cos(out[i]);
    }
    return true;
}

bool LFO::getRestingRamp(float* out, int n)
{
    // With the rate and the depth at rest every value's glide steps leave
    // them as they are, and a triangle's or saw's period, rise and wrap stay
    // the same for the whole block: the loop keeps only what changes.
    if (type != triangle && type != sawUp && type != sawDown)
        return false;
    if (currentRate + (targetRate - currentRate) * 0.01f != currentRate ||
        currentDepth + (targetDepth - currentDepth) * 0.01f != currentDepth)
        return false;
    const int limit = restingWrap();
    if (limit == 0)
        return false;
    const int period = periodSamples();
    const float k = type == sawUp ? 0.9f : type == sawDown ? 0.1f : duty;
    const int rise = static_cast<int>(static_cast<float>(period) * k);
    const float depth = currentDepth;
    for (int i = 0; i < n; ++i) {
        int pos = counter;
        if (pos < 0 || pos >= period) {
            pos = counter % period;
            if (pos < 0)
                pos += period;
        }
        const float value = pos < rise ? 2.0f * (static_cast<float>(pos) / static_cast<float>(rise)) - 1.0f
                                       : 2.0f * (1.0f - static_cast<float>(pos - rise) / static_cast<float>(period - rise)) - 1.0f;
        out[i] = depth * value;
        counter = counter == INT_MAX || counter + 1 >= limit ? 0 : counter + 1;
    }
    return true;
}
