#pragma once

// How the controller's MIDI ports are named. JUCE names an ALSA sequencer
// port by its port name, which for a USB device reads like
// "Quorvane Javo MIDI 1"; the device's own name is the sequencer client's.
// A port whose client offers exactly one port in that direction is named
// after its client; any other keeps JUCE's name.
#include "QvAudioSDK/JavoIntegration/IJavoDevices.h"

#include <string>
#include <vector>

namespace javo {

// One port of the ALSA sequencer, as alsa-lib lists it.
struct AlsaSequencerPort {
    int client;
    int port;
    std::string clientName;
    bool readable; // others may subscribe to read from it: one of our MIDI inputs
    bool writable; // others may subscribe to write to it: one of our MIDI outputs
};

// Every port of every client; empty without a sequencer.
std::vector<AlsaSequencerPort> listAlsaSequencerPorts();

// JUCE's devices ("client-port" identifiers) renamed by the rule above.
std::vector<MidiPortInfo> nameBySequencerClient(std::vector<MidiPortInfo> devices,
                                                const std::vector<AlsaSequencerPort>& listing, bool inputs);

} // namespace javo
