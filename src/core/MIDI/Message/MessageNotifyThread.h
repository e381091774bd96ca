#pragma once

// The page notification thread ("MessageNotifyThread"): empties the mailbox
// in cycles and sends each cycle to the page, at most one cycle every 70 ms:
//   1. every queued control or empty message as "MIDIControlTriggered",
//      in posting order;
//   2. the changed parameters as one "audioProcessor.panelParamChanged"
//      array, one object per effect in address order, each parameter's value
//      read from the effect at sending time;
//   3. the last channel selection of the cycle as "MIDIControlTriggered".
// It sleeps while the mailbox is empty.
//
// Stopping never needs to kill the thread: stop() wakes both of its waits,
// the loop checks its run flag before every event, and the web view's
// evaluateScript never waits for the message thread or the page.
#include "core/MIDI/Message/MessageNotifyData.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

class LiveSigPathModel;

namespace qv {
class IWebview;
}

class MessageNotifyThread : public juce::Thread {
public:
    static constexpr int kCycleMs = 70;
    // The power switch, reported through "active" rather than as a parameter.
    static constexpr int kPowerParameter = 997;

    // data and liveSigPath must outlive the thread; webview may be null
    // (then nothing is sent, the mailbox is still emptied).
    MessageNotifyThread(MessageNotifyData* data, qv::IWebview* webview, LiveSigPathModel* liveSigPath);
    ~MessageNotifyThread() override;

    // Clears the run flag, drops the queued work, wakes the thread and waits
    // until it has returned. Safe to call twice, and before the start.
    void stop();

    // Cuts the pause between two cycles short (the next cycle starts at
    // once, or the next pause is skipped when none is running); a thread
    // sleeping on an empty mailbox is not woken.
    void endPause() { notify(); }

    void run() override;
    // "Native.onNativeNotify('<name>',<payload>)": the payload goes in as it
    // is, with no blank after the comma.
    void emit(const std::string& name, const std::string& payload);

    std::atomic<bool> running{true};
    MessageNotifyData* data;
    qv::IWebview* webview;
    LiveSigPathModel* liveSigPath;

private:
    bool keepRunning() const { return running.load() && !threadShouldExit(); }
    void sendParameterReport(const MessageNotifyData::ParamChanges& changes);
};
