// The controller's protocol from three threads at once, as the plug-in runs
// it: page commands sending requests and sets, the input port delivering
// reports, replies and noise, and the check's thread ticking the time-outs,
// replacing the ports and attaching and detaching the listener. Run under
// ThreadSanitizer by scripts/test.
#include "JavoTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace javotest;
using qvsysex::CommandCategory;

TEST(JavoSysexStress, SendsIncomingPacketsAndTheCheckThreadRunTogether)
{
    FakeJavoDevices devices;
    // Atomic because the check's thread advances it while other threads may read it through the
    // handler's clock. Like the devices, listener and counters, it sits outside the inner block
    // and so outlives the handler that uses it.
    std::atomic<long long> clockMs{0};
    RecordingListener listener;
    std::atomic<int> timeOuts{0};
    std::atomic<int> replies{0};
    {
        JavoCommandHandler handler(
            [&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clockMs.load())); });
        auto& impl = handler.impl();
        auto& sysex = impl.sysexHandler();
        sysex.replacePorts(devices.openInput("24-0", sysex), devices.openOutput("24-0"));
        impl.setCommandListener(&listener);

        constexpr int kRounds = 4000;
        // Holds the threads at a spin until all three exist, so their loops overlap.
        std::atomic<bool> go{false};
        std::thread commands([&] {
            while (!go) {}
            for (int i = 0; i < kRounds; ++i) {
                if (i % 3 == 0)
                    impl.SetDeviceValue(CommandCategory::OutputVolume, i);
                else if (i % 7 == 0)
                    sysex.SendMessage(qvsysex::makeRequest(CommandCategory::Tone, qvsysex::takeSequence()),
                                      {[&] { ++replies; }, [&] { ++timeOuts; }});
                else
                    impl.RequestDeviceValue(i % 2 ? CommandCategory::SerialNumber : CommandCategory::InputGain);
            }
        });
        std::thread incoming([&] {
            while (!go) {}
            for (int i = 0; i < kRounds; ++i) {
                // Cycles through the eight sequence numbers, 0 to 7, so that replies can meet
                // requests still pending.
                const auto sequence = static_cast<std::uint8_t>(i & 7);
                const Bytes reply = sealed(packet({0xF0, 0x15, 0x02, 0x20, 0x00, 0x00, sequence}));
                sysex.handleBytes(reply.data(), reply.size());
                const Bytes report = packet({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A});
                sysex.handleBytes(report.data(), report.size());
                // Lengths run from 0 to 29 with one repeated byte. Even at 24 bytes this is no
                // packet, since the start and end bytes must differ.
                const Bytes noise(static_cast<std::size_t>(i % 30), static_cast<std::uint8_t>(i));
                sysex.handleBytes(noise.data(), noise.size());
            }
        });
        std::thread check([&] {
            while (!go) {}
            for (int i = 0; i < kRounds / 4; ++i) {
                // Four steps make 2800 ms, past the 2500 ms time-out.
                clockMs += 700;
                sysex.tick();
                if (i % 50 == 0)
                    sysex.replacePorts(devices.openInput("24-0", sysex), devices.openOutput("24-0"));
                // Detaches at 0, 128, 256 and attaches at 64, 192, so reports arrive in both
                // states.
                if (i % 64 == 0)
                    impl.setCommandListener(i % 128 ? &listener : nullptr);
            }
        });
        go = true;
        commands.join();
        incoming.join();
        check.join();
        // A reused sequence number displaces its old entry, so at most one entry per number 0 to 7
        // can remain.
        EXPECT_LE(sysex.pendingCount(), 8u);
    }
    // Every packet that went out is whole and valid.
    for (const auto& sent : devices.sentPackets())
        ASSERT_TRUE(qvsysex::readPacket(sent.data(), sent.size()).has_value());
    // Thread timing decides how each request ends, so only the sum is checked.
    EXPECT_GT(replies.load() + timeOuts.load(), 0);
}
