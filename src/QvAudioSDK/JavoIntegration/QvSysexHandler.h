#pragma once

// The controller's two MIDI ports and the exchanges over them: packets we
// send are kept in a table of pending requests by sequence number until the
// device replies; device reports go to the packet listeners and are
// acknowledged.
//
// Threads: sends on the page's command threads, incoming bytes on the input
// port's thread, the tick and the port replacement on the connection check's
// thread. One process-wide mutex serialises every pending table and the
// sequence counter; a per-handler mutex guards the ports and serialises what
// goes out on the output. Reply and time-out actions, listener calls and
// starting, stopping or closing a port run outside both, so a port that
// waits for its delivery thread while closing cannot deadlock with it.
#include "QvAudioSDK/JavoIntegration/IJavoDevices.h"
#include "QvAudioSDK/JavoIntegration/QvSysexPacket.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A pending request's two actions; either may be empty.
struct QvMessageCallbackObj {
    using Action = std::function<void()>;

    Action reply;
    Action timeout;
};

class QvSysexPacketListener {
public:
    virtual ~QvSysexPacketListener() = default;
    virtual void HandleCommandMessage(const qvsysex::MessagePacket& packet) = 0;
};

class QvSysexHandler final : public IMidiBytesReceiver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds kTimeout{2500};

    explicit QvSysexHandler(Clock clock = std::chrono::steady_clock::now);
    // Closes the output port, then the input port, then drops the pending
    // requests without running their actions.
    ~QvSysexHandler() override;
    QvSysexHandler(const QvSysexHandler&) = delete;
    QvSysexHandler& operator=(const QvSysexHandler&) = delete;

    // Listeners are registered before the first port is set and never removed.
    void addPacketListener(QvSysexPacketListener* listener);

    // Registers the request under the packet's sequence number (a request
    // still pending under it times out first) and sends the packet at once.
    // Without both ports nothing is registered or sent.
    void SendMessage(const qvsysex::MessagePacket& packet, QvMessageCallbackObj callbacks);

    // One complete message from the input port. A packet failing a receive
    // check is dropped unanswered, as is everything while the output port is
    // missing. A reply retires its pending request (or is ignored); any other
    // packet goes to the listeners and is acknowledged.
    void handleBytes(const std::uint8_t* data, std::size_t size) override;

    // Runs the time-out action of every started request whose 2500 ms are
    // up. The request stays in the table, stopped: a late reply still finds
    // it.
    void tick();

    // Stops the current input port, times out and removes every pending
    // request, installs the new ports (closing the old ones) and starts the
    // new input when both exist. One caller at a time (the connection check).
    // True when both new ports exist.
    bool replacePorts(std::unique_ptr<IMidiInputPort> input, std::unique_ptr<IMidiOutputPort> output);

    std::size_t pendingCount() const;

private:
    struct Pending {
        QvMessageCallbackObj callbacks;
        std::chrono::steady_clock::time_point deadline;
        bool running;
    };

    void sendLocked(const qvsysex::MessagePacket& packet);

    const Clock m_clock;
    std::vector<QvSysexPacketListener*> m_listeners;
    std::map<int, Pending> m_pending; // under the process-wide mutex
    mutable std::mutex m_portMutex;
    std::unique_ptr<IMidiInputPort> m_input;
    std::unique_ptr<IMidiOutputPort> m_output;
};

namespace qvsysex {

// The process-wide sequence counter: the current value for byte 6, then the
// counter moves on to (value + 1) AND 0xF7, so 0..7 repeat.
std::uint8_t takeSequence();
void setCurrentSequenceForTesting(std::uint8_t value);

} // namespace qvsysex
