// The wrappers' way in: every plug-in instance is one processor.
#include "core/Processor/QvAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QvAudioProcessor();
}
