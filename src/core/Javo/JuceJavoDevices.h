#pragma once

// The controller's devices on this computer: audio device names from JUCE's
// device types (ALSA here), MIDI ports from JUCE's ALSA sequencer ports named
// by the sequencer-client rule of AlsaPortNames.h.
//
// JUCE's ALSA MIDI client is one object per process that is not safe to
// list, open, start, stop or close from two threads at once: every such call
// of every instance takes one process-wide lock. Sending does not, since an
// input port's delivery thread sends acknowledgements while a port being
// closed elsewhere waits for that delivery to end.
#include "QvAudioSDK/JavoIntegration/IJavoDevices.h"

class JuceJavoDevices final : public IJavoDevices {
public:
    AudioDeviceNames audioDeviceNames() override;
    std::vector<MidiPortInfo> midiInputs() override;
    std::vector<MidiPortInfo> midiOutputs() override;
    std::unique_ptr<IMidiInputPort> openInput(const std::string& identifier, IMidiBytesReceiver& receiver) override;
    std::unique_ptr<IMidiOutputPort> openOutput(const std::string& identifier) override;
};
