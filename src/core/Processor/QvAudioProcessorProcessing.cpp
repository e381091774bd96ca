// The host-facing real-time side of the processor: preparing, channel
// layouts and the block callback.
#include "core/DebugModeManager.h"
#include "base/Log.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/Singleton.h"

#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include "platform/ScopedFlushToZero.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const qv::log::Logger audioLogger{"audio"};
const qv::log::Logger systemLogger{"system"};

constexpr int kSupportedRates[] = {44100, 48000, 88200, 96000};
// Indexed by whether the host has exactly one output channel.
constexpr float kOutputGain[] = {1.0f, 0.5f};

} // namespace

bool QvAudioProcessor::isSupportedSampleRate(int rate)
{
    return std::find(std::begin(kSupportedRates), std::end(kSupportedRates), rate) != std::end(kSupportedRates);
}

qv::audioprocessor::SystemParam QvAudioProcessor::systemParamFor(int sampleRate)
{
    // maxBlockSize is left to the callers: prepareToPlay sets the new block size,
    // numChannelsChanged the last prepared one.
    qv::audioprocessor::SystemParam settings;
    settings.sampleRate = sampleRate;
    settings.reserved = 0;
    settings.inChannels = 2;
    settings.outChannels = 2;
    settings.changeMask = 32;
    // The tempo has a floor of 40: a value of 0 is passed on as 40, while 120 stays 120.
    // m_processorManager must exist here.
    settings.bpm = std::max(40.0, m_processorManager->getBpm());
    return settings;
}

void QvAudioProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    try {
        audioLogger.debug("QvAudioProcessor prepareToPlay, sampleRate={}, maximumExpectedSamplesPerBlock={}",
                          sampleRate, maximumExpectedSamplesPerBlock);
        // The cast drops a fraction, so 44100.5 counts as 44100. A rate of 192000 is not in the
        // list and becomes 44100 for the engine.
        int rate = static_cast<int>(sampleRate);
        if (isSupportedSampleRate(rate))
            audioLogger.debug("{} is a supported sample rate", sampleRate);
        else
            rate = 44100;
        audioLogger.debug("actual sample rate set to dsp is {}", rate);
        // The counts are stored so that numChannelsChanged can tell a real change from a repeated
        // call.
        m_numInputChannels = getTotalNumInputChannels();
        m_numOutputChannels = getTotalNumOutputChannels();
        audioLogger.debug("Set sigpath channels, input:{}, output:{}", m_numInputChannels, m_numOutputChannels);
        // With no channels in either direction, the shared rate, the block size and the buffers
        // stay as they were last prepared.
        if (m_numInputChannels <= 0 && m_numOutputChannels <= 0)
            return;
        currentSampleRate = static_cast<float>(rate);

        // Every block up to the host's largest then runs without allocating:
        // the engine and the channel buffers are sized for it here.
        const int maxBlock = std::max(1, maximumExpectedSamplesPerBlock);
        // Kept for numChannelsChanged, which is given no block size. The value is at least 1, even
        // if the host announces 0.
        m_preparedMaxBlock = maxBlock;
        qv::audioprocessor::SystemParam settings = systemParamFor(rate);
        settings.maxBlockSize = maxBlock;
        m_processorManager->setGlobalSystemParam(settings);
        // The engine works on a stereo pair whatever the host's layout, so both buffers are sized
        // for a mono host too.
        for (int c = 0; c < 2; ++c) {
            m_inputBuffers[static_cast<std::size_t>(c)].reserve(maxBlock);
            m_outputBuffers[static_cast<std::size_t>(c)].reserve(maxBlock);
        }
        // Load is measured against the host's rate, not the engine's: 480 samples at 192000 Hz
        // must be done in 2.5 ms.
        m_loadMeasurer.reset(sampleRate, maxBlock);
        // The developer switches are read once per process, before the first
        // processor exists.
        m_scanOutput = Singleton<qv::DebugModeManager>::GetInstance().devSettingsEnabled();
    } catch (const std::exception& e) {
        audioLogger.error("prepareToPlay failed: {}", e.what());
    }
}

void QvAudioProcessor::numChannelsChanged()
{
    try {
        const int inputs = getTotalNumInputChannels();
        const int outputs = getTotalNumOutputChannels();
        if (inputs == m_numInputChannels && outputs == m_numOutputChannels) {
            systemLogger.debug("numChannelsChanged: Skip channel change");
            return;
        }
        // Stored even when both are zero, so that channels coming back later count as a change.
        m_numInputChannels = inputs;
        m_numOutputChannels = outputs;
        if (inputs <= 0 && outputs <= 0)
            return;
        systemLogger.debug("numChannelsChanged: set new channels num to input:{}, output:{}", inputs, outputs);
        updateIORoutingState();
        const double hostRate = getSampleRate();
        qv::audioprocessor::SystemParam settings =
            systemParamFor(hostRate != 0.0 ? static_cast<int>(hostRate) : static_cast<int>(currentSampleRate.load()));
        settings.maxBlockSize = m_preparedMaxBlock;
        postToMessageThread([](QvAudioProcessor& p) {
            if (p.m_qveditor && p.m_qveditor->hasWebview())
                p.m_qveditor->evaluateScript("Native.onNativeNotify('AudioProcessorManager.ChannelNumDidChanged',2)");
        });
        m_processorManager->setGlobalSystemParam(settings);
    } catch (const std::exception& e) {
        systemLogger.error("numChannelsChanged failed: {}", e.what());
    }
}

void QvAudioProcessor::updateIORoutingState()
{
    const bool stereoInput = getTotalNumInputChannels() == 2;
    // The doubler is off only when there are two inputs and the input mode is 1, where
    // processBlock keeps the two channels apart. A mono input leaves it on in either mode.
    const bool enabled = !(stereoInput && m_inputMode.load() == 1);
    Json::Value doubler(Json::objectValue);
    doubler["enabled"] = enabled;
    m_appModel.bottomBar()->doubler().deserialize(doubler);
    if (m_qveditor) {
        Json::Value state(Json::objectValue);
        state["doubler"]["enabled"] = enabled;
        // The mode has an effect in processBlock only with two inputs, so the page gets it as
        // enabled only then.
        state["inputMode"]["enabled"] = stereoInput;
        m_qveditor->notifyWebview("ioRoutingState", state);
    }
}

void QvAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Nothing of the engine throws on the audio path; this only keeps a
    // fault from ending the host.
    try {
        processBlockUnguarded(buffer, midi);
    } catch (...) {
        // A fault can leave the buffer half written, so the whole block is made silent.
        buffer.clear();
    }
}

void QvAudioProcessor::processBlockUnguarded(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::AudioProcessLoadMeasurer::ScopedTimer timer(m_loadMeasurer, buffer.getNumSamples());
    const platform::ScopedFlushToZero flushToZero;

    // Pushed before the channel checks, so controllers still get through in blocks that carry no
    // audio.
    if (!midi.isEmpty())
        m_outbox->pushMidi(midi);

    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    if (inputs == 0 || outputs == 0)
        return;

    if (m_processorManager) {
        // If another thread holds the tempo lock, the audio thread does not wait: the host's tempo
        // is skipped for this block and offered again with the next.
        if (auto tempo = m_bpmManager.tryLock()) {
            // Stays empty when the host has no play head, position or tempo, so updateHostBpm can
            // tell a missing tempo from a real one.
            std::optional<float> hostBpm;
            if (juce::AudioPlayHead* head = getPlayHead())
                if (const auto position = head->getPosition())
                    if (const auto bpm = position->getBpm())
                        hostBpm = static_cast<float>(*bpm);
            (*tempo)->updateHostBpm(hostBpm, m_processorManager.get());
        }
    }

    const int n = buffer.getNumSamples();
    // An empty block ends here, after its MIDI and tempo have been handled.
    if (buffer.getNumChannels() == 0 || n == 0)
        return;
    for (int c = 0; c < 2; ++c) {
        m_inputBuffers[static_cast<std::size_t>(c)].resizeTo(n);
        m_outputBuffers[static_cast<std::size_t>(c)].resizeTo(n);
    }
    float* in0 = m_inputBuffers[0].data;
    float* in1 = m_inputBuffers[1].data;
    const int hostChannels = buffer.getNumChannels();
    juce::FloatVectorOperations::copy(in0, buffer.getReadPointer(0), n);
    // Channel 1 is read only if it really carries input. With mono in and stereo out the buffer
    // has two channels but only channel 0 holds input, so that one feeds both sides.
    juce::FloatVectorOperations::copy(in1, buffer.getReadPointer(inputs != 1 && hostChannels > 1 ? 1 : 0), n);
    // Mode 0 mixes a stereo input to mono: samples of 0.8 and 0.4 become 0.6 on both sides.
    // Halving before adding keeps the sum within the range of the inputs.
    if (inputs == 2 && m_inputMode.load(std::memory_order_relaxed) == 0) {
        juce::FloatVectorOperations::multiply(in0, 0.5f, n);
        juce::FloatVectorOperations::multiply(in1, 0.5f, n);
        juce::FloatVectorOperations::add(in0, in1, n);
        juce::FloatVectorOperations::copy(in1, in0, n);
    }

    // Always two in and two out; the steps before and after adapt this to the host's own layout.
    qv::audioprocessor::ProcessParam block{2, 2, m_inputBuffers.data(), m_outputBuffers.data(), nullptr};
    m_processorManager->Process(&block);
    // The engine has already run at this point, so its internal state keeps moving with the input
    // while only the result is silenced.
    if (m_processorManager->getMuteState())
        for (int c = 0; c < block.outChannels; ++c)
            juce::FloatVectorOperations::clear(m_outputBuffers[static_cast<std::size_t>(c)].data,
                                               m_outputBuffers[static_cast<std::size_t>(c)].size);

    // The host buffer becomes the sum of the engine's pair into it (both
    // into channel 0 at half gain for a mono output); the first write of a
    // channel copies instead of adding to cleared samples, which gives the
    // same values for less work. Channels past the pair are cleared.
    const float gain = kOutputGain[outputs == 1 ? 1 : 0];
    // Index of the host channel that takes the engine's right side. For a mono output it is 0:
    // engine samples of 0.6 and 0.2 at half gain add up to 0.4 in channel 0.
    const int second = outputs == 1 || hostChannels < 2 ? 0 : 1;
    for (int c = second + 1; c < hostChannels; ++c)
        buffer.clear(c, 0, n);
    if (gain == 1.0f) {
        buffer.copyFrom(0, 0, m_outputBuffers[0].data, n);
        if (second == 0)
            buffer.addFrom(0, 0, m_outputBuffers[1].data, n);
        else
            buffer.copyFrom(second, 0, m_outputBuffers[1].data, n);
    } else {
        buffer.copyFrom(0, 0, m_outputBuffers[0].data, n, gain);
        if (second == 0)
            buffer.addFrom(0, 0, m_outputBuffers[1].data, n, gain);
        else
            buffer.copyFrom(second, 0, m_outputBuffers[1].data, n, gain);
    }

    // Looks at the finished host buffer, after gain and summing. The first NaN or infinity
    // silences all channels of the block, not just the one it was found in.
    if (m_scanOutput) {
        for (int c = 0; c < hostChannels; ++c) {
            const float* samples = buffer.getReadPointer(c);
            for (int i = 0; i < n; ++i) {
                if (std::isnan(samples[i]) || std::isinf(samples[i])) {
                    buffer.clear();
                    reportFatalOutput();
                    return;
                }
            }
        }
    }
}

void QvAudioProcessor::reportFatalOutput()
{
    // exchange sets the flag and returns its old value in one step, so later faulty blocks are
    // silenced without posting another report.
    if (m_fatalOutputReported.exchange(true))
        return;
    m_outbox->postFatalOutput();
}

void QvAudioProcessor::processFxMidi(int controllerNumber, int value)
{
    // An existing editor takes the controller change and this method returns without taking the
    // edit mutex. Without one, the change goes straight to the engine's live path, if there is
    // one.
    if (m_qveditor) {
        m_qveditor->processMidiAndNotify(controllerNumber, value);
        return;
    }
    // The chain and its MIDI maps change under the edit mutex.
    const std::lock_guard edit(liveSigPathModel().editMutex());
    if (m_processorManager && m_processorManager->liveSigPath())
        m_processorManager->liveSigPath()->processMidi(controllerNumber, value, {});
}
