/*
 * Lists audio and MIDI devices through JUCE and wraps opened MIDI ports so that callers deal only
 * in names, identifiers and raw bytes. An opened input pushes its bytes through a forwarder into
 * the receiver given at opening; an opened output sends what it is handed. One mutex is held
 * around listing, opening, starting, stopping and closing. It is not recursive, and both port
 * destructors take it, so a port must not be destroyed by code that already holds it.
 */
#include "core/Javo/JuceJavoDevices.h"

#include "core/Javo/AlsaPortNames.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <mutex>

namespace {

std::mutex& deviceMutex()
{
    // Initialised once, on first use, even when two threads arrive together.
    static std::mutex mutex;
    return mutex;
}

std::vector<MidiPortInfo> toPorts(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<MidiPortInfo> ports;
    for (const auto& device : devices)
        ports.push_back({device.name.toStdString(), device.identifier.toStdString()});
    return ports;
}

// JUCE's input callback only hands the bytes on.
class Forwarder final : public juce::MidiInputCallback {
public:
    explicit Forwarder(IMidiBytesReceiver& receiver) : m_receiver(receiver) {}
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // The pointer is into JUCE's message and is valid only during this call; a receiver that
        // needs the bytes later has to copy them.
        m_receiver.handleBytes(message.getRawData(), static_cast<std::size_t>(message.getRawDataSize()));
    }

private:
    // Not owned: the receiver must outlive the port that holds this forwarder.
    IMidiBytesReceiver& m_receiver;
};

class JuceInputPort final : public IMidiInputPort {
public:
    explicit JuceInputPort(IMidiBytesReceiver& receiver) : m_forwarder(receiver) {}
    ~JuceInputPort() override
    {
        // The input is closed here by hand because the member's own destruction would come after
        // the guard has released the lock. After a failed open it is null and the reset does
        // nothing.
        std::lock_guard lock(deviceMutex());
        m_input.reset();
    }
    // Takes no lock itself: openInput already holds the mutex around this call.
    bool open(const std::string& identifier)
    {
        m_input = juce::MidiInput::openDevice(juce::String(identifier), &m_forwarder);
        return m_input != nullptr;
    }
    void start() override
    {
        // m_input is not checked; openInput hands out only ports whose open succeeded.
        std::lock_guard lock(deviceMutex());
        m_input->start();
    }
    void stop() override
    {
        std::lock_guard lock(deviceMutex());
        m_input->stop();
    }

private:
    // Declared before m_input, which keeps a pointer to it, so that it is built first and
    // destroyed last.
    Forwarder m_forwarder;
    std::unique_ptr<juce::MidiInput> m_input;
};

class JuceOutputPort final : public IMidiOutputPort {
public:
    explicit JuceOutputPort(std::unique_ptr<juce::MidiOutput> output) : m_output(std::move(output)) {}
    ~JuceOutputPort() override
    {
        std::lock_guard lock(deviceMutex());
        m_output.reset();
    }
    void sendNow(std::span<const std::uint8_t> bytes) override
    {
        m_output->sendMessageNow(juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()), 0.0));
    }

private:
    std::unique_ptr<juce::MidiOutput> m_output;
};

} // namespace

AudioDeviceNames JuceJavoDevices::audioDeviceNames()
{
    std::lock_guard lock(deviceMutex());
    // A fresh manager each time: its types are created here and scanned once.
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes(types);
    AudioDeviceNames names;
    for (auto* type : types) {
        // JUCE wants a scan before the names are asked for. True then selects inputs and false
        // outputs, so a device with both directions can be in both lists.
        type->scanForDevices();
        for (const auto& name : type->getDeviceNames(true))
            names.inputs.push_back(name.toStdString());
        for (const auto& name : type->getDeviceNames(false))
            names.outputs.push_back(name.toStdString());
    }
    return names;
}

std::vector<MidiPortInfo> JuceJavoDevices::midiInputs()
{
    std::lock_guard lock(deviceMutex());
    return javo::nameBySequencerClient(toPorts(juce::MidiInput::getAvailableDevices()),
                                       javo::listAlsaSequencerPorts(), true);
}

std::vector<MidiPortInfo> JuceJavoDevices::midiOutputs()
{
    std::lock_guard lock(deviceMutex());
    return javo::nameBySequencerClient(toPorts(juce::MidiOutput::getAvailableDevices()),
                                       javo::listAlsaSequencerPorts(), false);
}

std::unique_ptr<IMidiInputPort> JuceJavoDevices::openInput(const std::string& identifier,
                                                           IMidiBytesReceiver& receiver)
{
    // An empty identifier gives the same null as a failed open, so callers have one case to check.
    if (identifier.empty())
        return nullptr;
    auto port = std::make_unique<JuceInputPort>(receiver);
    bool opened = false;
    {
        std::lock_guard lock(deviceMutex());
        opened = port->open(identifier);
    }
    // A port that did not open is dropped outside the lock its destructor takes.
    return opened ? std::move(port) : nullptr;
}

std::unique_ptr<IMidiOutputPort> JuceJavoDevices::openOutput(const std::string& identifier)
{
    if (identifier.empty())
        return nullptr;
    // The lock can be held to the end, unlike in openInput: a JuceOutputPort exists only after
    // success, so no port destructor runs here on failure.
    std::lock_guard lock(deviceMutex());
    auto output = juce::MidiOutput::openDevice(juce::String(identifier));
    if (!output)
        return nullptr;
    return std::make_unique<JuceOutputPort>(std::move(output));
}
