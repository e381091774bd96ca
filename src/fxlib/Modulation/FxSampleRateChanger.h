#pragma once

#include "Common/ControlSteps.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Modulation/ReducedRateStream.h"

// Gives a signal the sound of a lower sample rate: band-limit, resample down
// to a rate chosen in twelve steps from 44100 Hz to 2000 Hz, resample back up
// and band-limit again, as one stream whatever the host's blocks (a fixed
// latency of one reduced-rate sample and one host sample at the lowest
// step). The reduced rate glides 1 % of the way to its target once per
// kGlideStep host samples. Mono, not registered: owned by the lo-fi amp and
// the tape degradation effect.
class FxSampleRateChanger : public FxFrame {
public:
    enum Param {
        kRate, // step table from 44100 Hz (below 0.05) down to 2000 Hz (0.9 and above)
        kNumParams
    };

    // Host samples per glide step (as the reducer sounds in 128-sample blocks).
    static constexpr int kGlideStep = ControlSteps::kLength;
    static constexpr float kHighestRate = 44100.0f;
    static constexpr float kLowestRate = 2000.0f;

    FxSampleRateChanger();

    using FxFrame::getParameterText;
    // The stored rate reads "FS" and the rate it steps to; a value's text is
    // the plain knob's.
    std::wstring getParameterText(int index) override;
    void reset() override;
    // For an owner whose reset keeps state: the filter and resampler
    // memories that are not finite go to rest, the rest stays.
    void clearNonFiniteState();
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;

    float targetRate() const { return m_targetRate; }
    float runningRate() const { return m_runningRate; }
    // Host samples from the input to the output.
    int latency() const { return m_stream.latency(); }

private:
    void applyParameter(int index, float value) override;
    void designFilters(float targetRate);
    void glideStep();
    // At most what is left of the glide step.
    void runPiece(float* x, float* y, int n);

    ReducedRateStream m_stream;
    ControlSteps m_glideSteps;
    float m_targetRate = 44100.0f;
    float m_runningRate = 44100.0f;
    FiltBiquad m_pre1, m_pre2;
    FiltBiquad m_post1, m_post2;
};

// The reducer's band limit for a rate r: 0.45 r + 1000 Hz.
float sampleRateChangerCutoff(float rate);
