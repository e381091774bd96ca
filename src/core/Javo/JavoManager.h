#pragma once

// The controller objects of one plug-in instance: its devices, the
// connection handler with the command handler, and the thread that runs the
// connection check every two seconds (device scans are slow) and the
// pending requests' time-outs while the page's "Javo" family is attached.
#include "QvAudioSDK/JavoIntegration/JavoConnectionHandler.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class JavoManager {
public:
    static constexpr std::chrono::milliseconds kCheckPeriod{2000};
    static constexpr std::chrono::milliseconds kTickPeriod{100};

    // The computer's devices through JUCE.
    JavoManager();
    // checkPeriod zero: no thread, the owner runs checks and ticks itself.
    JavoManager(std::unique_ptr<IJavoDevices> devices, QvSysexHandler::Clock clock,
                std::chrono::milliseconds checkPeriod);
    ~JavoManager();
    JavoManager(const JavoManager&) = delete;
    JavoManager& operator=(const JavoManager&) = delete;

    // Sets both listeners and starts the checks (the first one at once).
    void attach(JavoCommandListener* commandListener, JavoConnectionEventListener* connectionListener);
    // Stops the checks, then clears both listeners; once it returns neither
    // hears anything more. Device reports are still acknowledged.
    void detach();

    JavoConnectionHandler& connectionHandler() { return *m_connectionHandler; }
    JavoCommandHandler::Impl& commands() { return m_connectionHandler->commandHandler().impl(); }

private:
    void run();
    void stopThread();

    std::unique_ptr<IJavoDevices> m_devices;
    std::unique_ptr<JavoConnectionHandler> m_connectionHandler;
    const std::chrono::milliseconds m_checkPeriod;
    std::mutex m_threadMutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
