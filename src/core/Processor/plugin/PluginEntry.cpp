// The wrappers' way in: every plug-in instance is one processor, and its
// one editor is the page host. The preset library and the versions of the
// installed factory presets are installed once, before the first processor.
#include "core/PresetMenu/PresetMenu.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/QvAudioEditor/QvAudioEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    static const bool installed = [] {
        QvAudioProcessor::setEditorFactory(
            [](QvAudioProcessor& processor) { return std::make_unique<QvAudioEditor>(&processor); });
        qv::setPresetMenuManagerFactory([] { return std::make_unique<qv::PresetMenu>(); });
        qv::setPresetVersionInfoReader([] { return qv::PresetMenu::getVersionInfo(); });
        return true;
    }();
    (void)installed;
    return new QvAudioProcessor();
}
