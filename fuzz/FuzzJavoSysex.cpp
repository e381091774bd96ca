// Bytes from the USB controller's input port: any byte string, as one
// complete message, into the protocol handler with both ports open and a
// request pending under every sequence number. Only a whole, valid device
// packet that is not a reply may be answered, with exactly its
// acknowledgement; a text value never exceeds the packet's payload.
#include "support/FakeJavoDevices.h"

#include "QvAudioSDK/JavoIntegration/JavoCommandHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class Listener final : public JavoCommandListener {
public:
    void onReceiveJavoCommand(const std::string&, int value) override
    {
        if (value < 0 || value > 255)
            std::abort();
    }
    void onReceiveJavoCommand(const std::string&, const std::string& text) override
    {
        if (text.size() > qvsysex::kPayloadSize)
            std::abort();
    }
};

struct Rig {
    Rig()
    {
        devices.plugIn();
        auto& sysex = handler.impl().sysexHandler();
        sysex.replacePorts(devices.openInput("24-0", sysex), devices.openOutput("24-0"));
        handler.impl().setCommandListener(&listener);
    }
    FakeJavoDevices devices;
    Listener listener;
    JavoCommandHandler handler;
};

bool answerable(const std::uint8_t* data, std::size_t size)
{
    if (size < 24 || data[0] != 0xF0 || data[1] != 0x15 || data[23] != 0xF7 || (data[3] & 0x20) != 0)
        return false;
    unsigned sum = 0;
    for (std::size_t i = 1; i < 23; ++i)
        sum += data[i];
    return sum % 128 == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Rig rig;
    // Keep a request pending under every sequence number, so replies find one.
    while (rig.handler.impl().sysexHandler().pendingCount() < 8)
        rig.handler.impl().RequestDeviceValue(qvsysex::CommandCategory::Tone);
    rig.devices.clearRecords();

    // A buffer of exactly the message's size: reading past it is caught.
    const std::vector<std::uint8_t> message(data, data + size);
    rig.handler.impl().sysexHandler().handleBytes(message.data(), message.size());

    const auto sent = rig.devices.sentPackets();
    if (!answerable(data, size)) {
        if (!sent.empty())
            std::abort();
        return 0;
    }
    if (sent.size() != 1)
        std::abort();
    const auto received = qvsysex::readPacket(data, size);
    if (!received)
        std::abort();
    const auto ack = qvsysex::makeAcknowledgement(*received).bytes;
    if (sent[0] != std::vector<std::uint8_t>(ack.begin(), ack.end()))
        std::abort();
    return 0;
}
