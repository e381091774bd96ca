#pragma once

// What the controller layer needs of the computer's devices: the audio
// device names, the MIDI port lists, and opening a MIDI port by its
// identifier. The product implements it over JUCE and ALSA
// (core/Javo/JuceJavoDevices); tests use fakes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Receives every complete message an input port delivers, on the port's
// own thread.
class IMidiBytesReceiver {
public:
    virtual ~IMidiBytesReceiver() = default;
    virtual void handleBytes(const std::uint8_t* data, std::size_t size) = 0;
};

class IMidiInputPort {
public:
    virtual ~IMidiInputPort() = default;
    // Deliveries to the receiver begin and end. Destroying the port stops it
    // and returns only once no delivery is running.
    virtual void start() = 0;
    virtual void stop() = 0;
};

class IMidiOutputPort {
public:
    virtual ~IMidiOutputPort() = default;
    // Sends the bytes at once as one message (not scheduled).
    virtual void sendNow(std::span<const std::uint8_t> bytes) = 0;
};

struct MidiPortInfo {
    std::string name;
    std::string identifier;
};

// The audio device names of every device type, in the device manager's
// order of types and each type's order of devices.
struct AudioDeviceNames {
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

class IJavoDevices {
public:
    virtual ~IJavoDevices() = default;
    // A fresh scan of every audio device type.
    virtual AudioDeviceNames audioDeviceNames() = 0;
    virtual std::vector<MidiPortInfo> midiInputs() = 0;
    virtual std::vector<MidiPortInfo> midiOutputs() = 0;
    // Null when the identifier is empty or unknown, or the port will not
    // open. An input port is opened stopped.
    virtual std::unique_ptr<IMidiInputPort> openInput(const std::string& identifier, IMidiBytesReceiver& receiver) = 0;
    virtual std::unique_ptr<IMidiOutputPort> openOutput(const std::string& identifier) = 0;
};
