/*
 * Drains the shared mailbox in a loop and turns what it finds into script calls on the page. Each
 * pass takes the queued messages and parameter changes out under the mailbox lock and sends them
 * after releasing it, so the lock is not held during a web view call. Parameter changes only say
 * which values to report; the values are read from the live effects under a read lock. The run
 * check is repeated between sends, so a stop takes effect without the rest of the cycle going out.
 */
#include "core/MIDI/Message/MessageNotifyThread.h"

#include "base/Log.h"
#include "core/QvModel/LiveSigPathModel.h"
#include "core/WebView/IWebview.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/util/ReadWriteLock.h"

#include <json/value.h>
#include <json/writer.h>

namespace {

const qv::log::Logger systemLogger{"system"};
const qv::log::Logger sigpathLogger{"sigpath"};

std::string styled(const Json::Value& value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    return writer.write(value);
}

} // namespace

MessageNotifyThread::MessageNotifyThread(MessageNotifyData* d, qv::IWebview* w, LiveSigPathModel* model)
    : juce::Thread("MessageNotifyThread"), data(d), webview(w), liveSigPath(model)
{
}

MessageNotifyThread::~MessageNotifyThread()
{
    // The thread has to be gone before the members are destroyed, because run() still uses them
    // through this object.
    stop();
}

void MessageNotifyThread::stop()
{
    // The flag falls before the wake-ups, so that a thread they rouse finds keepRunning() false
    // and leaves the loop instead of going back to sleep.
    running = false;
    data->clear();
    data->wake();
    signalThreadShouldExit();
    // Ends the pause at the bottom of run(), which sleeps on the thread's own event and not on the
    // mailbox condition.
    notify();
    // Both waits end at once on the wake-ups above and no send waits for
    // another thread, so the thread returns well within the limit; it is
    // never killed, as a killed thread could leave a lock held.
    if (!waitForThreadToExit(5000)) {
        systemLogger.warn("MessageNotifyThread is slow to stop; still waiting");
        waitForThreadToExit(-1);
    }
}

void MessageNotifyThread::emit(const std::string& name, const std::string& payload)
{
    if (webview != nullptr)
        webview->evaluateScript("Native.onNativeNotify('" + name + "'," + payload + ")");
}

void MessageNotifyThread::run()
{
    systemLogger.debug("start MessageNotifyThread..");
    while (keepRunning()) {
        bool empty = false;
        {
            const juce::ScopedLock guard(data->lock);
            empty = data->messages.empty() && data->paramChanges.empty();
        }
        if (empty) {
            std::unique_lock guard(data->wakeMutex);
            // The mailbox lock is already released here, so work may arrive between the check and
            // this wait. The predicate is tested before sleeping: a signal already set ends the
            // wait at once.
            data->wakeCondition.wait(guard, [this] { return data->wakeSignalled.load() || !keepRunning(); });
            data->wakeSignalled = false;
        }
        if (!keepRunning())
            break;

        MessageNotifyData::ParamChanges changes;
        {
            const juce::ScopedLock guard(data->lock);
            for (auto& message : data->messages)
                data->outgoing.push_back(std::move(message));
            data->messages.clear();
            changes.swap(data->paramChanges);
            // Everything queued so far is taken in this cycle, so its signal is spent; left set,
            // it would cause one more pass over an empty mailbox.
            data->wakeSignalled = false;
        }

        std::string channelSelection;
        while (!data->outgoing.empty() && keepRunning()) {
            const std::shared_ptr<QvMessage> message = std::move(data->outgoing.front());
            data->outgoing.pop_front();
            if (message == nullptr)
                continue;
            // A later selection overwrites an earlier one. Control A, "switch.ch1", control B,
            // "switch.ch2" goes out as A, B, the parameter report, then "switch.ch2".
            if (message->type() == QvMessage::kChannelSelect)
                channelSelection = message->getData();
            else
                emit("MIDIControlTriggered", message->getData());
        }
        data->outgoing.clear();
        if (!changes.empty() && keepRunning())
            sendParameterReport(changes);
        if (!channelSelection.empty() && keepRunning())
            emit("MIDIControlTriggered", channelSelection);

        wait(kCycleMs);
    }
}

void MessageNotifyThread::sendParameterReport(const MessageNotifyData::ParamChanges& changes)
{
    Json::Value report(Json::arrayValue);
    {
        qv::LiveSigPathImpl* core = liveSigPath != nullptr ? liveSigPath->m_liveSigPath : nullptr;
        std::unique_ptr<qv::ScopedReadLock> read;
        // Held for the whole walk, since the effect pointers looked up below are used under it.
        // The inner block ends before emit(), so the script call runs without this lock.
        if (core != nullptr)
            read = std::make_unique<qv::ScopedReadLock>(core->lock());
        for (const auto& [address, parameters] : changes) {
            CFx* fx = core != nullptr ? core->getFxFromSigPathNoDecay(address) : nullptr;
            Json::Value entry(Json::objectValue);
            entry["index"]["group"] = address.group;
            entry["index"]["channel"] = address.channel;
            entry["index"]["index"] = address.index;
            if (fx == nullptr)
                sigpathLogger.warn("Effect pointer (fx) is null.");
            // An effect that is no longer found still gets its entry, as inactive and with 0.0 for
            // each parameter.
            entry["active"] = fx != nullptr && fx->IsActive();
            entry["parameters"] = Json::Value(Json::arrayValue);
            for (const auto& [id, recorded] : parameters) {
                // If only the power switch changed, the entry carries "active" and an empty
                // "parameters" array.
                if (id == kPowerParameter)
                    continue;
                if (fx == nullptr)
                    sigpathLogger.warn("Effect pointer (fx) is null.");
                Json::Value parameter(Json::objectValue);
                parameter["pid"] = id;
                // The value now, not the one recorded with the change.
                parameter["value"] = fx != nullptr ? static_cast<double>(fx->getParameter(id)) : 0.0;
                entry["parameters"].append(parameter);
            }
            report.append(entry);
        }
    }
    emit("audioProcessor.panelParamChanged", styled(report));
}
