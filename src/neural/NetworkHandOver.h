#pragma once

#include <atomic>
#include <memory>

// Hands networks from the thread that builds them to the audio thread that
// plays them, without a lock and without the audio thread ever freeing one.
// The builder stages a finished network in a single slot (a network staged
// before and not yet taken is freed by the builder); at the start of a block
// the audio thread takes it and makes it the active network, and hands the
// network it replaces back through a second single slot, which the builder
// empties before it stages the next one. While that slot is still full the
// audio thread leaves the staged network waiting.
template <typename Network>
class NetworkHandOver {
public:
    NetworkHandOver() = default;
    NetworkHandOver(const NetworkHandOver&) = delete;
    NetworkHandOver& operator=(const NetworkHandOver&) = delete;
    // No thread may be using the hand-over any more.
    ~NetworkHandOver() { clear(); }

    // Builder thread.
    void stage(std::unique_ptr<Network> network)
    {
        delete m_retired.exchange(nullptr, std::memory_order_acquire);
        delete m_staged.exchange(network.release(), std::memory_order_acq_rel);
    }

    // Audio thread.
    void take()
    {
        if (m_retired.load(std::memory_order_acquire) != nullptr)
            return;
        Network* next = m_staged.exchange(nullptr, std::memory_order_acquire);
        if (next == nullptr)
            return;
        m_retired.store(m_active.release(), std::memory_order_release);
        m_active.reset(next);
    }
    // Audio thread: the network that plays, or null.
    Network* active() const { return m_active.get(); }

    // Frees every network; no thread may be processing.
    void clear()
    {
        m_active.reset();
        delete m_staged.exchange(nullptr, std::memory_order_acquire);
        delete m_retired.exchange(nullptr, std::memory_order_acquire);
    }

private:
    std::atomic<Network*> m_staged{nullptr};
    std::unique_ptr<Network> m_active;
    std::atomic<Network*> m_retired{nullptr};
};
