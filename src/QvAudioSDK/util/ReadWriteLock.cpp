/*
 * Keeps one entry per reading thread and one re-entrant writer, all guarded by m_mutex. The two
 * Locked methods decide on and record a hold and need the mutex held by their caller. The blocking
 * enter methods repeat them as wait conditions on m_changed, which the exit methods notify once
 * they have given up a hold.
 */
#include "QvAudioSDK/util/ReadWriteLock.h"

#include <algorithm>

namespace qv {

bool ReadWriteLock::tryEnterReadLocked(std::thread::id self)
{
    // A thread that already reads gets in before waiting writers are considered; otherwise it
    // would wait for a writer that is itself waiting for this thread to leave.
    for (Reader& reader : m_readers)
        if (reader.thread == self) {
            ++reader.count;
            return true;
        }
    if (m_writes + m_waitingWriters == 0 || (m_writes > 0 && m_writer == self)) {
        m_readers.push_back({self, 1});
        return true;
    }
    return false;
}

bool ReadWriteLock::tryEnterWriteLocked(std::thread::id self)
{
    const bool onlyReaderIsSelf = m_readers.size() == 1 && m_readers.front().thread == self;
    // The last case is the upgrade: a second reading thread blocks it until that thread leaves.
    if ((m_readers.empty() && m_writes == 0) || (m_writes > 0 && m_writer == self) || (m_writes == 0 && onlyReaderIsSelf)) {
        m_writer = self;
        ++m_writes;
        return true;
    }
    return false;
}

void ReadWriteLock::enterRead()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(m_mutex);
    m_changed.wait(guard, [&] { return tryEnterReadLocked(self); });
}

bool ReadWriteLock::tryEnterRead()
{
    std::lock_guard guard(m_mutex);
    return tryEnterReadLocked(std::this_thread::get_id());
}

void ReadWriteLock::exitRead()
{
    const auto self = std::this_thread::get_id();
    std::lock_guard guard(m_mutex);
    const auto found = std::find_if(m_readers.begin(), m_readers.end(), [&](const Reader& r) { return r.thread == self; });
    if (found == m_readers.end())
        return; // not held by this thread
    if (--found->count == 0)
        m_readers.erase(found);
    m_changed.notify_all();
}

void ReadWriteLock::enterWrite()
{
    const auto self = std::this_thread::get_id();
    std::unique_lock guard(m_mutex);
    if (tryEnterWriteLocked(self))
        return;
    // From here until this thread gets the lock, threads new to it are refused for reading.
    ++m_waitingWriters;
    m_changed.wait(guard, [&] { return tryEnterWriteLocked(self); });
    --m_waitingWriters;
}

bool ReadWriteLock::tryEnterWrite()
{
    std::lock_guard guard(m_mutex);
    return tryEnterWriteLocked(std::this_thread::get_id());
}

void ReadWriteLock::exitWrite()
{
    std::lock_guard guard(m_mutex);
    if (m_writes == 0 || m_writer != std::this_thread::get_id())
        return; // not held by this thread
    if (--m_writes == 0)
        m_writer = std::thread::id();
    // Readers and writers wait on the same condition with different tests, so all are woken to
    // check again.
    m_changed.notify_all();
}

} // namespace qv
