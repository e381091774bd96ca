#pragma once

// The mailbox between the threads that handle MIDI and the page
// notification thread: behaviour messages for the page, and the effect
// parameters that MIDI changed since the last batch.
//
// Lock order: `lock` before `wakeMutex`. Producers change the mailbox and
// wake the thread under `lock`, so a wake-up cannot fall between the
// thread's emptiness check and its wait.
#include "core/MIDI/Message/QvMessage.h"

#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroup.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

// Effect addresses in the order the page lists them: group, channel, index.
struct FxIndexOrder {
    bool operator()(const qv::FxIndex& a, const qv::FxIndex& b) const
    {
        return std::tie(a.group, a.channel, a.index) < std::tie(b.group, b.channel, b.index);
    }
};

class MessageNotifyData {
public:
    using ParamChanges = std::map<qv::FxIndex, std::map<int, float>, FxIndexOrder>;

    // Records value as the latest of the parameter at the address (a burst
    // costs one entry per parameter), then wakes the thread.
    void updateParam(const qv::FxIndex& index, int parameterId, float value);
    // Queues a behaviour message, then wakes the thread.
    void post(std::shared_ptr<QvMessage> message);
    // Drops every queued message and parameter change.
    void clear();
    // Sets the wake flag and wakes every waiter.
    void wake();

    juce::CriticalSection lock;
    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    std::atomic<bool> wakeSignalled{false};
    std::deque<std::shared_ptr<QvMessage>> messages;  // oldest first
    std::deque<std::shared_ptr<QvMessage>> outgoing;  // the notification thread's own
    ParamChanges paramChanges;
};
