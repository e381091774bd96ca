/*
 * Runs a background thread that periodically checks the controller connection and ticks the sysex
 * handler. attach() sets the listeners before starting the thread, and detach() joins it before
 * clearing them, so the thread does not outlive its listeners.
 */
#include "core/Javo/JavoManager.h"

#include "core/Javo/JuceJavoDevices.h"

#include <pthread.h>

JavoManager::JavoManager()
    : JavoManager(std::make_unique<JuceJavoDevices>(), std::chrono::steady_clock::now, kCheckPeriod)
{
}

JavoManager::JavoManager(std::unique_ptr<IJavoDevices> devices, QvSysexHandler::Clock clock,
                         std::chrono::milliseconds checkPeriod)
    : m_devices(std::move(devices))
    , m_connectionHandler(std::make_unique<JavoConnectionHandler>(*m_devices, std::move(clock)))
    , m_checkPeriod(checkPeriod)
{
}

JavoManager::~JavoManager()
{
    stopThread();
    // The connection handler closes the ports through the devices: it goes
    // before them.
    m_connectionHandler.reset();
    m_devices.reset();
}

void JavoManager::attach(JavoCommandListener* commandListener, JavoConnectionEventListener* connectionListener)
{
    commands().setCommandListener(commandListener);
    m_connectionHandler->setConnectionListener(connectionListener);
    // With a zero or negative period no thread is started.
    if (m_checkPeriod.count() <= 0)
        return;
    std::lock_guard lock(m_threadMutex);
    if (m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void JavoManager::detach()
{
    stopThread();
    commands().setCommandListener(nullptr);
    m_connectionHandler->setConnectionListener(nullptr);
}

void JavoManager::stopThread()
{
    std::thread thread;
    {
        std::lock_guard lock(m_threadMutex);
        m_stopping = true;
        // Taken out under the lock but joined after it, because run() needs the same mutex to see
        // the flag and leave. A repeated call finds no thread to join.
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void JavoManager::run()
{
    pthread_setname_np(pthread_self(), "Javo Check");
    QvSysexHandler& sysex = commands().sysexHandler();
    auto nextCheck = std::chrono::steady_clock::now();
    std::unique_lock lock(m_threadMutex);
    while (!m_stopping) {
        const auto now = std::chrono::steady_clock::now();
        // Released during the callbacks, so stopThread() can set the flag meanwhile.
        lock.unlock();
        if (now >= nextCheck) {
            m_connectionHandler->timerCallback();
            // Counted from the end of the check, so a slow one does not cause a burst of overdue
            // checks.
            nextCheck = std::chrono::steady_clock::now() + m_checkPeriod;
        }
        sysex.tick();
        lock.lock();
        m_wake.wait_for(lock, kTickPeriod, [this] { return m_stopping; });
    }
}
