#pragma once

#include "Common/AutoBuffer.h"
#include "Common/resamplers/OversampledStage.h"

#include <array>
#include <string>
#include <vector>

// The pieces the fuzz family shares: the volume law, the three-position sag
// switch, the envelope bias stage and the knee clipper. Each model keeps its
// own states and constants; these only compute.
namespace fuzz {

// The family's volume law in dB, linear between (0, -100), (0.13, -45),
// (0.25, -33), (0.38, -25), (0.5, -18), (0.62, -12), (0.75, -6) and
// (1, topDb); a segment includes its upper point. The knob is held to 0..1.
float volumeLawDb(float v, float topDb = 0.0f);
// 10^(dB / 20).
float fromDb(float db);
// The linear target of a dB law: 10^(volumeLawDb(v, topDb) + makeUpDb) / 20.
float volumeTarget(float v, float makeUpDb = 0.0f, float topDb = 0.0f);

// The sag switch: mode 0 below 0.25, 1 below 0.75, else 2.
int sagMode(float v);
// "No Sag", "Sag 1", "Sag 2"; "Error" for any other number.
std::wstring sagText(int mode);
// The text of a sag switch value: sagText(sagMode(value)).
std::wstring sagLaw(float value);

// The silicon fuzzes' gain knob: the 1 kHz shelf in dB and the drive in dB,
// linear through (0: 0, 0), (0.25: -4.5, 3), (0.38: -4.5, 10),
// (0.5: -4.5, 14), (0.62: -3, 23), (0.75: 0, 30), (1: 0, 36).
float siliconShelfDb(float g);
float siliconDriveDb(float g);

// The bias curves of the envelope stage (e, the gained envelope, is never
// negative).
float curveFuzz(float e);
float curveRogerMayer(float e);
float curveOctavia(float e);
float curveSiFuzz(float e);

// The knee clipper: linear between the knees, bending toward
// upperKnee + 1 / upperBend above and lowerKnee - 1 / lowerBend below.
struct KneeClipper {
    float upperKnee, upperBend, lowerKnee, lowerBend;

    float operator()(float v) const { return clip(v, lowerKnee); }
    // With a lower knee that moves per sample.
    float clip(float v, float lower) const
    {
        if (v > upperKnee) {
            const float d = v - upperKnee;
            return upperKnee + d / (1.0f + upperBend * d);
        }
        if (v < lower) {
            const float d = v - lower;
            return lower + d / (1.0f - lowerBend * d);
        }
        return v;
    }
};

// The envelope bias stage on an oversampled block: a peak follower E whose
// memory decays by c per sample, gained by envelopeGain into env[i], and a
// bias H slewing by c toward curve(env[i]) (held at the floor where one is
// set), written as bias[i] = H + offset.
struct EnvelopeBias {
    float envelope = 0.0f; // E
    float bias = 0.0f;     // H

    void clear() { envelope = bias = 0.0f; }
    template <class Curve>
    void process(const float* s, float* env, float* biasOut, int n, float c, float envelopeGain, Curve&& curve,
                 float floor, bool hasFloor, float offset)
    {
        float e = envelope;
        for (int i = 0; i < n; ++i) {
            const float a = s[i] < 0.0f ? (-s[i] > e ? -s[i] : e) : (s[i] > e ? s[i] : e);
            e = a - a * c;
            const float g = e * envelopeGain;
            env[i] = g > 0.0f ? g : 0.0f;
        }
        envelope = e;
        float h = bias;
        for (int i = 0; i < n; ++i) {
            const float t = curve(env[i]);
            h = h + (t - h) * c;
            if (hasFloor && h < floor)
                h = floor;
            biasOut[i] = h + offset;
        }
        bias = h;
    }
};

// The coefficient of a 0.1 ms time constant at the oversampled rate:
// 1 - exp(-1 / (factor rate 0.0001)).
float envelopeCoefficient(int factor, float rate);

// The oversampled heart of a family member: the block held and filtered up
// to twice the rate, the envelope bias stage, the member's clipper on each
// oversampled sample, and back down.
class Core {
public:
    // Room for blocks of maxBlock samples; c for the rate; E and H cleared.
    void prepare(int maxBlock, float rate);
    // E and H to 0.
    void clearFollower() { follower.clear(); }

    // clip(s, bias, env) gives the clipper output of an oversampled sample s
    // with its bias and gained envelope. afterBias(m) runs between the bias
    // pass and the clipper pass (the basic fuzz takes its DC term there).
    template <class Curve, class AfterBias, class Clip>
    void process(float* y, int n, float envelopeGain, Curve&& curve, float floor, bool hasFloor, float offset,
                 AfterBias&& afterBias, Clip&& clip)
    {
        stage.process(y, n, [&](float* s, int m) {
            follower.process(s, env.data, bias.data, m, c, envelopeGain, curve, floor, hasFloor, offset);
            afterBias(m);
            const float* b = bias.data;
            const float* e = env.data;
            for (int i = 0; i < m; ++i)
                s[i] = clip(s[i], b[i], e[i]);
        });
    }
    // Oversampling and the clipper alone, for a member without an envelope.
    template <class Clip>
    void processClipOnly(float* y, int n, Clip&& clip)
    {
        stage.process(y, n, [&](float* s, int m) {
            for (int i = 0; i < m; ++i)
                s[i] = clip(s[i]);
        });
    }

    OversampledStage stage;
    AutoBuffer env, bias;
    EnvelopeBias follower;
    float c = 0.1f;
};

} // namespace fuzz
