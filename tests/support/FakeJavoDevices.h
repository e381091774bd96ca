#pragma once

// Stand-ins for the controller's devices: audio names and MIDI port lists
// set by the test, ports that record what they are asked to do, and every
// packet sent on any output. Safe to use from several threads.
#include "QvAudioSDK/JavoIntegration/IJavoDevices.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class FakeJavoDevices final : public IJavoDevices {
public:
    // The controller present: both audio directions and both MIDI ports,
    // each behind one other device.
    void plugIn(std::string midiName = "Quorvane Javo")
    {
        std::lock_guard lock(mutex);
        audio = {{"Built-in Audio", "Quorvane Javo (2)"}, {"Built-in Audio", "Quorvane Javo (2)"}};
        inputs = {{"Midi Through Port-0", "14-0"}, {midiName, "24-0"}};
        outputs = {{"Midi Through Port-0", "14-0"}, {midiName, "24-0"}};
    }
    void unplug()
    {
        std::lock_guard lock(mutex);
        audio = {};
        inputs.clear();
        outputs.clear();
    }

    AudioDeviceNames audioDeviceNames() override
    {
        std::lock_guard lock(mutex);
        ++scans;
        return audio;
    }
    std::vector<MidiPortInfo> midiInputs() override
    {
        std::lock_guard lock(mutex);
        return inputs;
    }
    std::vector<MidiPortInfo> midiOutputs() override
    {
        std::lock_guard lock(mutex);
        return outputs;
    }
    std::unique_ptr<IMidiInputPort> openInput(const std::string& identifier, IMidiBytesReceiver& r) override
    {
        std::lock_guard lock(mutex);
        if (identifier.empty())
            return nullptr;
        log.push_back("open in " + identifier);
        receiver = &r;
        return std::make_unique<Input>(*this, identifier);
    }
    std::unique_ptr<IMidiOutputPort> openOutput(const std::string& identifier) override
    {
        std::lock_guard lock(mutex);
        if (identifier.empty() || !outputOpens)
            return nullptr;
        log.push_back("open out " + identifier);
        return std::make_unique<Output>(*this, identifier);
    }

    // What went out on every output, one packet per entry.
    std::vector<std::vector<std::uint8_t>> sentPackets()
    {
        std::lock_guard lock(mutex);
        return sent;
    }
    std::vector<std::string> portLog()
    {
        std::lock_guard lock(mutex);
        return log;
    }
    void clearRecords()
    {
        std::lock_guard lock(mutex);
        sent.clear();
        log.clear();
    }

    std::mutex mutex;
    AudioDeviceNames audio;
    std::vector<MidiPortInfo> inputs;
    std::vector<MidiPortInfo> outputs;
    bool outputOpens = true;
    int scans = 0; // audio scans, one per connection check
    IMidiBytesReceiver* receiver = nullptr; // of the input opened last
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::string> log; // "open in 24-0", "start 24-0", "stop 24-0", "close in 24-0", ...

private:
    struct Input final : IMidiInputPort {
        Input(FakeJavoDevices& d, std::string id) : devices(d), id(std::move(id)) {}
        ~Input() override { devices.record("close in " + id); }
        void start() override { devices.record("start " + id); }
        void stop() override { devices.record("stop " + id); }
        FakeJavoDevices& devices;
        std::string id;
    };
    struct Output final : IMidiOutputPort {
        Output(FakeJavoDevices& d, std::string id) : devices(d), id(std::move(id)) {}
        ~Output() override { devices.record("close out " + id); }
        void sendNow(std::span<const std::uint8_t> bytes) override
        {
            std::lock_guard lock(devices.mutex);
            devices.sent.emplace_back(bytes.begin(), bytes.end());
        }
        FakeJavoDevices& devices;
        std::string id;
    };
    void record(std::string entry)
    {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }
};
