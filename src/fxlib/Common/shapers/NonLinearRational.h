#pragma once

#include "platform/VectorLanes.h"

#include <cmath>

// A single-ended tube stage: the input, scaled by two pre gains and shifted by
// a fixed bias plus a level-following (dynamic) bias, passes linearly between
// two knees and bends beyond each along a rational curve toward its limit.
// Besides that knee curve it offers a smooth second-order clipper, knees that
// an overdrive detector or a control signal narrows, and the fixed staged
// clippers the classic preamp chains (algorithms 3 to 8, three stages each).
// Attack and release values are one-pole coefficients per sample. Block
// operations take n samples (none for n <= 0); out may equal in.
class NonLinearRational {
public:
    NonLinearRational() = default;

    void setPreGain(float v) { preGain = v; }
    void setPreGainConst(float v) { preGainConst = v; }
    void setPostGain(float v) { postGain = v; }
    void setPostGainConst(float v) { postGainConst = v; }
    void setFixedBias(float v) { fixedBias = v; }
    void setDynamicBiasGain(float v) { dynamicBiasGain = v; }
    void setDynamicBiasAttack(float v) { dynamicBiasAttack = v; }
    float getFixedBias() const { return fixedBias; }
    float getDynamicBiasGain() const { return dynamicBiasGain; }
    float getPhase() const { return phase > 0 ? 1.0f : -1.0f; }

    // Headrooms (limit minus knee) become numerator and denominator of the
    // bends; a negative sign inverts the output.
    void setCurveInfo(float upperLimitValue, float upperKneeValue, float lowerLimitValue, float lowerKneeValue,
                      float sign);
    // 0: limits +-0.5, knees +-0.2; 1: limits 0.5 / -0.6, knees 0.4 / -0.5.
    void setCurveType(int type);
    void setOverDriveDetectorAttack(float v) { overdriveAttack = v; }
    void setOverDriveDetectorRelease(float v) { overdriveRelease = v; }
    void setDynamicClippingAttack(float v) { dynamicClippingAttack = v; }
    void setDynamicClippingRelease(float v) { dynamicClippingRelease = v; }
    // Clears the envelope, the detector, the dynamic clipping and the fed-back output.
    void reset();

    void process(const float* in, float* out, int n);
    void process_2nd_order(const float* in, float* out, int n);
    // Knees narrowed by the detector; detectorOut gets the overdrive level.
    void process_with_dynamic_coef(const float* in, float* out, float* detectorOut, int n);
    // Updates the detector but shapes with the fixed knees.
    void process_with_overdrive_detector(const float* in, float* out, float* detectorOut, int n);
    // Upper knee and limit narrowed by an external control in [0, 1].
    void process_with_control_signal(const float* in, float* out, const float* control, int n);

    // The staged clippers. The first and second stages rewrite the curve
    // (phase -1 included) on every call.
    void process_tessar_ds_1st_stage_algo3(const float* in, float* out, int n);
    void process_tessar_ds_2nd_stage_algo3(const float* in, float* out, int n);
    void process_tessar_ds_3rd_stage_algo3(const float* in, float* out, int n);
    void process_tessar_ds_1st_stage_algo4(const float* in, float* out, int n);
    void process_tessar_ds_2nd_stage_algo4(const float* in, float* out, int n);
    void process_tessar_ds_3rd_stage_algo4(const float* in, float* out, int n);
    void process_tessar_ds_1st_stage_algo5(const float* in, float* out, int n);
    void process_tessar_ds_2nd_stage_algo5(const float* in, float* out, int n);
    void process_tessar_ds_3rd_stage_algo5(const float* in, float* out, int n);
    void process_tessar_ds_1st_stage_algo6(const float* in, float* out, int n);
    void process_tessar_ds_2nd_stage_algo6(const float* in, float* out, int n);
    void process_tessar_ds_3rd_stage_algo6(const float* in, float* out, int n);
    void process_tessar_ds_1st_stage_algo7(const float* in, float* out, int n);
    void process_tessar_ds_2nd_stage_algo7(const float* in, float* out, int n);
    void process_tessar_ds_3rd_stage_algo7(const float* in, float* out, int n);
    void process_tessar_ds_1st_stage_algo8(const float* in, float* out, int n);
    void process_tessar_ds_2nd_stage_algo8(const float* in, float* out, int n);
    void process_tessar_ds_3rd_stage_algo8(const float* in, float* out, int n);

    // The front end of the shaping operations above (all but the control
    // signal's): both pre gains, the envelope of the scaled input and both
    // biases, held in locals. The envelope makes it a recursion from sample
    // to sample; what follows it in process and in most staged clippers
    // carries no state. Such a separable operation equals the front end on
    // every sample followed by its shaping of the front end's outputs, so a
    // caller may run the front end itself, interleaved with other work whose
    // recursions then overlap with the envelope's, and shape afterwards:
    //   FrontEnd f = frontEnd(); x[i] = f(x[i]) for every i; keep(f);
    //   shapeKnee(x, n) (process) or shapeStaged(algorithm, stage, x, n)
    // gives the block operation's outputs and state bit for bit.
    struct FrontEnd {
        float preGain, preGainConst, fixedBias, dynamicBiasGain, dynamicBiasAttack, envelope;

        float operator()(float x)
        {
            const float v = x * preGain * preGainConst;
            envelope = (std::fabs(v) - envelope) * dynamicBiasAttack + envelope;
            return envelope * dynamicBiasGain + (v + fixedBias);
        }
    };
    FrontEnd frontEnd() const
    {
        return {preGain, preGainConst, fixedBias, dynamicBiasGain, dynamicBiasAttack, envelope};
    }
    void keep(const FrontEnd& f) { envelope = f.envelope; }

    // Two channels' front ends in lanes 0 and 1 of one vector (2 and 3 idle),
    // each lane with FrontEnd's float operations in their order, so that the
    // two envelopes' recursions share every instruction and each channel's
    // outputs and envelope are its own front end's, bit for bit.
    using Lanes = platform::FloatsOf<platform::Isa::Baseline>;
    struct FrontEndPair {
        Lanes preGain, preGainConst, fixedBias, dynamicBiasGain, dynamicBiasAttack, envelope;

        FrontEndPair(const FrontEnd& a, const FrontEnd& b)
            : preGain{a.preGain, b.preGain, 0.0f, 0.0f}, preGainConst{a.preGainConst, b.preGainConst, 0.0f, 0.0f},
              fixedBias{a.fixedBias, b.fixedBias, 0.0f, 0.0f},
              dynamicBiasGain{a.dynamicBiasGain, b.dynamicBiasGain, 0.0f, 0.0f},
              dynamicBiasAttack{a.dynamicBiasAttack, b.dynamicBiasAttack, 0.0f, 0.0f},
              envelope{a.envelope, b.envelope, 0.0f, 0.0f}
        {
        }
        [[gnu::always_inline]] Lanes operator()(Lanes x)
        {
            const Lanes v = x * preGain * preGainConst;
            envelope = (magnitude(v) - envelope) * dynamicBiasAttack + envelope;
            return envelope * dynamicBiasGain + (v + fixedBias);
        }
        void keep(FrontEnd& a, FrontEnd& b) const
        {
            a.envelope = envelope[0];
            b.envelope = envelope[1];
        }
    };
    // Each lane's std::fabs: the sign bit cleared.
    [[gnu::always_inline]] static Lanes magnitude(Lanes v)
    {
        using Bits = platform::IntsOf<platform::Isa::Baseline>;
        return reinterpret_cast<Lanes>(reinterpret_cast<Bits>(v) & 0x7fffffff);
    }
    void shapeKnee(float* x, int n);
    // The staged clipper of algorithm 3 to 8 for stage 0, 1 or 2 (later
    // stages use the third stage's), as process_tessar_ds_*; separable
    // except algorithm 4's first two stages and algorithm 5's feedback stages.
    static bool stagedIsSeparable(int algorithm, int stage);
    void shapeStaged(int algorithm, int stage, float* x, int n);

    float envelope = 0.0f;
    float fixedBias = 0.0f;
    float dynamicBiasGain = 0.0f;
    float dynamicBiasAttack = 0.0f;
    float preGainConst = 1.0f, preGain = 1.0f;
    float postGainConst = 1.0f, postGain = 1.0f;
    int phase = 1;
    float upperLimit = 0.5f, lowerLimit = -0.5f;
    float upperKnee = 0.2f, lowerKnee = -0.2f;
    float upperNumerator = 0.3f, upperDenominator = 0.3f, upperSlope = 1.0f;
    float lowerNumerator = 0.3f, lowerDenominator = 0.3f, lowerSlope = 1.0f;
    float overdriveLevel = 0.0f;
    // Owners set the detector and clipping coefficients before use; until
    // then the states stay where they are.
    float overdriveAttack = 0.0f, overdriveRelease = 0.0f;
    float dynamicClipping = 0.0f;
    float dynamicClippingAttack = 0.0f, dynamicClippingRelease = 0.0f;
    float previousOutput = 0.0f;
};
