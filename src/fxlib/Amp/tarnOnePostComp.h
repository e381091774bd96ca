#pragma once

#include "Common/FxFrame.h"

// Mono feed-forward compressor with a soft knee and make-up gain; the lo-fi
// amp's input and output compressor (not registered).
class tarnOnePostComp : public FxFrame {
public:
    enum Param {
        kThreshold, // 0 dB .. -30 dB
        kRatio,     // 1 .. 8
        kKnee,      // knee width as a share of the threshold's depth
        kAttack,    // 0 .. 40 ms
        kRelease,   // 0 .. 800 ms
        kMakeUp,    // 0 .. +12 dB
        kNumParams
    };

    tarnOnePostComp();

    using FxFrame::getParameterText;
    std::wstring getParameterText(int index) override;
    void reset() override;
    // For an owner whose reset keeps state: the envelope to rest only when it
    // is not finite.
    void clearNonFiniteState();
    void onSampleRateChanged() override;
    void process(float** in, float** out, int numSamples) override;

private:
    void applyParameter(int index, float value) override;

    float m_envelope = 0.0f;
    float m_attackMs = 20.0f;
    float m_releaseMs = 400.0f;
    float m_attackCoeff = 0.0f;
    float m_releaseCoeff = 0.0f;
    float m_ratio = 1.7f;
    float m_thresholdDb = -6.0f;
    float m_knee = 1.0f;
    float m_kneeWidthDb = 6.0f;
    float m_kneeUpperDb = -3.0f;
    float m_kneeLowerDb = -9.0f;
    float m_makeUpGain = 1.2589254f;
};
