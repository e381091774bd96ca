#pragma once

#include "platform/VectorLanes.h"

#include <cmath>

// A push-pull power stage: the knee curve of the tube stages applied to the
// signal and to its inverse around a common bias, the two halves subtracted,
// so the output is odd whatever the bias. A level-following envelope, capped
// at the bias limit, moves both halves (downward with the default negative
// gain). Attack values are one-pole coefficients per sample.
class NonLinearPushPull {
public:
    NonLinearPushPull() = default;

    void setPreGain(float v) { preGain = v; }
    void setPreGainConst(float v) { preGainConst = v; }
    void setPostGain(float v) { postGain = v; }
    void setPostGainConst(float v) { postGainConst = v; }
    void setFixedBias(float v) { fixedBias = v; }
    void setDynamicBiasGain(float v) { dynamicBiasGain = v; }
    void setDynamicBiasAttack(float v) { dynamicBiasAttack = v; }
    // The envelope's ceiling: x times 5.3088446.
    void setBiasLimit(float x) { biasLimit = x * 5.3088446f; }
    // 0: knees +-0.4 approaching +-0.57; 1: approaching +-0.52.
    void setCurveType(int type);
    void reset() { envelope = 0.0f; }

    // out may equal in.
    void process(const float* in, float* out, int n);

    // The serial half of process: both pre gains and the capped envelope,
    // held in locals. What follows carries no state, so a caller may run the
    // front end interleaved with other recursions and shape afterwards:
    //   FrontEnd f = frontEnd(); v[i] = f(x[i], shift[i]) for every i; keep(f);
    //   shape(v, shift, out, n)
    // gives process's outputs and state bit for bit.
    struct FrontEnd {
        float preGain, preGainConst, dynamicBiasAttack, biasLimit, dynamicBiasGain, envelope;

        // The scaled input; the bias shift of this sample goes to shift.
        float operator()(float x, float& shift)
        {
            const float v = x * preGain * preGainConst;
            envelope = (std::fabs(v) - envelope) * dynamicBiasAttack + envelope;
            if (envelope > biasLimit)
                envelope = biasLimit;
            shift = envelope * dynamicBiasGain;
            return v;
        }
    };
    FrontEnd frontEnd() const
    {
        return {preGain, preGainConst, dynamicBiasAttack, biasLimit, dynamicBiasGain, envelope};
    }
    void keep(const FrontEnd& f) { envelope = f.envelope; }

    // Two channels' front ends in lanes 0 and 1 of one vector (2 and 3 idle),
    // each lane with FrontEnd's float operations in their order, so that the
    // two envelopes' recursions share every instruction and each channel's
    // outputs, shifts and envelope are its own front end's, bit for bit.
    using Lanes = platform::FloatsOf<platform::Isa::Baseline>;
    struct FrontEndPair {
        Lanes preGain, preGainConst, dynamicBiasAttack, biasLimit, dynamicBiasGain, envelope;

        FrontEndPair(const FrontEnd& a, const FrontEnd& b)
            : preGain{a.preGain, b.preGain, 0.0f, 0.0f}, preGainConst{a.preGainConst, b.preGainConst, 0.0f, 0.0f},
              dynamicBiasAttack{a.dynamicBiasAttack, b.dynamicBiasAttack, 0.0f, 0.0f},
              biasLimit{a.biasLimit, b.biasLimit, 0.0f, 0.0f},
              dynamicBiasGain{a.dynamicBiasGain, b.dynamicBiasGain, 0.0f, 0.0f},
              envelope{a.envelope, b.envelope, 0.0f, 0.0f}
        {
        }
        [[gnu::always_inline]] Lanes operator()(Lanes x, Lanes& shift)
        {
            using Bits = platform::IntsOf<platform::Isa::Baseline>;
            const Lanes v = x * preGain * preGainConst;
            const Lanes magnitude = reinterpret_cast<Lanes>(reinterpret_cast<Bits>(v) & 0x7fffffff);
            envelope = (magnitude - envelope) * dynamicBiasAttack + envelope;
            envelope = envelope > biasLimit ? biasLimit : envelope;
            shift = envelope * dynamicBiasGain;
            return v;
        }
        void keep(FrontEnd& a, FrontEnd& b) const
        {
            a.envelope = envelope[0];
            b.envelope = envelope[1];
        }
    };
    // The stateless half: both knees and the output gains, many samples at a
    // time; out may equal v or shift.
    void shape(const float* v, const float* shift, float* out, int n) const;

    float envelope = 0.0f;
    float fixedBias = 0.0f;
    float dynamicBiasGain = -0.8f;
    // Owners set the attack before use; until then the envelope stays at 0.
    float dynamicBiasAttack = 0.0f;
    float preGainConst = 1.0f, preGain = 1.0f, postGainConst = 1.0f, postGain = 1.0f;
    float upperLimit = 0.57f, lowerLimit = -0.57f; // where the bends lead
    float upperKnee = 0.4f, lowerKnee = -0.4f;
    float upperNumerator = 0.16999999f, upperDenominator = 0.16999999f, upperSlope = 1.0f;
    float lowerNumerator = 0.16999999f, lowerDenominator = 0.16999999f, lowerSlope = 1.0f;
    float biasLimit = 1.3272111f;

};
