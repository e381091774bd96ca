/*
 * Decides whether the controller is present and keeps its MIDI ports open. Each timerCallback
 * matches audio device names, then MIDI port names, calls reopenPorts if a list position differs
 * from the stored one, and reports through setConnected. An index of -1 means that no successful
 * opening is on record, which makes the next check that finds both ports open them.
 */
#include "QvAudioSDK/JavoIntegration/JavoConnectionHandler.h"

#include "QvAudioSDK/log/EngineLog.h"

namespace javo {
namespace {

// Leaves bytes outside A to Z alone, whatever the locale, so UTF-8 text in a device name passes
// through unchanged.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int findPort(const std::vector<MidiPortInfo>& ports)
{
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (equalsIgnoringCase(ports[i].name, k_javoDeviceName))
            return static_cast<int>(i);
    return -1;
}

// The lists are scanned again between finding an index and using it, so the index may no longer
// fit. The empty identifier then makes the opening return null.
std::string identifierAt(const std::vector<MidiPortInfo>& ports, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < ports.size() ? ports[index].identifier : std::string();
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// "Line (Quorvane Javo)" matches "Quorvane Javo", but "Quorvane Javo2" does not, because a digit
// follows directly. A rejected position does not end the search: a later occurrence can still
// match.
bool containsWholePhraseIgnoringCase(std::string_view text, std::string_view phrase)
{
    // An empty phrase would otherwise match at the first position of most texts.
    if (phrase.empty() || phrase.size() > text.size())
        return false;
    for (std::size_t at = 0; at + phrase.size() <= text.size(); ++at) {
        if (!equalsIgnoringCase(text.substr(at, phrase.size()), phrase))
            continue;
        const bool clearBefore = at == 0 || !isAsciiLetterOrDigit(text[at - 1]);
        const std::size_t end = at + phrase.size();
        const bool clearAfter = end == text.size() || !isAsciiLetterOrDigit(text[end]);
        if (clearBefore && clearAfter)
            return true;
    }
    return false;
}

std::string GetJavoIOInstanceName(const std::vector<std::string>& names)
{
    for (const auto& name : names)
        if (containsWholePhraseIgnoringCase(name, k_javoDeviceName) ||
            containsWholePhraseIgnoringCase(name, k_javoDeviceName2))
            return name;
    return {};
}

} // namespace javo

JavoConnectionHandler::JavoConnectionHandler(IJavoDevices& devices, QvSysexHandler::Clock clock)
    : m_commandHandler(std::make_unique<JavoCommandHandler>(std::move(clock))), m_devices(devices)
{
}

JavoConnectionHandler::~JavoConnectionHandler()
{
    m_commandHandler.reset();
}

void JavoConnectionHandler::timerCallback()
{
    // Also keeps the rule of replacePorts that one caller at a time exchanges the ports.
    std::lock_guard check(m_checkMutex);
    const AudioDeviceNames audio = m_devices.audioDeviceNames();
    if (javo::GetJavoIOInstanceName(audio.inputs).empty() || javo::GetJavoIOInstanceName(audio.outputs).empty()) {
        setConnected(false);
        // Forgetting the positions forces a reopening when the device returns, even if it comes
        // back at the same places in the lists.
        m_inputIndex = -1;
        m_outputIndex = -1;
        return;
    }

    const int inputIndex = javo::findPort(m_devices.midiInputs());
    const int outputIndex = javo::findPort(m_devices.midiOutputs());
    if (inputIndex < 0 || outputIndex < 0)
        return;
    if (inputIndex != m_inputIndex || outputIndex != m_outputIndex)
        reopenPorts(inputIndex, outputIndex);
    setConnected(true);
}

// Opens both ports before handing them over. The input arrives stopped, and replacePorts starts it
// once both are installed.
void JavoConnectionHandler::reopenPorts(int inputIndex, int outputIndex)
{
    QvSysexHandler& sysex = m_commandHandler->impl().sysexHandler();
    auto input = m_devices.openInput(javo::identifierAt(m_devices.midiInputs(), inputIndex), sysex);
    auto output = m_devices.openOutput(javo::identifierAt(m_devices.midiOutputs(), outputIndex));
    if (sysex.replacePorts(std::move(input), std::move(output))) {
        m_inputIndex = inputIndex;
        m_outputIndex = outputIndex;
        return;
    }
    // With both at -1 the next check sees a difference and tries again. The old ports are gone by
    // now, since replacePorts installs what it is given even when one is null.
    m_inputIndex = -1;
    m_outputIndex = -1;
    qv::engine::log(qv::engine::LogLevel::Error, qv::engine::category::kSystem, "Failed to open JAVO Midi port.");
}

void JavoConnectionHandler::setConnectionListener(JavoConnectionEventListener* listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_connectionListener = listener;
}

// Without a listener the flag does not move, so one attached later still hears of a present device
// at the next check. The listener runs under the mutex and must not call setConnectionListener.
void JavoConnectionHandler::setConnected(bool connected)
{
    std::lock_guard lock(m_listenerMutex);
    if (m_connectionListener == nullptr || m_connected == connected)
        return;
    // Set before the call, so isConnected() already gives the new state inside the listener.
    m_connected = connected;
    m_connectionListener->onJavoConnectStateChanged(connected);
}
