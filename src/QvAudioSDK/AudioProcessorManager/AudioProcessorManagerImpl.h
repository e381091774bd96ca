#pragma once

// The engine of the top chain. Chain order, fixed for its life: input gain
// ("AutoGain", taper set to a straight -12 to +12 dB line), guitar
// modelling, noise gate, the live signal path, doubler, output gain
// ("AutoGain", +12 dB at full knob). Input, guitar modelling and output
// start on; gate and doubler wait for their models. The tuner runs before
// the chain; it starts off, and muted for when it is switched on.
//
// The chain group's mutex is held for each pass and each settings change;
// the tuner, mute and status flags are atomics read by the audio thread.
#include "QvAudioSDK/AudioProcessorManager/IAudioProcessorManager.h"
#include "QvAudioSDK/AudioProcessorManager/TunerModel.h"
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"

#include <atomic>
#include <memory>

namespace qv::tarn {

class AudioProcessorManagerImpl : public IAudioProcessorManager {
public:
    // The live signal path must have built its topology
    // (initProcessorAndTopology). sampleRate is kept truncated to whole Hz
    // (BlockModel::initSampleRate_ gets it as it is). An effect key the
    // library does not know throws, after what was built is destroyed;
    // guitar modelling, until the library has it, is a pass-through block
    // under its key.
    AudioProcessorManagerImpl(float sampleRate, std::unique_ptr<LiveSigPathImpl> liveSigPath);
    ~AudioProcessorManagerImpl() override;

    bool IsActive() override { return m_active.load(std::memory_order_relaxed); }
    void Activate() override { m_active.store(true, std::memory_order_relaxed); }
    void Deactivate() override { m_active.store(false, std::memory_order_relaxed); }

    IBlock* guitarModeling() override { return m_guitarModeling.get(); }
    LiveSigPathImpl* liveSigPath() override { return m_liveSigPath.get(); }
    IBlock* input() override { return m_input.get(); }
    IBlock* output() override { return m_output.get(); }
    IBlock* noiseGate() override { return m_noiseGate.get(); }
    IBlock* doubler() override { return m_doubler.get(); }

    void setGlobalSystemParam(const audioprocessor::SystemParam& settings) override;
    bool setBpm(double bpm) override;
    double getBpm() override { return m_bpm.load(std::memory_order_relaxed); }
    bool Process(audioprocessor::ProcessParam* block) override;

    void muteOutput(bool mute) override { m_muteOutput.store(mute, std::memory_order_relaxed); }
    bool getMuteState() override { return m_muteOutput.load(std::memory_order_relaxed); }

    bool isTunerOn() const override { return m_tuner.IsActive(); }
    void setTunerOn(bool on) override;
    bool isTunerMuted() const override { return m_tuner.muted(); }
    void setTunerMuted(bool muted) override { m_tuner.setMuted(muted); }
    float getTunerA4Freq() const override { return m_tuner.a4Hz(); }
    bool setTunerA4Freq(float hz) override { return m_tuner.setA4Hz(hz); }
    int getTunerPitchNote() const override { return m_tuner.tuner().note(); }
    float getTunerPitchOffsetInCent() const override { return m_tuner.tuner().cent(); }

    int getChannelNum() override { return m_settings.inChannels; }
    int getEnableMonoStereoStatus() override { return m_monoStereoStatus.load(std::memory_order_relaxed); }
    void setEnableMonoStereoStatus(int status) override { m_monoStereoStatus.store(status, std::memory_order_relaxed); }

    // The engine's own copy of the audio settings.
    const audioprocessor::SystemParam& systemParam() const { return m_settings; }
    audioprocessor::SerialAudioProcessorGroup& chain() { return m_chain; }
    TunerModel& tunerModel() { return m_tuner; }

private:
    // Destroyed last to first: the tuner model, the chain, then the live
    // signal path and the blocks.
    std::unique_ptr<IBlock> m_input;
    std::unique_ptr<IBlock> m_output;
    std::unique_ptr<IBlock> m_guitarModeling;
    std::unique_ptr<IBlock> m_noiseGate;
    std::unique_ptr<IBlock> m_doubler;
    std::unique_ptr<LiveSigPathImpl> m_liveSigPath;
    audioprocessor::SerialAudioProcessorGroup m_chain; // refers to the members above
    TunerModel m_tuner;
    std::atomic<bool> m_active{true};
    std::atomic<bool> m_muteOutput{false};
    std::atomic<int> m_monoStereoStatus{0};
    std::atomic<double> m_bpm{120.0}; // m_settings.bpm, readable from any thread
    audioprocessor::SystemParam m_settings;
};

// The main engine, around the product's live signal path.
class TarnAudioProcessorManagerImpl : public AudioProcessorManagerImpl {
public:
    using AudioProcessorManagerImpl::AudioProcessorManagerImpl;
};

// The loudness-measuring twin, around the loudness path.
class NormalizationProcessorManagerImpl : public AudioProcessorManagerImpl {
public:
    using AudioProcessorManagerImpl::AudioProcessorManagerImpl;
};

} // namespace qv::tarn
