#pragma once

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <string>

// What the EQ pedals share around their filter designs: the bounds that keep
// a design finite and stable whatever value a preset or host stores (values
// outside 0..1 extend the laws; a NaN or a law run far out would poison a
// section for good), and the smoothed output level.
namespace eqdesign {

// A band gain in dB; NaN designs the flat band.
inline float gainDb(float db)
{
    return boundedValue(db, -90.0f, 90.0f, 0.0f);
}

// A quality argument: at or below 0 the section turns unstable.
inline float quality(float q, float nanValue)
{
    return boundedValue(q, 0.05f, 50.0f, nanValue);
}

// A design frequency: at or below 0 Hz the section turns unstable (the
// designs themselves keep it below Nyquist).
inline float frequencyHz(float hz, float nanValue)
{
    return boundedValue(hz, 1.0f, 1.0e6f, nanValue);
}

// 10^(dB / 20) for a level law, its dB bounded as a band gain's.
float levelGain(float db);

// The band and level laws of the pedals: span v - span / 2 dB, so 0.5 is 0 dB.
inline float spanDb(float v, float span)
{
    return span * v - 0.5f * span;
}

// "%1.1fdB" of a span law's gain: the text law of a band or level knob.
template <int SpanDb>
std::wstring spanDbText(float v)
{
    return wstringWithFormat(L"%1.1fdB", spanDb(v, static_cast<float>(SpanDb)));
}

} // namespace eqdesign

// An output level that glides toward its target by 1 % per sample,
// s = s + (target - s) 0.01, and multiplies the signal by s.
class LevelGlide {
public:
    explicit LevelGlide(float start) : current_(start) {}

    void setTarget(float gain) { target_ = gain; }
    // n samples of in times the gliding level into out (out may equal in).
    void process(const float* in, float* out, int n);

    float target() const { return target_; }
    float current() const { return current_; }

private:
    float target_ = 1.0f;
    float current_;
};
