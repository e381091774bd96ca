#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/dynamics/PeakDetector.h"
#include "Common/oscillators/Random31.h"
#include "Delay/DelayLine.h"
#include "Delay/GlitchProcessors.h"
#include "Delay/SyncedDelayFrame.h"

#include <array>
#include <atomic>

// A modulated, saturated delay with a crystal line that replays the echoes
// backwards at four times speed (two octaves up), and a glitch stage in
// front that stutters, re-delays and sweeps the input in one of seven named
// modes ("SpacePiercer"). The input is padded by about 8.9 dB and the output
// made up by as much. Mono: one instance per channel; offers the level of
// its wet signal to the page.
class fxTimelineIce : public SyncedDelayFrame {
public:
    using GlitchDelay = glitch::Delay;
    using GlitchBuffer = glitch::Buffer;
    using GlitchFilter = glitch::Filter;

    enum Param {
        kTime,        // time mode above 0.5: 60 to 2500 ms, piecewise; else note row int(13 v)
        kFeedback,    // piecewise through 0, 0.0625, 0.41, 0.84, 1
        kMix,         // below 0.5: dry 1, wet 2 v; else dry 2 - 2 v, wet 1
        kGlitchMode,  // 0 to 7 (index / 1000)
        kModRate,     // T(v) 10 Hz
        kModDepth,    // up to 2 ms
        kCrystal,     // crystal amount v / 2
        kTone,        // flat at 0, treble cut to 0.5, then treble traded for bass cut
        kTimeMode,    // milliseconds above 0.5, else tempo notes
        kGlitchMix,   // glitch mix, 0 in mode 0
        kNumParams
    };
    enum RealtimeItem { kWetLevel }; // one float

    static constexpr float max_dly_time_sec = DelayLine::kSeconds;
    static constexpr float kInputPad = 0.358921945f;
    static constexpr float kOutputMakeup = 2.78612113f;

    fxTimelineIce();

    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void process(float** in, float** out, int numSamples) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    // Resets the glitch processors and loads a mode's settings.
    void InitGlitchType(int mode);

    // The generator behind the glitch modulators' random steps.
    Random31& random() { return m_random; }
    float targetDelay() const { return targetDelay_; }
    int crystalLength() const { return m_crystalLength; }
    int glitchMode() const { return m_glitchMode; }
    float glitchGain() const { return m_glitchGain; }
    int delayBufferSize() const { return delayBuffer.length(); }
    GlitchBuffer& glitchBuffer() { return m_glitchBuffer; }

private:
    void applyOtherParameter(int index, float value) override;
    float freeTimeMs(float v) const override;
    float timeInUseMs() const override;
    void applyTime(int knob) override;
    void applyTone(float v);
    void runGlitch(const float* in, float* g, int n);
    void body(const float* in, float* out, int n);

    float m_dryGain = 1.0f, m_wetGain = 0.0f;
    float m_feedbackGain = 0.0f;
    float m_currentDelay = 0.0f; // samples, gliding toward the target
    float m_delayRate = 0.0f; // the rate the current delay counts samples at
    float targetDelay_ = 0.0f;
    float m_loopState = 0.0f; // the unmodulated delayed sample, after the tone filters
    FiltBiquad m_toneHighShelf, m_toneLowShelf;
    DelayLine delayBuffer;

    // Modulation of the wet read.
    float m_modRateTarget = 0.0f, m_modRate = 0.08f;
    float m_modDepthTarget = 0.0f, m_modDepth = 0.0f;
    int m_modCounter = 0;
    float m_modBase = 0.0f; // 3 ms in samples

    FiltOnePole m_inputDcBlocker, m_outputDcBlocker;
    AudioNonLinearCurve m_saturator;

    // The crystal line: recorded forwards, read backwards four samples a step.
    DelayLine m_crystal;
    float m_crystalFeedback = 0.0f;
    int m_crystalLength = 1;
    int m_crystalWrite = 0;
    float crystReadPtr = 0.0f;
    float m_inputGate = 0.0f, m_outputGate = 0.0f;
    float m_attack = 0.0f, m_release = 0.0f;
    FiltOnePole m_crystalHighPass, m_crystalLowPass;
    float m_crystalAmount = 0.0f;

    GlitchBuffer m_glitchBuffer;
    GlitchFilter m_glitchFilter;
    GlitchDelay m_glitchDelay;
    int m_glitchMode = 0;
    float m_glitchGain = 1.0f;
    float m_glitchMix = 0.0f;
    Random31 m_random;

    // Per block: the padded input (the dry path reads it), the glitch output
    // and then the saturated delay input, the wet read's modulation and its
    // depth.
    AutoBuffer m_padded, m_work, m_modulation, m_depths;

    PeakDetector m_meter;
    std::atomic<float> m_publishedLevel{0.0f};
};
