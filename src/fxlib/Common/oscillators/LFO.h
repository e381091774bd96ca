#pragma once

#include <string>

// A low-frequency oscillator of nine wave shapes whose rate and depth glide
// toward their targets as values are produced, with a rotary-speaker mode
// (speed and phase follow with a settable time constant) and a two-output
// mode whose second output runs a fraction of a period behind. The sample
// counter and the pulse edges carry over between blocks.
class LFO {
public:
    enum Type { triangle, sine, pulse, roundedPulse, sawUp, sawDown, cosine, slowPulse, slowPulse2 };

    LFO();

    void setSampleRate(float fs);
    void onSampleRateChanged();
    // Time constant of the rotary mode in milliseconds.
    void setRotaryAcceleration(float ms);
    // Counter to the period start; rate and depth glide up again from 0.
    void reset();
    // 0 to 8; anything else is the triangle.
    void setType(int t) { type = t >= triangle && t <= slowPulse2 ? t : triangle; }
    int getType() const { return type; }
    std::wstring getTypeName() const;
    void setRate(float hz) { targetRate = hz; }
    float getRate() const { return targetRate; }
    void setDepth(float d) { targetDepth = d; }
    float getDepth() const { return targetDepth; }
    // x in 0..1 gives a duty of 0.2 to 0.8.
    void setDuty(float x) { duty = 0.2f + 0.6f * x; }
    float getDuty() const { return duty; }
    void setPhase(float rad) { targetPhase = rad; }
    float getPhase() const { return targetPhase; }
    void setPeriodShift(float p) { targetShift = p; }
    float getPeriodShift() const { return targetShift; }
    // Stored for the owner; no output reads them.
    void setFlutter(int mode, float a, float b);

    // One value at the present counter (the owner advances it with updateCnt).
    float getValue();
    void updateCnt();
    void getVector(float* out, int n);
    void getVectorRotary(float* out, int n);
    void getVectorsPeriodShift(float* out1, float* out2, int n);

    int type = sine;
    int counter = 0;
    int secondCounter = 0;
    int flutterMode = 0;
    float flutterAmounts[2] = {1.0f, 0.0f};
    float currentRate = 0.0f, currentDepth = 0.0f;
    float targetRate = 0.0f, targetDepth = 0.0f;
    float sampleRate = 44100.0f; // owners set theirs before the first value
    float duty = 0.5f;
    float edges[2] = {0.0f, 0.0f}; // present level of the pulse shapes, per output
    float fastStep = 0.0f;         // a full swing in 1 ms
    float slowStep = 0.0f;         // a full swing in 70 ms
    float currentPhase = 0.0f, targetPhase = 0.0f;
    float currentShift = 0.0f, targetShift = 0.0f;
    float rotaryCoefficient = 0.0f;
    float rotaryAcceleration = 22.0f;

private:
    int periodSamples() const;
    // getVector's loop for a triangle or saw whose rate and depth are at
    // rest; false (nothing done) otherwise.
    bool getRestingRamp(float* out, int n);
    // getVector's loops for a sine or cosine whose depth is at rest; false
    // (nothing done) otherwise.
    bool getRestingDepthSine(float* out, int n);
    // With the rate at rest, the count at which the counter starts over;
    // 0 where there is none to find (a rate of 0 or below, or a period
    // beyond a billion samples).
    int restingWrap() const;
    float wave(int count, float& edge, bool withPhase) const;
    void advance();
};
