/*
 * Fills and empties the mailbox under its lock; each addition ends in wake().
 */
#include "core/MIDI/Message/MessageNotifyData.h"

void MessageNotifyData::updateParam(const qv::FxIndex& index, int parameterId, float value)
{
    const juce::ScopedLock guard(lock);
    paramChanges[index][parameterId] = value;
    wake();
}

void MessageNotifyData::post(std::shared_ptr<QvMessage> message)
{
    const juce::ScopedLock guard(lock);
    messages.push_back(std::move(message));
    wake();
}

void MessageNotifyData::clear()
{
    // Leaves `outgoing` alone: messages already moved there are not recalled.
    const juce::ScopedLock guard(lock);
    messages.clear();
    paramChanges.clear();
}

void MessageNotifyData::wake()
{
    // Setting the flag under wakeMutex keeps a waiter that tests it from missing the notification.
    std::lock_guard guard(wakeMutex);
    wakeSignalled = true;
    wakeCondition.notify_all();
}
