#pragma once

// What a host window holds: a fresh wrapper per window that borrows the
// processor's one editor as its child. Closing the window destroys only the
// wrapper; the editor and its page live on for the next window.
#include <juce_audio_processors/juce_audio_processors.h>

class IProcessorEditor;

class QvAudioEditorWrapper : public juce::AudioProcessorEditor {
public:
    explicit QvAudioEditorWrapper(juce::AudioProcessor& processor);
    // Lets go of the editor without deleting it.
    ~QvAudioEditorWrapper() override;

    void resized() override;
    void handleCommandMessage(int commandId) override;

    IProcessorEditor* editor = nullptr;
};
