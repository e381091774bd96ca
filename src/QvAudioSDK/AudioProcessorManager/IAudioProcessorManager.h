#pragma once

// The engine the plug-in processor drives for every audio block: the fixed
// top chain (input gain, guitar modelling, noise gate, live signal path,
// doubler, output gain) with the tuner in front of it, its audio settings
// and tempo, the output-mute flag and the mono/stereo status.
#include "QvAudioSDK/AudioProcessorManager/Block.h"
#include "QvAudioSDK/fundamental/AudioProcessor.h"

namespace qv {
class LiveSigPathImpl;
}

namespace qv::tarn {

class IAudioProcessorManager {
public:
    virtual ~IAudioProcessorManager() = default;

    // An inactive engine's Process touches nothing.
    virtual bool IsActive() = 0;
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;

    // The owned chain members; the engine keeps ownership.
    virtual IBlock* guitarModeling() = 0;
    virtual LiveSigPathImpl* liveSigPath() = 0;
    virtual IBlock* input() = 0;
    virtual IBlock* output() = 0;
    virtual IBlock* noiseGate() = 0;
    virtual IBlock* doubler() = 0;

    // The host's settings (rate, channels, tempo, longest block); nothing
    // happens when they equal the current ones.
    virtual void setGlobalSystemParam(const audioprocessor::SystemParam& settings) = 0;
    // Applies max(40, bpm) to every chain member, whether or not it changed.
    virtual bool setBpm(double bpm) = 0;
    virtual double getBpm() = 0;
    // One block on the audio thread.
    virtual bool Process(audioprocessor::ProcessParam* block) = 0;

    // Stored for the processor, which silences its outputs after Process.
    virtual void muteOutput(bool mute) = 0;
    virtual bool getMuteState() = 0;

    // The tuner hears input channel 0 before the chain; on and muted it
    // silences the outputs and the chain does not run. Safe to call from
    // any thread while audio runs.
    virtual bool isTunerOn() const = 0;
    virtual void setTunerOn(bool on) = 0;
    virtual bool isTunerMuted() const = 0;
    virtual void setTunerMuted(bool muted) = 0;
    virtual float getTunerA4Freq() const = 0;
    // A4 in Hz; a value outside 420 to 460 is refused (false).
    virtual bool setTunerA4Freq(float hz) = 0;
    virtual int getTunerPitchNote() const = 0;
    virtual float getTunerPitchOffsetInCent() const = 0;

    // The input channel count of the engine's settings.
    virtual int getChannelNum() = 0;
    // Stored and returned only.
    virtual int getEnableMonoStereoStatus() = 0;
    virtual void setEnableMonoStereoStatus(int status) = 0;
};

} // namespace qv::tarn
