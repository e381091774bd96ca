/*
 * Checks the levels that the volume timer reports for the page. Blocks of a constant level go
 * through a real processor with a chosen bus layout, and the timer then reads the processor's
 * input and output levels. timerCallback is called directly, so no test depends on real time.
 */
#include "core/QvAudioEditor/VolumeTimer.h"

#include "ProcessorFakes.h"

#include "QvAudioSDK/AudioProcessorManager/IAudioProcessorManager.h"

#include <gtest/gtest.h>

namespace {

// Runs one block of the given level (every sample) through a processor laid
// out for the host's channel counts.
void playBlock(QvAudioProcessor& processor, float level)
{
    // The host's buffer serves for input and output alike, so it needs the larger count: 2 for
    // mono in and stereo out.
    const int channels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer(channels, 512);
    for (int c = 0; c < processor.getTotalNumInputChannels(); ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), level, 512);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

// Any count other than 1 means stereo. The layout is set before prepareToPlay, since JUCE allows
// bus changes only while the processor is not prepared.
std::unique_ptr<QvAudioProcessor> laidOut(int inputs, int outputs)
{
    auto processor = std::make_unique<QvAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor->setBusesLayout(layout));
    processor->prepareToPlay(48000.0, 512);
    return processor;
}

TEST(VolumeTimer, SilenceReadsZeroAndMonoBusesAreJudgedEachOnItsOwn)
{
    auto processor = laidOut(1, 2);
    playBlock(*processor, 0.0f);
    const auto value = util::VolumeTimer(processor.get(), 160).currentValue();
    // A mono bus still has a "right" member, which reads 0, so the page finds the same members in
    // both layouts.
    EXPECT_EQ(value, nlohmann::json::parse(R"({"input": {"isMono": true, "left": 0.0, "right": 0.0},
                                               "output": {"isMono": false, "left": 0.0, "right": 0.0}})"));
}

TEST(VolumeTimer, FullScaleAfterTheInputGainReadsOne)
{
    auto processor = laidOut(2, 2);
    // Above full scale, so the gain's glide toward 0 dB still ends at the top.
    for (int i = 0; i < 10; ++i)
        playBlock(*processor, 2.0f);
    // Ten blocks are 5120 samples, about 107 ms at 48000 Hz. The level of 2.0 must read as exactly
    // 1.0, the top of the scale.
    const auto value = util::VolumeTimer(processor.get(), 160).currentValue();
    EXPECT_EQ(value["input"]["left"], 1.0);
    EXPECT_EQ(value["input"]["right"], 1.0);
    EXPECT_FALSE(value["input"]["isMono"].get<bool>());
}

TEST(VolumeTimer, SendsTheUpdateEventOnlyThroughAnEditorWithAWebView)
{
    auto processor = laidOut(2, 2);
    util::VolumeTimer timer(processor.get(), 160);
    // Also shows that a tick without an editor does no harm.
    timer.timerCallback(); // no editor: built, nothing sent
    FakeEditor* editor = attachFakeEditor(*processor);
    timer.timerCallback();
    const auto entries = editor->entries();
    // Only the second tick may have sent something; the first is not made up for once an editor
    // exists.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "script Native.onNativeNotify('VolumeTimer.update', "
                          "{\"input\":{\"isMono\":false,\"left\":0.0,\"right\":0.0},"
                          "\"output\":{\"isMono\":false,\"left\":0.0,\"right\":0.0}})");
}

} // namespace
