#pragma once

// What the processor needs of its editor (the plug-in window's page host):
// the page scripts it sends, the preview it ends before saving, the page
// reload after a restore and the MIDI-driven parameter changes. The editor
// implements it; until it exists the processor runs without one, and tests
// install a recording fake through QvAudioProcessor::setEditorFactory.
//
// Every call comes on the message thread except processMidiAndNotify (the
// processor's job worker).
#include <json/value.h>

namespace juce {
class AudioProcessorEditor;
}

#include <string>

class IProcessorEditor {
public:
    virtual ~IProcessorEditor() = default;

    virtual bool hasWebview() const = 0;
    virtual bool pageLoaded() const = 0;
    // Evaluates a page script in the web view, if there is one.
    virtual void evaluateScript(const std::string& script) = 0;
    // "Native.onNativeNotify" with the event and the value's styled text.
    virtual void notifyWebview(const std::string& event, const Json::Value& value) = 0;
    // Ends a running preset preview (the "LivePresets" family's record and
    // the live model's preview), so the preview is never saved.
    virtual void stopPresetPreview() = 0;
    virtual void reloadPage() = 0;
    // Applies a controller change to the live chain and queues the changed
    // parameters for the page.
    virtual void processMidiAndNotify(int controllerNumber, int value) = 0;
    // Queues a MIDI behaviour's message ("MIDIControlTriggered") for the
    // page's notification thread.
    virtual void insertBehaviorMessage(const std::string& behaviorName, const Json::Value& parameter) = 0;

    // The component a host window shows through the processor's wrapper;
    // null for an editor without one (no window then opens).
    virtual juce::AudioProcessorEditor* component() { return nullptr; }
    // A window has just been opened on the editor: tells the page.
    virtual void windowShowOnOpen() {}
};
