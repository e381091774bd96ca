#pragma once

// Requests and sets of the controller's values, and its reports turned into
// a value name with an integer or a text for the command listener (the page's
// "Javo" family).
#include "QvAudioSDK/JavoIntegration/QvSysexHandler.h"

#include <memory>
#include <mutex>
#include <string>

class JavoCommandListener {
public:
    virtual ~JavoCommandListener() = default;
    virtual void onReceiveJavoCommand(const std::string& name, int value) = 0;
    virtual void onReceiveJavoCommand(const std::string& name, const std::string& text) = 0;
};

class JavoCommandHandler {
public:
    class Impl;

    explicit JavoCommandHandler(QvSysexHandler::Clock clock = std::chrono::steady_clock::now);
    ~JavoCommandHandler();
    JavoCommandHandler(const JavoCommandHandler&) = delete;
    JavoCommandHandler& operator=(const JavoCommandHandler&) = delete;

    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

class JavoCommandHandler::Impl final : public QvSysexPacketListener {
public:
    explicit Impl(QvSysexHandler::Clock clock);
    // Closes the ports before anything else goes, so no delivery still
    // running reaches a half-destroyed object.
    ~Impl() override;

    // Both register the packet with empty actions: a reply only retires it.
    void RequestDeviceValue(qvsysex::CommandCategory category);
    // Values outside 0..127 are clamped: byte 7 must stay a data byte.
    void SetDeviceValue(qvsysex::CommandCategory category, int value);

    // Device reports of a named category go to the command listener.
    void HandleCommandMessage(const qvsysex::MessagePacket& packet) override;

    // Null detaches. Waits for a listener call in progress, so once it
    // returns the previous listener hears nothing more.
    void setCommandListener(JavoCommandListener* listener);

    QvSysexHandler& sysexHandler() { return *m_sysexHandler; }

private:
    std::unique_ptr<QvSysexHandler> m_sysexHandler;
    std::mutex m_listenerMutex;
    JavoCommandListener* m_commandListener = nullptr;
};
