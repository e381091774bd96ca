#pragma once

#include "Common/MonoFrame.h"

#include <algorithm>
#include <array>
#include <vector>

// A compact rotating speaker: the Doppler shift of a horn of 0.18 m radius,
// from two delay lines whose delays follow the integrated rotor velocity in
// quadrature (one with the cosine, one with the sine of the rotor angle),
// the two taps averaged and mixed with the dry signal. Mono.
class FxLeslie : public MonoFrame {
public:
    enum Param {
        kSpeed, // rotor 9.92 x + 0.08 Hz
        kMix,   // wet share
        kStored2, // stored and shown only
        kStored3, // stored and shown only
        kNumParams
    };

    // A fractional-delay ring: write one sample, read one tap behind it.
    struct DelayLine {
        std::vector<float> data;
        int writeIndex = 0;
        // Integrated in double: a float sum of small steps on 2000 drifts
        // over hours of play.
        double delay = 2000.0;

        int size() const { return static_cast<int>(data.size()); }
        // Allocates only when the size changes.
        void resize(int samples);
        void clear();
        // Writes x and returns the tap at the present delay.
        float tick(float x);
    };

    FxLeslie();

    void reset() override;
    void onSampleRateChanged() override;

    // Samples a line must hold at a rate: 0.1 s, and never less than the
    // 2000-sample base delay with its swing.
    static int lineSizeFor(float rate);
    int lineSize() const { return cosineLine_.size(); }
    double cosineDelay() const { return cosineLine_.delay; }
    double sineDelay() const { return sineLine_.delay; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;

    float mix_ = 0.2f;
    DelayLine cosineLine_, sineLine_;
    double angle_ = 0.0; // radians, 0 to 2 pi
    float speedHz_ = 2.56f;
};

inline float FxLeslie::DelayLine::tick(float x)
{
    const int n = size();
    // A rate change keeps the delays where they were while the swing changes
    // its size; the read stays inside the ring whatever they hold.
    const double d = std::clamp(delay, 0.0, static_cast<double>(n - 1));
    double position = static_cast<double>(writeIndex) - d;
    if (position < 0.0)
        position += n;
    // Not negative now: the integer part is the floor.
    const int i0 = std::min(static_cast<int>(position), n - 1);
    const float fraction = static_cast<float>(position - i0);
    const int i1 = i0 + 1 == n ? 0 : i0 + 1;
    data[static_cast<size_t>(writeIndex)] = x;
    writeIndex = writeIndex + 1 == n ? 0 : writeIndex + 1;
    return (1.0f - fraction) * data[static_cast<size_t>(i0)] + fraction * data[static_cast<size_t>(i1)];
}
