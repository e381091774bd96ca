#pragma once

namespace qv::vantor::dsp {

// The transfer curves of the power tube. Any other value runs TriodeSoft.
enum class PowerTubeType : int {
    TriodeSoft = 0,    // "Triode Soft"
    TriodeAsym = 1,    // "Triode Asym"
    TriodeCascade = 2, // "Triode Cascade"
    Pentode6L6 = 3,    // "Pentode 6L6", inverting
    PentodeEL34 = 4,   // "Pentode EL34", inverting
    PushPull6L6 = 5,   // "Push-Pull 6L6"
    PushPullEL34 = 6,  // "Push-Pull EL34"
};

enum class BiasClass : int { ClassA = 0, ClassAB = 1, ClassB = 2 };

// The memoryless output-tube waveshaper of the Vantor power amp:
// out = post-gain x curve(pre-gain x in). It keeps no state.
class PowerTube {
public:
    void setType(PowerTubeType type) { type_ = type; }
    void setPreGain(float gain) { preGain_ = gain; }
    void setPostGain(float gain) { postGain_ = gain; }
    void setSampleRate(double sampleRate) { sampleRate_ = sampleRate; }
    // Stored only; the curves do not use them.
    void setGridBias(float bias) { gridBias_ = bias; }
    void setSagAmount(float amount);
    void setBiasClass(BiasClass) {}
    void setPlateVoltage(float) {}
    void setScreenVoltage(float) {}
    void setCathodeCapacitance(float) {}

    // in and out may be the same array; n < 1 does nothing.
    void process(const float* in, float* out, int n);

    // One curve alone, without the gains.
    static void processTriodeSoft(const float* in, float* out, int n);
    static void processTriodeAsym(const float* in, float* out, int n);
    static void processTriodeCascade(const float* in, float* out, int n);
    static void process6L6(const float* in, float* out, int n);
    static void processEL34(const float* in, float* out, int n);
    static void process6L6pushpull(const float* in, float* out, int n);
    static void processEL34pushpull(const float* in, float* out, int n);

    PowerTubeType type() const { return type_; }
    float preGain() const { return preGain_; }
    float postGain() const { return postGain_; }
    float gridBias() const { return gridBias_; }
    float sagFactor() const { return sagFactor_; }
    double sampleRate() const { return sampleRate_; }

private:
    PowerTubeType type_ = PowerTubeType::TriodeSoft;
    double sampleRate_ = 44100.0;
    float preGain_ = 1.0f;
    float postGain_ = 1.0f;
    float gridBias_ = 0.0f;
    float sagFactor_ = 1.0f;
};

} // namespace qv::vantor::dsp
