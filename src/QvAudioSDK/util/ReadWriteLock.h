#pragma once

// A lock many threads may hold for reading while none writes, re-entrant for
// one thread: a thread may take it again for reading or writing while it
// holds it, and the only reader may take it for writing. Waiting writers keep
// new readers out. Not for the audio thread.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

class ReadWriteLock {
public:
    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void enterRead();
    bool tryEnterRead();
    void exitRead();
    void enterWrite();
    bool tryEnterWrite();
    void exitWrite();

private:
    struct Reader {
        std::thread::id thread;
        int count;
    };
    bool tryEnterReadLocked(std::thread::id self);
    bool tryEnterWriteLocked(std::thread::id self);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Reader> m_readers;
    std::thread::id m_writer;
    int m_writes = 0;
    int m_waitingWriters = 0;
};

class ScopedReadLock {
public:
    explicit ScopedReadLock(ReadWriteLock& lock) : m_lock(lock) { m_lock.enterRead(); }
    ~ScopedReadLock() { m_lock.exitRead(); }
    ScopedReadLock(const ScopedReadLock&) = delete;
    ScopedReadLock& operator=(const ScopedReadLock&) = delete;

private:
    ReadWriteLock& m_lock;
};

class ScopedWriteLock {
public:
    explicit ScopedWriteLock(ReadWriteLock& lock) : m_lock(lock) { m_lock.enterWrite(); }
    ~ScopedWriteLock() { m_lock.exitWrite(); }
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

private:
    ReadWriteLock& m_lock;
};

} // namespace qv
