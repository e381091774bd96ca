#pragma once

// A value reachable only while its mutex is held.
//
//     qv::MutexGuarded<BpmManager> tempo;
//     tempo.lock()->setBpm(120.0);          // locked for this expression
//     {
//         auto manager = tempo.lock();      // locked while `manager` lives
//         manager->setMode(...);
//     }
//
// The lock types decide read and write access; with the defaults (std::mutex
// and std::unique_lock for both) every access is exclusive.

#include <mutex>
#include <optional>
#include <utility>

namespace qv {

template <typename T, typename Mutex = std::mutex, typename ReadLock = std::unique_lock<Mutex>,
          typename WriteLock = std::unique_lock<Mutex>>
class MutexGuarded {
public:
    // Holds the lock for its own lifetime and gives access to the value.
    template <typename Lock, typename V>
    class Access {
    public:
        Access(Mutex& mutex, V& value)
            : lock_(mutex)
            , value_(&value)
        {
        }
        Access(Lock lock, V& value)
            : lock_(std::move(lock))
            , value_(&value)
        {
        }
        V* operator->() const { return value_; }
        V& operator*() const { return *value_; }
        V& get() const { return *value_; }

    private:
        Lock lock_;
        V* value_;
    };

    template <typename... Args>
    explicit MutexGuarded(Args&&... args)
        : value_(std::forward<Args>(args)...)
    {
    }

    MutexGuarded(const MutexGuarded&) = delete;
    MutexGuarded& operator=(const MutexGuarded&) = delete;

    Access<WriteLock, T> lock() { return {mutex_, value_}; }
    Access<ReadLock, const T> read() const { return {mutex_, value_}; }
    // Never waits: empty while another holder has the lock (the audio
    // thread's way in).
    std::optional<Access<WriteLock, T>> tryLock()
    {
        WriteLock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return std::nullopt;
        return Access<WriteLock, T>(std::move(lock), value_);
    }

private:
    mutable Mutex mutex_;
    T value_;
};

} // namespace qv
