#pragma once

// The worker threads that change the preset library in the background (the
// factory-preset upgrade, lists of downloaded presets). The processor owns
// one and waits for them before it destroys the editor, the models and the
// library they use. Only one upgrade runs at a time.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

class LibraryWorkers {
public:
    LibraryWorkers() = default;
    LibraryWorkers(const LibraryWorkers&) = delete;
    LibraryWorkers& operator=(const LibraryWorkers&) = delete;
    ~LibraryWorkers() { waitAll(); }

    // Runs job on a thread of its own; false, job not run, once waitAll has
    // begun.
    bool start(std::function<void()> job);
    // Waits for every job and refuses new ones from then on.
    void waitAll();

    // Marks an upgrade as running; false when one already is.
    bool beginUpgrade() { return !m_upgrading.exchange(true); }
    void endUpgrade() { m_upgrading = false; }

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    std::mutex m_mutex;
    std::vector<Worker> m_workers;
    bool m_closed = false;
    std::atomic<bool> m_upgrading{false};
};

} // namespace qv
