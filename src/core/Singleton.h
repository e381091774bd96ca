#pragma once

// A process-wide instance created once and destroyed at process exit.
// Whichever of GetInstance() (default construction) and Init(args...) runs
// first creates the instance; the other then only returns it. Creation is
// thread-safe; the instance itself is not synchronised.

#include <memory>
#include <mutex>
#include <utility>

template <typename T>
class Singleton {
public:
    static T& GetInstance()
    {
        std::call_once(once_flag_, [] { instance_.reset(new T()); });
        return *instance_;
    }

    template <typename... Args>
    static T& Init(Args&&... args)
    {
        std::call_once(once_flag_, [&] { instance_.reset(new T(std::forward<Args>(args)...)); });
        return *instance_;
    }

private:
    static inline std::unique_ptr<T> instance_;
    static inline std::once_flag once_flag_;
};
