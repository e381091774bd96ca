/*
 * Runs the processor as a host would: it is queried, bound to the engine, and then given audio,
 * MIDI and tempo in blocks. Two helpers carry the audio tests, one that sets the layout and
 * prepares a processor and one that feeds channels through in blocks and collects the host buffer.
 * Expected sound comes from comparing two processors with each other and not from stored samples.
 * Tests that wait for a report in the editor pump the message loop, since it arrives later from
 * another thread. The current sample rate is static and so shared by all processors.
 */
#include "ProcessorFakes.h"

#include "support/AllocationCounter.h"
#include "support/LogCapture.h"

#include "core/ProductConstant.h"

#include "QvAudioSDK/AudioProcessorManager/AudioProcessorManagerImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

namespace {

// A processor laid out for the host's channel counts and prepared.
std::unique_ptr<QvAudioProcessor> prepared(int inputs, int outputs, double rate = 48000.0, int block = 512)
{
    auto processor = std::make_unique<QvAudioProcessor>();
    // prepareToPlay takes no channel counts, so the layout has to be set first.
    processor->setPlayConfigDetails(inputs, outputs, rate, block);
    processor->prepareToPlay(rate, block);
    return processor;
}

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> samples(static_cast<std::size_t>(n));
    for (auto& s : samples)
        s = uniform(random);
    return samples;
}

// Runs the channels through in blocks; returns the host buffer's channels.
std::vector<std::vector<float>> run(QvAudioProcessor& processor, std::vector<std::vector<float>> channels, int block)
{
    // The first channel sets the length; there must be at least one, and the others must be no
    // shorter.
    const int n = static_cast<int>(channels[0].size());
    // JUCE processes in place, so one buffer carries inputs and outputs and needs the larger
    // count. With 2 in and 1 out, two channels come back and only the first is output.
    const int hostChannels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    std::vector<std::vector<float>> out(static_cast<std::size_t>(hostChannels), std::vector<float>(n));
    juce::AudioBuffer<float> buffer(hostChannels, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < n; start += block) {
        // The last block may be short: 1000 samples in blocks of 512 run as 512 and 488.
        const int len = std::min(block, n - start);
        buffer.setSize(hostChannels, len, false, false, true);
        // Host channels beyond those passed in must start silent and not hold the previous block's
        // output.
        buffer.clear();
        for (int c = 0; c < static_cast<int>(channels.size()) && c < hostChannels; ++c)
            buffer.copyFrom(c, 0, channels[static_cast<std::size_t>(c)].data() + start, len);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < hostChannels; ++c)
            std::copy_n(buffer.getReadPointer(c), len, out[static_cast<std::size_t>(c)].data() + start);
    }
    return out;
}

juce::MidiBuffer controlChange(int controller, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::controllerEvent(1, controller, value), 0);
    return midi;
}

} // namespace

TEST(QvAudioProcessorHost, AnswersTheHostAsAnEffectWithoutParameters)
{
    QvAudioProcessor processor;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(processor.getName(), "Lumora");
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    EXPECT_EQ(processor.getProgramName(0), "");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_EQ(processor.getNumParameters(), 0);
    // There is no parameter 3, yet the host may ask: the name falls back to the index and the
    // value to 0.
    EXPECT_EQ(processor.getParameterName(3), "3");
    EXPECT_EQ(processor.getParameter(3), 0.0f);
    EXPECT_EQ(processor.getParameterText(0), "0.000000");
    EXPECT_EQ(processor.getInputChannelName(0), "1");
    EXPECT_EQ(processor.getOutputChannelName(1), "2");
    EXPECT_TRUE(processor.isInputChannelStereoPair(0));
    EXPECT_TRUE(processor.isOutputChannelStereoPair(0));
#pragma GCC diagnostic pop
    ASSERT_EQ(processor.getBusCount(true), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getBus(true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    // No editor is installed in this build.
    EXPECT_FALSE(processor.hasEditor());
    EXPECT_EQ(processor.createEditor(), nullptr);
}

TEST(QvAudioProcessorConstruction, BindsTheModelsToTheEngine)
{
    QvAudioProcessor processor;
    auto* engine = processor.engine();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->getMuteState());
    EXPECT_FLOAT_EQ(engine->doubler()->paramValue(0), 0.1764706f);
    EXPECT_FLOAT_EQ(engine->input()->paramValue(2), 0.5f);
    EXPECT_FLOAT_EQ(engine->output()->paramValue(2), 0.8f);
    // The pointers are compared and not the values: model and engine must share one object, or an
    // edit in one would not reach the other.
    EXPECT_EQ(processor.liveSigPathModel().m_liveSigPath, engine->liveSigPath());
    EXPECT_EQ(processor.appModel().bottomBar()->noiseGate().core(), engine->noiseGate());
    EXPECT_EQ(processor.offlineRenderer().buffer.numChannels(), 2);
    // The buffer holds 0.3 seconds at the shared rate, which earlier tests may have changed: 13230
    // samples at 44100 Hz, 14400 at 48000 Hz.
    EXPECT_EQ(processor.offlineRenderer().buffer.numSamples(),
              static_cast<int>(QvAudioProcessor::currentSampleRate.load() * 0.3f));
    EXPECT_NE(processor.presetMenuManager(), nullptr);
}

TEST(QvAudioProcessorBlocks, PrepareRunsTheDspAtSupportedRatesOnly)
{
    struct Row {
        double hostRate;
        float dspRate;
        bool supportedLine;
    };
    // A rate that is not supported runs the DSP at 44100 Hz, whether the host's is higher (192000)
    // or lower (22050).
    for (const Row row : {Row{192000.0, 44100.0f, false}, Row{48000.0, 48000.0f, true}, Row{96000.0, 96000.0f, true},
                          Row{22050.0, 44100.0f, false}}) {
        LogCapture log;
        auto processor = prepared(2, 2, row.hostRate, 256);
        EXPECT_EQ(QvAudioProcessor::currentSampleRate.load(), row.dspRate) << row.hostRate;
        const auto& engine = static_cast<qv::tarn::AudioProcessorManagerImpl&>(*processor->engine());
        EXPECT_EQ(engine.systemParam().sampleRate, static_cast<int>(row.dspRate));
        EXPECT_EQ(engine.systemParam().maxBlockSize, 256);
        EXPECT_EQ(log.startingWith("DEBUG|audio|" + fmt::format("{} is a supported sample rate", row.hostRate)).size(),
                  row.supportedLine ? 1u : 0u);
    }
    // The rate is static and outlives this processor, so it is put back for the tests that follow.
    QvAudioProcessor::currentSampleRate = 44100.0f;
}

TEST(QvAudioProcessorBlocks, InputsAreAdaptedToTheEnginesStereoPair)
{
    const auto left = noise(2048, 1);
    const auto right = noise(2048, 2);
    std::vector<float> mid(left.size());
    // Written as a half-plus-half sum, since the outputs are later compared for exact equality.
    // Samples 0.4 and -0.2 give 0.1 on both engine inputs.
    for (std::size_t i = 0; i < mid.size(); ++i)
        mid[i] = 0.5f * left[i] + 0.5f * right[i];

    auto mono = prepared(1, 2);
    const auto monoOut = run(*mono, {left}, 512);
    auto duplicated = prepared(2, 2);
    // Mode 1 passes the two inputs on separately; the default mode 0 mixes them.
    duplicated->m_inputMode = 1;
    const auto duplicatedOut = run(*duplicated, {left, left}, 512);
    EXPECT_EQ(monoOut, duplicatedOut) << "a mono input feeds both engine inputs";

    auto mixed = prepared(2, 2);
    const auto mixedOut = run(*mixed, {left, right}, 512);
    auto midInput = prepared(1, 2);
    const auto midOut = run(*midInput, {mid}, 512);
    EXPECT_EQ(mixedOut, midOut) << "input mixing feeds (L+R)/2 to both";

    auto separate = prepared(2, 2);
    separate->m_inputMode = 1;
    EXPECT_NE(run(*separate, {left, right}, 512), mixedOut);
}

TEST(QvAudioProcessorBlocks, MonoOutputGetsHalfTheSumAndMuteGivesSilence)
{
    const auto left = noise(1024, 3);
    const auto right = noise(1024, 4);
    auto stereo = prepared(2, 2);
    stereo->m_inputMode = 1;
    const auto stereoOut = run(*stereo, {left, right}, 256);
    auto mono = prepared(2, 1);
    mono->m_inputMode = 1;
    const auto monoOut = run(*mono, {left, right}, 256);
    // The host buffer keeps two channels because there are two inputs; channel 0 alone carries the
    // mono output.
    ASSERT_EQ(monoOut.size(), 2u);
    // Both processors get the same input and mode, so the stereo run predicts the mono one:
    // outputs 0.3 and 0.1 must give 0.2.
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(monoOut[0][i], 0.5f * stereoOut[0][i] + 0.5f * stereoOut[1][i]) << i;

    auto muted = prepared(2, 2);
    muted->engine()->muteOutput(true);
    // Mute has no fade here: the samples must be exactly zero from the first one on.
    for (const auto& channel : run(*muted, {left, right}, 256))
        for (float s : channel)
            ASSERT_EQ(s, 0.0f);
}

TEST(QvAudioProcessorBlocks, MidiIsForwardedOnlyWhenTheBlockHasSomeEvenWithoutAudio)
{
    auto processor = prepared(2, 2);
    FakeEditor* editor = attachFakeEditor(*processor);
    ASSERT_NE(editor, nullptr);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer empty;
    processor->processBlock(buffer, empty);
    EXPECT_EQ(processor->midiJobsPosted(), 0u);

    // A block without samples still hands its MIDI on; the controller reaches
    // the editor's parameter hook on the job worker.
    juce::AudioBuffer<float> none(2, 0);
    auto cc = controlChange(21, 99);
    processor->processBlock(none, cc);
    // The job worker runs on its own time, so the test waits for the event instead of checking at
    // once.
    EXPECT_TRUE(pumpUntil([&] { return editor->has("midi 21 99"); }));
    EXPECT_EQ(processor->midiJobsPosted(), 1u);
}

TEST(QvAudioProcessorBlocks, WithoutInputChannelsTheBufferIsLeftAsPassed)
{
    auto processor = std::make_unique<QvAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::disabled());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(processor->setBusesLayout(layout));
    processor->prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), 0.25f, 64);
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    // The last sample of the second channel still has the fill value, so the block was neither
    // cleared nor processed.
    EXPECT_EQ(buffer.getSample(1, 63), 0.25f);
}

TEST(QvAudioProcessorBlocks, HostTempoWaitsWhileTheTempoLockIsHeldElsewhere)
{
    auto processor = prepared(2, 2);
    processor->bpmManager().lock()->setHostMode(processor->engine());
    FixedPlayHead head;
    head.tempo = 133.0;
    processor->setPlayHead(&head);
    const auto input = noise(256, 5);
    {
        // Holds the tempo lock to the end of this scope while another thread runs the audio. That
        // the join returns shows that processBlock does not wait for the lock; it goes on without
        // the host's tempo instead.
        auto held = processor->bpmManager().lock();
        std::vector<std::vector<float>> out;
        std::thread audio([&] { out = run(*processor, {input, input}, 256); });
        audio.join();
        float energy = 0.0f;
        for (float s : out[0])
            energy += s * s;
        EXPECT_GT(energy, 0.0f) << "audio runs while the lock is held";
        EXPECT_NE(processor->engine()->getBpm(), 133.0);
    }
    // The outbox's thread also takes the lock briefly (to read the status it
    // reports), so a single block may still find it busy.
    const auto longer = noise(256 * 40, 5);
    run(*processor, {longer, longer}, 256);
    EXPECT_EQ(processor->engine()->getBpm(), 133.0);
    // The play head is declared after the processor and so destroyed first; clearing the pointer
    // keeps the processor from holding a dead one.
    processor->setPlayHead(nullptr);
}

TEST(QvAudioProcessorBlocks, HostTempoStatusReachesThePageOffTheAudioThread)
{
    auto processor = prepared(2, 2);
    FakeEditor* editor = attachFakeEditor(*processor);
    processor->bpmManager().lock()->setHostMode(processor->engine());
    FixedPlayHead head;
    head.tempo = 125.0;
    processor->setPlayHead(&head);
    run(*processor, {noise(64, 6), noise(64, 7)}, 64);
    EXPECT_TRUE(pumpUntil([&] {
        return editor->has(R"(script Native.onNativeNotify('AudioProcessorManager.BpmChanged', {"bpm":125.0,"mode":"host"}))");
    }));
    processor->setPlayHead(nullptr);
}

TEST(QvAudioProcessorBlocks, FatalOutputIsReportedOnce)
{
    auto processor = prepared(2, 2);
    FakeEditor* editor = attachFakeEditor(*processor);
    processor->reportFatalOutput();
    processor->reportFatalOutput();
    EXPECT_TRUE(pumpUntil([&] { return editor->has("script Native.onNativeNotify('Audio.FatalOutput')"); }));
    // The first report has arrived by now; pumping a little longer gives a wrong second one time
    // to show up before the count.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    const auto entries = editor->entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "script Native.onNativeNotify('Audio.FatalOutput')"), 1);
}

TEST(QvAudioProcessorBlocks, PostedTasksDoNotOutliveTheProcessor)
{
    auto processor = prepared(2, 2);
    attachFakeEditor(*processor);
    processor->reportFatalOutput();
    // Give the outbox its moment to post, then destroy before the message
    // loop runs the task.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // must not touch the dead processor
}

TEST(QvAudioProcessorBlocks, RoutingStateFollowsInputMixing)
{
    auto processor = prepared(2, 2);
    FakeEditor* editor = attachFakeEditor(*processor);
    processor->m_inputMode = 1;
    // Setting the mode alone does not touch the doubler; this call works out its state and tells
    // the editor.
    processor->updateIORoutingState();
    EXPECT_FALSE(processor->appModel().bottomBar()->doubler().enabled());
    EXPECT_EQ(editor->entries().back(),
              R"(notify ioRoutingState {"doubler":{"enabled":false},"inputMode":{"enabled":true}})");
    processor->m_inputMode = 0;
    processor->updateIORoutingState();
    EXPECT_TRUE(processor->appModel().bottomBar()->doubler().enabled());

    // With a single input the doubler stays enabled even in mode 1; in these cases it is switched
    // off only by two inputs that are kept separate.
    auto mono = prepared(1, 2);
    mono->m_inputMode = 1;
    mono->updateIORoutingState();
    EXPECT_TRUE(mono->appModel().bottomBar()->doubler().enabled());
}

TEST(QvAudioProcessorBlocks, UnchangedChannelCountsOnlyLog)
{
    auto processor = prepared(2, 2);
    LogCapture log;
    processor->numChannelsChanged();
    EXPECT_TRUE(log.contains("DEBUG|system|numChannelsChanged: Skip channel change"));
}

TEST(QvAudioProcessorBlocks, ProcessBlockAllocatesNothingAtAnyBlockLengthUpToThePrepared)
{
    constexpr int maxBlock = 4096;
    auto processor = prepared(2, 2, 48000.0, maxBlock);
    juce::AudioBuffer<float> buffer(2, maxBlock);
    const auto input = noise(maxBlock, 8);
    juce::MidiBuffer midi;
    midi.ensureSize(256);
    std::mt19937 random(9);
    std::uniform_int_distribution<int> lengths(1, maxBlock);
    // Covers the smallest and largest blocks, lengths beside a power of two, and a drop from 4096
    // to 1; 40 random lengths follow.
    std::vector<int> sizes{1, 2, 3, 64, 127, 128, 4095, 4096, 1};
    for (int i = 0; i < 40; ++i)
        sizes.push_back(lengths(random));
    for (int n : sizes) {
        buffer.setSize(2, n, false, false, true);
        buffer.copyFrom(0, 0, input.data(), n);
        buffer.copyFrom(1, 0, input.data(), n);
        midi.clear();
        // Lengths divisible by 3 carry a controller event, so the MIDI path is counted too: 4095
        // sends the value 4095 % 128 = 127.
        if (n % 3 == 0)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, n % 128), 0);
        // Counting starts after the buffer and MIDI are filled, so that setup is not charged to
        // processBlock.
        AllocationScope scope;
        processor->processBlock(buffer, midi);
        ASSERT_EQ(scope.count(), 0u) << "block of " << n;
    }
}
