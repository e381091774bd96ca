/*
 * Runs each job on a thread of its own, which stays in a list until a later start finds its done
 * flag set, or waitAll comes, and joins it.
 */
#include "core/PresetMenu/LibraryWorkers.h"

#include "base/Log.h"

#include <exception>

namespace qv {

namespace {
const qv::log::Logger presetLogger{"preset"};
}

bool LibraryWorkers::start(std::function<void()> job)
{
    const std::lock_guard guard(m_mutex);
    if (m_closed)
        return false;
    // Threads that have finished are joined here, so the list stays short.
    std::erase_if(m_workers, [](Worker& worker) {
        if (!worker.done->load())
            return false;
        worker.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([job = std::move(job), done] {
        // An exception that left this function would terminate the program, so it ends in the log.
        try {
            job();
        } catch (const std::exception& e) {
            presetLogger.error("library worker failed: {}", e.what());
        } catch (...) {
            presetLogger.error("library worker failed");
        }
        *done = true;
    });
    m_workers.push_back({std::move(thread), std::move(done)});
    return true;
}

void LibraryWorkers::waitAll()
{
    std::vector<Worker> workers;
    {
        const std::lock_guard guard(m_mutex);
        m_closed = true;
        // Joined outside the lock, so a job that calls start meanwhile gets false instead of
        // blocking waitAll for good.
        workers.swap(m_workers);
    }
    for (Worker& worker : workers)
        worker.thread.join();
}

} // namespace qv
