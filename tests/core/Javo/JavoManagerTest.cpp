/*
 * Runs a JavoManager on fake devices with a 20 ms interval and counts scans to show that checks
 * begin with attach() and end with detach().
 */
#include "core/Javo/JavoManager.h"

#include "support/FakeJavoDevices.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class Connections final : public JavoConnectionEventListener {
public:
    void onJavoConnectStateChanged(bool connected) override { last = connected ? 1 : 0; }
    // Atomic because the manager's thread writes it while the test polls; -1 means no call yet.
    std::atomic<int> last{-1};
};

int scans(FakeJavoDevices& devices)
{
    std::lock_guard lock(devices.mutex);
    return devices.scans;
}

} // namespace

TEST(JavoManager, ChecksRunOnTheirOwnThreadOnlyWhileAttached)
{
    auto fake = std::make_unique<FakeJavoDevices>();
    // Taken before the move; the manager then owns the object, so the reference is good only while
    // it lives.
    FakeJavoDevices& devices = *fake;
    devices.plugIn();
    JavoManager manager(std::move(fake), std::chrono::steady_clock::now, std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(scans(devices), 0);

    Connections connections;
    manager.attach(nullptr, &connections);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((connections.last != 1 || scans(devices) < 3) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(connections.last, 1);
    EXPECT_TRUE(manager.connectionHandler().isConnected());

    manager.detach();
    // The following 100 ms span five intervals, so a thread still running would raise the count.
    const int afterDetach = scans(devices);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(scans(devices), afterDetach);
    EXPECT_GE(afterDetach, 3);
}
