#pragma once

// A mono feed-forward compressor with a soft knee and make-up gain, set by
// knob values (the laws below hold for 0..1 and extend beyond it): the DSP
// of the post compressor, and the lo-fi amp's input and output compressors.
class SoftKneeCompressor {
public:
    // The rate the attack and release are designed for: both are designed
    // again and the envelope goes to rest.
    void prepare(float rate);

    void setThreshold(float x); // -30 x dB; the knee bounds follow
    void setRatio(float x);     // 7 x + 1
    void setKnee(float x);      // width -threshold x dB, centred on the threshold
    void setAttack(float x);    // 40 x ms
    void setRelease(float x);   // 800 x ms
    void setMakeUp(float x);    // 12 x dB

    // in and out may be the same buffer.
    void process(const float* in, float* out, int n);
    void reset() { envelope_ = 0.0f; }
    // For an owner whose reset keeps state: the envelope to rest only when it
    // is not finite.
    void clearNonFiniteState();

    float ratio() const { return ratio_; }
    float knee() const { return knee_; }

private:
    void deriveKnee();
    void designTimes();

    float rate_ = 44100.0f;
    float envelope_ = 0.0f;
    float attackMs_ = 20.0f, releaseMs_ = 400.0f;
    float attackCoeff_ = 0.0f, releaseCoeff_ = 0.0f;
    float ratio_ = 1.7f;
    float thresholdDb_ = -6.0f;
    float knee_ = 1.0f;
    float kneeWidthDb_ = 6.0f, kneeUpperDb_ = -3.0f, kneeLowerDb_ = -9.0f;
    float makeUpGain_ = 1.2589254f;
};
