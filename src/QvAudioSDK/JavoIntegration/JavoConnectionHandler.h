#pragma once

// Finds the controller among the computer's audio devices and MIDI ports,
// opens its two MIDI ports for the command handler, and tells the
// connection listener when it comes and goes. Each call of timerCallback is
// one complete check; the owner decides when checks run (core/Javo runs them
// on a thread of its own while the page's family is attached).
#include "QvAudioSDK/JavoIntegration/IJavoDevices.h"
#include "QvAudioSDK/JavoIntegration/JavoCommandHandler.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class JavoConnectionEventListener {
public:
    virtual ~JavoConnectionEventListener() = default;
    virtual void onJavoConnectStateChanged(bool connected) = 0;
};

// The controller's MIDI port name and one form of its audio device name,
// and the other form of its audio device name.
inline constexpr std::string_view k_javoDeviceName = "Quorvane Javo";
inline constexpr std::string_view k_javoDeviceName2 = "Quorvane USB Audio Device";

namespace javo {

// The phrase occurs with no ASCII letter or digit directly before or after
// it, case ignored.
bool containsWholePhraseIgnoringCase(std::string_view text, std::string_view phrase);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The first name holding either device name as a whole phrase; empty when
// none does.
std::string GetJavoIOInstanceName(const std::vector<std::string>& names);

} // namespace javo

class JavoConnectionHandler {
public:
    // devices outlives the handler.
    explicit JavoConnectionHandler(IJavoDevices& devices,
                                   QvSysexHandler::Clock clock = std::chrono::steady_clock::now);
    // The command handler (with its ports) goes first.
    ~JavoConnectionHandler();
    JavoConnectionHandler(const JavoConnectionHandler&) = delete;
    JavoConnectionHandler& operator=(const JavoConnectionHandler&) = delete;

    // One connection check. Present means both audio directions and both
    // MIDI ports by exact name; the ports are reopened only when their list
    // positions changed since the last successful opening. The listener
    // hears of presence changes only: connected follows the ports being
    // there, not their opening, and a failed opening is retried next time.
    void timerCallback();

    // Null detaches. Waits for a listener call in progress.
    void setConnectionListener(JavoConnectionEventListener* listener);

    bool isConnected() const { return m_connected.load(); }
    int inputPortIndex() const { return m_inputIndex.load(); }
    int outputPortIndex() const { return m_outputIndex.load(); }
    JavoCommandHandler& commandHandler() { return *m_commandHandler; }

private:
    void setConnected(bool connected);
    void reopenPorts(int inputIndex, int outputIndex);

    std::atomic<bool> m_connected{false};
    std::unique_ptr<JavoCommandHandler> m_commandHandler;
    std::mutex m_listenerMutex;
    JavoConnectionEventListener* m_connectionListener = nullptr;
    std::atomic<int> m_inputIndex{-1};
    std::atomic<int> m_outputIndex{-1};
    IJavoDevices& m_devices;
    std::mutex m_checkMutex; // one check at a time
};
