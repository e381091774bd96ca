#pragma once

#include "Common/LibCommon.h"

// Second-order section designed from the audio-EQ cookbook (or from raw
// coefficients), with a scalar path (transposed direct form II) and a vector
// path (direct form I with a carried two-sample history). Every design takes
// the rate it designs for: its effect's own (FxCommon::rate()), never the
// library-wide value another instance may have written since.
class FiltBiquad : public LibCommon {
public:
    FiltBiquad() = default;

    void clear();
    void clearBuffer();
    // Both histories, the per-sample state and the vector path's, to silence;
    // the coefficients stay.
    void clearHistory();
    // clearHistory() when a history value is not finite; a finite history stays.
    void clearHistoryIfNonFinite();

    void setLP(float gainDb, float freq, float q, float rate);
    void setHP(float gainDb, float freq, float q, float rate);
    void setBP(float gainDb, float freq, float q, float rate);
    void setPK(float gainDb, float freq, float q, float rate);
    // A peak whose gain and frequency stay while its q moves (per sample):
    // the costly half of setPK once, then setPK(shape, q) gives setPK's
    // coefficients bit for bit.
    struct PeakShape {
        float A, sinw, cosw, freq;
    };
    static PeakShape peakShape(float gainDb, float freq, float rate);
    void setPK(const PeakShape& shape, float q);
    // Shelves; q is four times the cookbook slope S (q = 4 gives S = 1).
    void setLS(float gainDb, float freq, float q, float rate);
    void setHS(float gainDb, float freq, float q, float rate);
    // First-order shelf from linear gains at 0 Hz and at Nyquist.
    void setSH(float lowGain, float highGain, float freq, float rate);
    void setCoeffs(float b0, float b1, float b2, float a1, float a2);
    void setFixPK(float freq, float q, float rate);
    void setFixPKGain(float gainDb);
    void setBiQuadCoefForVDSP();

    float tick(float x)
    {
        const float y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }
    void process(const float* in, float* out, unsigned n);
    void vDSP_process(const float* in, float* out, unsigned n);

    // The filter held in locals, for a loop that runs several filters in
    // series sample by sample so that their recursions overlap: sampler()
    // copies the coefficients and state of the path vDSP_process takes,
    // step() filters one sample with that path's arithmetic, and
    // keepState() stores the state back. n steps give vDSP_process's n
    // outputs bit for bit.
    struct Sampler {
        bool scalarPath = false;
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        // The two paths share the state, so that a loop running several
        // samplers keeps fewer values live: the scalar path's s1 and s2 are
        // z1 and z2; the vector path's x[n-1], x[n-2], y[n-1], y[n-2] are
        // z1 to z4.
        float z1 = 0.0f, z2 = 0.0f, z3 = 0.0f, z4 = 0.0f;

        float step(float x) { return scalarPath ? stepScalar(x) : stepVector(x); }
        // One path's step, for a loop that knows which path its samplers take.
        // Both are written out rather than through Common/filters/BiquadStep.h:
        // through the shared step GCC allocates registers differently in the
        // loops these inline into (up to 3 % more instructions in one chorus).
        float stepScalar(float x)
        {
            const float y = b0 * x + z1;
            z1 = b1 * x + z2 - a1 * y;
            z2 = b2 * x - a2 * y;
            return y;
        }
        float stepVector(float x)
        {
            const float y = b0 * x + b1 * z1 + b2 * z2 - a1 * z3 - a2 * z4;
            z2 = z1;
            z1 = x;
            z4 = z3;
            z3 = y;
            return y;
        }
    };
    // Inline, so that a sampler's address never leaves its loop's function
    // and its state can stay in registers there.
    Sampler sampler() const
    {
        if (vectorThreshold > frequency)
            return tickSampler();
        Sampler s;
        s.b0 = vectorCoeffs[0];
        s.b1 = vectorCoeffs[1];
        s.b2 = vectorCoeffs[2];
        s.a1 = vectorCoeffs[3];
        s.a2 = vectorCoeffs[4];
        s.z2 = vectorHistory[0];
        s.z1 = vectorHistory[1];
        s.z4 = vectorHistory[2];
        s.z3 = vectorHistory[3];
        return s;
    }
    // tick's path (the scalar one) in a sampler, whatever the design frequency.
    Sampler tickSampler() const
    {
        Sampler s;
        s.scalarPath = true;
        s.b0 = b0;
        s.b1 = b1;
        s.b2 = b2;
        s.a1 = a1;
        s.a2 = a2;
        s.z1 = s1;
        s.z2 = s2;
        return s;
    }
    void keepState(const Sampler& s)
    {
        if (s.scalarPath) {
            s1 = s.z1;
            s2 = s.z2;
        } else {
            vectorHistory[0] = s.z2;
            vectorHistory[1] = s.z1;
            vectorHistory[2] = s.z4;
            vectorHistory[3] = s.z3;
        }
    }

    float a0 = 1.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    float fixPkOmega = 0.0f, fixPkAlpha = 0.0f, fixPkCos = 0.0f;
    float fixPkGain = 0.0f;
    float frequency = 60.0f;
    float vectorThreshold = 40.0f;
    float vectorCoeffs[5] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float vectorHistory[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // x[n-2], x[n-1], y[n-2], y[n-1]

private:
    // Stores the normalised coefficients in both sets.
    void store(float nb0, float nb1, float nb2, float na0, float na1, float na2);
    void designPeak(float A, float alpha, float cosw);
};

// A design frequency kept below Nyquist: at low host rates some designs ask
// for frequencies the rate cannot carry, and a section at or above Nyquist
// is unstable. Frequencies below 0.49 of the rate pass unchanged.
float clampBelowNyquist(float freq, float rate);

// Moves the feedback coefficients of a second-order section (y += -a1 y[n-1]
// - a2 y[n-2]) the fewest float steps that put both poles strictly inside the
// unit circle; coefficients already stable stay unchanged.
void keepPolesInside(float& a1, float& a2);
