#pragma once

// A knob position (0 to 1) turned into a gain by one of four fixed quartic
// laws, applied with a per-sample glide so that knob moves do not click.
class Taper {
public:
    Taper() = default;

    // Takes effect at the next setKnob.
    void setType(int newType) { type = newType; }
    void setKnob(float k);
    // The gain of a law at knob position k, without the glide. Inline, so a
    // loop over a block with a fixed law vectorises.
    static float law(int type, float k)
    {
        const Law l = lawOf(type);
        return ((l.a2 * k * k + l.a1 * k) + l.a3 * k * k * k) + l.a4 * k * k * k * k;
    }
    // The same law summed from its highest power down. The order of the sum
    // moves the last bit, and the modulation laws built on these curves were
    // tuned summed this way.
    static float lawFromTop(int type, float k)
    {
        const Law l = lawOf(type);
        return ((l.a4 * k * k * k * k + l.a3 * k * k * k) + l.a2 * k * k) + l.a1 * k;
    }
    // The laws by name, for code that picks one itself.
    static float audio(float k) { return law(0, k); }
    static float steep(float k) { return law(1, k); }
    static float reverseSteep(float k) { return law(4, k); } // rises fastest
    static float reverseAudio(float k) { return law(5, k); } // rises fast
    // Per sample: current = target 0.002 + current 0.998; out = in current.
    void process(const float* in, float* out, unsigned n);

    float targetGain = 0.0f;
    float currentGain = 0.0f;
    int type = 0;

private:
    // The coefficients of k, k^2, k^3 and k^4.
    struct Law {
        float a1, a2, a3, a4;
    };
    static constexpr Law lawOf(int lawType)
    {
        switch (lawType) {
        case 1: // steep audio taper, about -20.5 dB at mid travel
            return {0.10472367f, 0.015714189f, -0.25059655f, 1.1044569f};
        case 4: // reverse tapers: fast rise, about the mirror images of 1 and 0
            return {4.2198057f, -7.5541687f, 6.5048833f, -2.1706967f};
        case 5:
            return {2.1152706f, -1.8343599f, 0.9410628f, -0.2210745f};
        default: // audio taper, about -10.6 dB at mid travel
            return {0.37623838f, 0.31467932f, 0.16335705f, 0.1445363f};
        }
    }
};
