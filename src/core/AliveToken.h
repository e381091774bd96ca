#pragma once

// Whether an owner is still there, for threads that call back into it.
// The owner holds the token, hands copies of the shared pointer to its
// threads and expires it first thing when it goes; a thread makes each call
// into the owner through run(), which does nothing once the token has
// expired. expire() waits for a call in progress, so a call handed to run()
// must never wait for the owner's thread (page scripts are handed over
// without waiting, which is why they may go through a token).
#include <memory>
#include <mutex>
#include <utility>

namespace qv {

class AliveToken {
public:
    static std::shared_ptr<AliveToken> create() { return std::make_shared<AliveToken>(); }

    // Runs f while the owner is alive; false when the token has expired.
    template <class F>
    bool run(F&& f)
    {
        std::lock_guard lock(m_lock);
        if (!m_alive)
            return false;
        std::forward<F>(f)();
        return true;
    }

    // After it returns no call runs through the token any more.
    void expire()
    {
        std::lock_guard lock(m_lock);
        m_alive = false;
    }

private:
    std::mutex m_lock;
    bool m_alive = true;
};

} // namespace qv
