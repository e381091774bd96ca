#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"
#include "Common/oscillators/LFO.h"
#include "Common/ControlSteps.h"
#include "Delay/GlidingLoop.h"

#include <array>
#include <atomic>

// A compact analog delay ("PantherCubV2"): a darkened, gated and softly
// saturating feedback loop whose delay wanders slightly at random, a 500 Hz
// tilt on the repeats, note subdivisions, tempo sync, and an optional
// chorus-like modulation of the repeats at two speeds. Mono: one instance
// per channel; offers a lamp that blinks at the repeat rate.
class FxJHSPantherCubV2 : public FxFrame {
public:
    enum Param {
        kVolume,      // below 0.5: 2 v (silent below 0.001); then 0 to +12 dB
        kMix,         // +9 dB dry at 0, both at 0 dB at 0.5, +9 dB wet at 1
        kTime,        // sync off: 1000 ms at 0 to 90 ms at 1; on: a beat; times the subdivision
        kSubdivision, // quarter, dotted eighth, eighth, triplet (quarters of the range)
        kRepeats,     // feedback 0 to 1.09, piecewise linear
        kEq,          // 500 Hz low shelf, +7.5 dB at 0 to -7.5 dB at 1, glided
        kTempoSync,   // on above 0.5
        kModulation,  // on from 0.5
        kModSpeed,    // fast from 0.5
        kNumParams
    };
    enum RealtimeItem { kLamp }; // one float, 0 .. 1

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;
    static constexpr float kWetTrim = 0.8912509f; // -1 dB

    FxJHSPantherCubV2();

    using FxFrame::getParameterText;
    // The stored time, subdivision and switches read what is in use.
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(const ProcessParam& param) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    float targetDelay() const { return m_loop.delay.target(); }
    double currentDelay() const { return m_loop.delay.current(); }
    float dryTarget() const { return m_dryTarget; }
    float wetTarget() const { return m_wetTarget; }
    float volumeTarget() const { return m_volumeTarget; }
    float feedback() const { return m_feedback; }
    int lineLength() const { return m_loop.line.length(); }
    // The loop's saturator (after the gate) for one sample.
    static float saturate(float h);
    // The EQ shelf's gain in dB for a smoothed EQ value.
    static float eqShelfDb(float v);
    static float wetLevelDb(float mix);
    static float repeatsFeedback(float v);

private:
    void applyParameter(int index, float value) override;
    float timeSamples();
    void applyTime();
    void applySpeed(bool fast);
    void body(const float* in, float* out, int n, bool stepStarts);
    void modulate(float* wet, int n);

    AutoBuffer m_input, m_loopInput, m_wet, m_lfoBlock;
    bool m_modulationOn = false;
    bool m_fast = false;
    int m_subdivision = 0;
    GlidingLoop m_loop{5e-5, 0.0};
    float m_volume = 0.0f, m_volumeTarget = 0.0f;
    float m_eq = 0.0f, m_eqTarget = 0.0f;
    float m_dry = 0.0f, m_dryTarget = 0.0f;
    float m_wetGain = 0.0f, m_wetTarget = 0.0f;
    float m_feedback = 0.0f;
    FiltBiquad m_inputLowPass, m_presence, m_outputLowPass, m_outputShelf;
    std::array<FiltBiquad, 4> m_loopFilters;
    FiltOnePole m_loopHighPass, m_wetHighPass;
    FiltBiquad m_eqShelf;
    RandomWander m_wander;
    float m_sync = 0.0f;
    float m_gate = 0.0f;
    float m_attack = 0.0f, m_release = 0.0f;
    LFO m_lfo;
    float m_baseDelay = 0.0f;  // samples
    float m_modDepth = 0.0f;   // samples
    float m_depthScale = 0.4f;
    DelayLine m_modLine;
    float m_slow = 0.0f;
    int m_slowCounter = 0;
    int m_lampCounter = 0;
    std::atomic<float> m_lamp{0.0f};
    ControlSteps m_steps;
};
