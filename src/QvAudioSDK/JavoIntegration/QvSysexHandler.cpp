/*
 * Carries packets between the program and the controller and matches replies to requests.
 * SendMessage files a request in m_pending and sends it; handleBytes, on the port's thread, either
 * retires a request or passes the packet to the listeners and acknowledges it; tick expires old
 * requests. Where both locks are needed, the port mutex is taken before the process-wide one, and
 * new code has to keep that order.
 */
#include "QvAudioSDK/JavoIntegration/QvSysexHandler.h"

#include <utility>

namespace {

// Every pending table and the sequence counter share one lock: the counter
// is shared by every plug-in instance of the process.
std::mutex& sysexMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::uint8_t currentSequence = 0;

} // namespace

namespace qvsysex {

std::uint8_t takeSequence()
{
    std::lock_guard lock(sysexMutex());
    const std::uint8_t value = currentSequence;
    // The mask clears bit 3: after 6 comes 7, and 7 + 1 = 8 becomes 0. With eight numbers in turn,
    // a ninth request takes over the entry of the first if that is still in the table.
    currentSequence = static_cast<std::uint8_t>((value + 1) & 0xF7);
    return value;
}

void setCurrentSequenceForTesting(std::uint8_t value)
{
    std::lock_guard lock(sysexMutex());
    currentSequence = value;
}

} // namespace qvsysex

QvSysexHandler::QvSysexHandler(Clock clock) : m_clock(std::move(clock)) {}

QvSysexHandler::~QvSysexHandler()
{
    std::unique_ptr<IMidiInputPort> input;
    std::unique_ptr<IMidiOutputPort> output;
    {
        // Emptying the members first lets a delivery still running find no output and skip its
        // acknowledgement.
        std::lock_guard lock(m_portMutex);
        input = std::move(m_input);
        output = std::move(m_output);
    }
    // Closing the input waits for a delivery in progress, which may want the
    // port lock for its acknowledgement: both close outside it.
    output.reset();
    input.reset();
    // Cleared after the input has closed, so no delivery can be looking up an entry any more.
    std::lock_guard lock(sysexMutex());
    m_pending.clear();
}

// Takes no lock, and handleBytes walks the list without one, so adding a listener while an input
// port is running would be a data race.
void QvSysexHandler::addPacketListener(QvSysexPacketListener* listener)
{
    m_listeners.push_back(listener);
}

void QvSysexHandler::SendMessage(const qvsysex::MessagePacket& packet, QvMessageCallbackObj callbacks)
{
    // Carried out of the locked block, so the action may itself call SendMessage. It runs after
    // the new packet has gone out.
    QvMessageCallbackObj::Action displaced;
    {
        std::lock_guard portLock(m_portMutex);
        if (!m_input || !m_output)
            return;
        {
            std::lock_guard lock(sysexMutex());
            const int sequence = packet[qvsysex::MessagePacket::Sequence];
            if (const auto found = m_pending.find(sequence); found != m_pending.end()) {
                displaced = std::move(found->second.callbacks.timeout);
                m_pending.erase(found);
            }
            // Filed before sending, because the reply can arrive on the input thread before
            // sendNow returns. The entry under this number was erased above, so emplace does
            // insert.
            m_pending.emplace(sequence, Pending{std::move(callbacks), m_clock() + kTimeout, true});
        }
        sendLocked(packet);
    }
    if (displaced)
        displaced();
}

void QvSysexHandler::handleBytes(const std::uint8_t* data, std::size_t size)
{
    {
        std::lock_guard portLock(m_portMutex);
        if (!m_output)
            return;
    }
    const auto packet = qvsysex::readPacket(data, size);
    if (!packet)
        return;

    if (qvsysex::isReply(*packet)) {
        QvMessageCallbackObj::Action reply;
        {
            std::lock_guard lock(sysexMutex());
            const auto found = m_pending.find((*packet)[qvsysex::MessagePacket::Sequence]);
            if (found == m_pending.end())
                return;
            // The action is moved out and the entry erased under the lock, so a second reply with
            // the same number finds nothing.
            reply = std::move(found->second.callbacks.reply);
            m_pending.erase(found);
        }
        if (reply)
            reply();
        return;
    }

    for (QvSysexPacketListener* listener : m_listeners)
        listener->HandleCommandMessage(*packet);

    // The output is tested again because the ports may have been exchanged while the listeners
    // ran.
    std::lock_guard portLock(m_portMutex);
    if (m_output)
        sendLocked(qvsysex::makeAcknowledgement(*packet));
}

// Copies the due actions under the lock and runs them after it, so they are free to send. Clearing
// running keeps later ticks from repeating the time-out.
void QvSysexHandler::tick()
{
    std::vector<QvMessageCallbackObj::Action> due;
    {
        std::lock_guard lock(sysexMutex());
        const auto now = m_clock();
        for (auto& [sequence, pending] : m_pending) {
            if (!pending.running || now < pending.deadline)
                continue;
            pending.running = false;
            // The entry keeps its action: reusing the sequence runs it again.
            if (pending.callbacks.timeout)
                due.push_back(pending.callbacks.timeout);
        }
    }
    for (const auto& action : due)
        action();
}

bool QvSysexHandler::replacePorts(std::unique_ptr<IMidiInputPort> input, std::unique_ptr<IMidiOutputPort> output)
{
    IMidiInputPort* oldInput = nullptr;
    {
        std::lock_guard portLock(m_portMutex);
        oldInput = m_input.get();
    }
    // Only this call and the destructor change the ports, so the old input
    // stays valid here.
    if (oldInput != nullptr)
        oldInput->stop();

    std::vector<QvMessageCallbackObj::Action> timedOut;
    IMidiInputPort* newInput = nullptr;
    bool both = false;
    {
        std::lock_guard portLock(m_portMutex);
        {
            std::lock_guard lock(sysexMutex());
            // Takes in requests that tick has already expired: their action is still stored, so it
            // runs once more here.
            for (auto& [sequence, pending] : m_pending)
                if (pending.callbacks.timeout)
                    timedOut.push_back(std::move(pending.callbacks.timeout));
            m_pending.clear();
        }
        // After the swaps the parameters own the previous ports, which stay alive until the resets
        // at the end.
        std::swap(m_input, input);
        std::swap(m_output, output);
        newInput = m_input.get();
        both = m_input && m_output;
    }
    // Runs with the new ports in place, so an action that sends again uses them, but before the
    // new input starts delivering.
    for (const auto& action : timedOut)
        action();
    if (both)
        newInput->start();
    // The previous ports close outside the port lock (see the destructor).
    output.reset();
    input.reset();
    return both;
}

std::size_t QvSysexHandler::pendingCount() const
{
    std::lock_guard lock(sysexMutex());
    return m_pending.size();
}

// The caller holds m_portMutex and has checked that m_output is not null.
void QvSysexHandler::sendLocked(const qvsysex::MessagePacket& packet)
{
    m_output->sendNow(packet.bytes);
}
