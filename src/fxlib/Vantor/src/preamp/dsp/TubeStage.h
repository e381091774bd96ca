#pragma once

#include <array>

namespace qv::vantor::dsp {

enum TubeType : int {
    TRIODE_SOFT = 0,         // soft rational clipper
    TRIODE_ASYM = 1,         // asymmetric piecewise cubic
    TRIODE_CASCADE = 2,      // two-sided triode curve with a cubic soft limit
    TRIODE_CASCADE_ASYM = 3, // the same front end, a blended second curve
    COLD_CLIP_ULTRA = 4,     // hard rational clipper
    FUZZ_CORE = 5,           // fuzz shaper with four modes, knee and ceiling
    DIODE_SHARP_CLIP = 6,    // diode-like clipper limited to +-0.93
};

enum FuzzMode : int { Vintage = 0, Modern = 1, HardEdge = 2, VintageDriveIn = 3 };

// One gain stage of the Vantor preamp: pre-gain with a gliding bias, one of
// seven static waveshapers (any other type shapes as TRIODE_SOFT), and a
// post-gain scaled by a sag factor that glides once per call.
class TubeStage {
public:
    void setType(TubeType type) { type_ = type; }
    void setSampleRate(double sampleRate) { sampleRate_ = sampleRate; }
    void setPreGain(float gain) { preGain_ = gain; }
    void setPostGain(float gain) { postGain_ = gain; }
    // Sets the bias at once, without a glide.
    void setBias(float bias);
    // Limited to -1 .. 1; the bias glides there with a time constant of 1000 samples.
    void setBiasTarget(float target);
    // Limited to 0.2 .. 1.
    void setSagTarget(float target);
    void setFuzzMode(int mode);        // limited to 0 .. 3
    void setFuzzKnee(float knee);      // limited to 0.05 .. 0.3
    void setFuzzCeiling(float ceiling); // limited to 0.1 .. 2
    // Glides back to rest; targets, gains and fuzz settings stay.
    void resetState();

    // The whole stage; in and out may be the same buffer.
    void process(const float* in, float* out, int n);
    // process() in two halves, for an owner that moves the sag on a step of
    // its own rather than once per call: the glide alone, and the stage at
    // the sag as it stands.
    void glideSag();
    void processAtCurrentSag(const float* in, float* out, int n);

    // One shaper alone, without gain, bias or sag.
    void processTriodeSoft(const float* in, float* out, int n);
    void processTriodeAsym(const float* in, float* out, int n);
    void processTriodeCascade(const float* in, float* out, int n);
    void processTriodeCascadeAsym(const float* in, float* out, int n);
    void processColdClipUltra(const float* in, float* out, int n);
    void processFuzzCore(const float* in, float* out, int n);
    void processDiodeSharpClip(const float* in, float* out, int n);

    TubeType type() const { return type_; }
    float sag() const { return sag_; }
    float sagTarget() const { return sagTarget_; }
    float biasTarget() const { return biasTarget_; }
    float currentBias() const { return currentBias_; }
    double sampleRate() const { return sampleRate_; }
    int fuzzMode() const { return fuzzMode_; }
    float fuzzKnee() const { return fuzzKnee_; }
    float fuzzCeiling() const { return fuzzCeiling_; }
    float preGain() const { return preGain_; }
    float postGain() const { return postGain_; }

private:
    // Pre-gain plus the bias as it glides towards its target, sample by sample.
    void applyGainAndBias(const float* in, float* out, int n);
    // Anchors the glide at the given bias (towards the current target).
    void glideFrom(float bias);

    // The glide is re-anchored every kGlideSpan samples.
    static constexpr int kGlideSpan = 1024;
    static const std::array<float, kGlideSpan> kGlideDecay;

    TubeType type_ = TRIODE_SOFT;
    double sampleRate_ = 44100.0;
    float preGain_ = 1.0f;
    float postGain_ = 1.0f;
    float bias_ = 0.0f;
    float sagTarget_ = 1.0f;
    float sag_ = 1.0f;
    float biasTarget_ = 0.0f;
    float currentBias_ = 0.0f;
    float glideDistance_ = 0.0f; // current bias minus target at the anchor
    int glidePosition_ = 0;      // samples since the anchor
    int fuzzMode_ = Modern;
    float fuzzKnee_ = 0.15f;
    float fuzzCeiling_ = 0.88f;
    float fuzzMemory_ = 0.0f; // the previous cubic of the HardEdge mode
};

} // namespace qv::vantor::dsp
