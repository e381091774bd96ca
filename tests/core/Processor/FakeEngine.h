/*
 * Implements the engine interface with fixed answers and keeps state only for the tempo and the
 * mute flag. Tests pass it where an engine is expected and then read the recorded tempos, with no
 * audio processing involved.
 */
#pragma once

// An engine that only records what the tempo and state code asks of it.
#include "QvAudioSDK/AudioProcessorManager/IAudioProcessorManager.h"

#include <vector>

class FakeEngine : public qv::tarn::IAudioProcessorManager {
public:
    bool IsActive() override { return true; }
    void Activate() override {}
    void Deactivate() override {}
    // The blocks and the signal path are null, so only code that does not dereference them can run
    // against this engine.
    qv::tarn::IBlock* guitarModeling() override { return nullptr; }
    qv::LiveSigPathImpl* liveSigPath() override { return nullptr; }
    qv::tarn::IBlock* input() override { return nullptr; }
    qv::tarn::IBlock* output() override { return nullptr; }
    qv::tarn::IBlock* noiseGate() override { return nullptr; }
    qv::tarn::IBlock* doubler() override { return nullptr; }
    void setGlobalSystemParam(const qv::audioprocessor::SystemParam&) override {}
    // Takes any value as it comes and reports success, so clamping seen in a test was done by the
    // caller.
    bool setBpm(double bpm) override
    {
        applied.push_back(bpm);
        return true;
    }
    // Reads 120 until a tempo has been set, then the latest one.
    double getBpm() override { return applied.empty() ? 120.0 : applied.back(); }
    bool Process(qv::audioprocessor::ProcessParam*) override { return true; }
    void muteOutput(bool m) override { muted = m; }
    bool getMuteState() override { return muted; }
    bool isTunerOn() const override { return false; }
    void setTunerOn(bool) override {}
    bool isTunerMuted() const override { return false; }
    void setTunerMuted(bool) override {}
    float getTunerA4Freq() const override { return 440.0f; }
    bool setTunerA4Freq(float) override { return true; }
    int getTunerPitchNote() const override { return 0; }
    float getTunerPitchOffsetInCent() const override { return 0.0f; }
    int getChannelNum() override { return 2; }
    int getEnableMonoStereoStatus() override { return 0; }
    void setEnableMonoStereoStatus(int) override {}

    // Keeps order and repeats, so a test can tell a skipped call from a repeated one.
    std::vector<double> applied;
    bool muted = false;
};
