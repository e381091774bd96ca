#pragma once

// The controller's protocol objects over fake ports, with a clock the test
// moves and a listener that records the values the page would get.
#include "support/FakeJavoDevices.h"

#include "QvAudioSDK/JavoIntegration/JavoConnectionHandler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace javotest {

using Bytes = std::vector<std::uint8_t>;

// A 24-byte packet: the given leading bytes, zeros, F7 at byte 23.
inline Bytes packet(std::initializer_list<std::uint8_t> head)
{
    Bytes bytes(head);
    bytes.resize(23, 0x00);
    bytes.push_back(0xF7);
    return bytes;
}

// The packet with its checksum byte filled in.
inline Bytes sealed(Bytes bytes)
{
    qvsysex::MessagePacket p;
    std::copy_n(bytes.begin(), qvsysex::kPacketSize, p.bytes.begin());
    bytes[qvsysex::MessagePacket::Checksum] = qvsysex::checksum(p);
    return bytes;
}

struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    QvSysexHandler::Clock function()
    {
        return [this] { return now; };
    }
};

// "name=42" for an integer, "name='text'" for a text.
class RecordingListener final : public JavoCommandListener, public JavoConnectionEventListener {
public:
    void onReceiveJavoCommand(const std::string& name, int value) override
    {
        add(name + "=" + std::to_string(value));
    }
    void onReceiveJavoCommand(const std::string& name, const std::string& text) override
    {
        add(name + "='" + text + "'");
    }
    void onJavoConnectStateChanged(bool connected) override { add(connected ? "connected" : "disconnected"); }

    std::vector<std::string> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }

private:
    void add(std::string call)
    {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

// A command handler whose ports are open on the fake controller.
struct CommandRig {
    CommandRig()
    {
        devices.plugIn();
        sysex().replacePorts(devices.openInput("24-0", sysex()), devices.openOutput("24-0"));
        impl().setCommandListener(&listener);
        devices.clearRecords();
        qvsysex::setCurrentSequenceForTesting(0);
    }
    JavoCommandHandler::Impl& impl() { return handler.impl(); }
    QvSysexHandler& sysex() { return handler.impl().sysexHandler(); }
    void receive(const Bytes& bytes) { sysex().handleBytes(bytes.data(), bytes.size()); }

    FakeJavoDevices devices;
    FakeClock clock;
    RecordingListener listener;
    JavoCommandHandler handler{clock.function()};
};

} // namespace javotest
