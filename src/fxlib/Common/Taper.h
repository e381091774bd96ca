#pragma once

// A knob position (0 to 1) turned into a gain by one of four fixed quartic
// laws, applied with a per-sample glide so that knob moves do not click.
class Taper {
public:
    Taper() = default;

    // Takes effect at the next setKnob.
    void setType(int newType) { type = newType; }
    void setKnob(float k);
    // The gain of a law at knob position k, without the glide.
    static float law(int type, float k);
    // Per sample: current = target 0.002 + current 0.998; out = in current.
    void process(const float* in, float* out, unsigned n);

    float targetGain = 0.0f;
    float currentGain = 0.0f;
    int type = 0;
};
