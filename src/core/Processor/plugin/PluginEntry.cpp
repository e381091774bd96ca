// The wrappers' way in: every plug-in instance is one processor, and its
// one editor is the page host.
#include "core/Processor/QvAudioProcessor.h"
#include "core/QvAudioEditor/QvAudioEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    static const bool editorInstalled = [] {
        QvAudioProcessor::setEditorFactory(
            [](QvAudioProcessor& processor) { return std::make_unique<QvAudioEditor>(&processor); });
        return true;
    }();
    (void)editorInstalled;
    return new QvAudioProcessor();
}
