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

private:
    mutable Mutex mutex_;
    T value_;
};

} // namespace qv
