/*
 * Stands between a host window and the shared editor component: size changes and command messages
 * that reach the wrapper are passed on to the borrowed child, and destruction detaches that child
 * first.
 */
#include "core/Processor/QvAudioEditorWrapper.h"

#include "base/Log.h"
#include "core/Processor/ProcessorEditor.h"

namespace {
const qv::log::Logger systemLogger{"system"};
}

QvAudioEditorWrapper::QvAudioEditorWrapper(juce::AudioProcessor& processor) : juce::AudioProcessorEditor(processor) {}

QvAudioEditorWrapper::~QvAudioEditorWrapper()
{
    systemLogger.debug("QvAudioEditorWrapper destructor {}", reinterpret_cast<std::uintptr_t>(this));
    // Counting down keeps the remaining indexes valid; removeChildComponent detaches a child
    // without deleting it.
    for (int i = getNumChildComponents(); --i >= 0;)
        removeChildComponent(i);
    editor = nullptr;
}

void QvAudioEditorWrapper::resized()
{
    if (editor != nullptr)
        if (auto* child = editor->component())
            child->setBounds(child->getX(), child->getY(), getWidth(), getHeight());
}

void QvAudioEditorWrapper::handleCommandMessage(int commandId)
{
    if (editor != nullptr)
        if (auto* child = editor->component())
            child->postCommandMessage(commandId);
}
