/*
 * Builds the audio chain and runs blocks through it: input gain, guitar modeling, noise gate, the
 * live signal path if there is one, doubler and output gain. The tuner stands outside the chain
 * and is asked first, so that while active and muted it takes the chain's place. The settings are
 * kept in one member whose address the blocks receive, and changes to them are also passed on to
 * the chain. A full settings change reaches tuner and chain alike, while a tempo change goes to
 * the chain with a mask of what differs.
 */
#include "QvAudioSDK/AudioProcessorManager/AudioProcessorManagerImpl.h"

#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"
#include "QvAudioSDK/QvModelBase/BlockModel.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/log/EngineLog.h"

#include "Lib/FxRegistry.h"

#include <algorithm>

namespace qv::tarn {

using audioprocessor::AudioProcessor;
using audioprocessor::SystemParam;
using engine::LogLevel;
namespace category = engine::category;

namespace {

constexpr const char* kGuitarModelingKey = "GuitarModeling";

// The binary search relies on GetFxIds returning its keys in ascending order; an unsorted list
// could hide a key that is present.
bool libraryHas(const std::string& key)
{
    const std::vector<std::string> keys = DravikLib::GetFxIds();
    return std::binary_search(keys.begin(), keys.end(), key);
}

// The cast to a reference throws std::bad_cast for a block that is not also an AudioProcessor, so
// no null pointer reaches the chain.
AudioProcessor& processorOf(IBlock& block)
{
    return dynamic_cast<AudioProcessor&>(block);
}

// Tempos are compared after clamping, so two values that clamp to the same tempo count as equal.
// The change mask is not compared.
bool sameSettings(const SystemParam& a, const SystemParam& b)
{
    return a.sampleRate == b.sampleRate && a.reserved == b.reserved && a.inChannels == b.inChannels
           && a.outChannels == b.outChannels && a.maxBlockSize == b.maxBlockSize
           && audioprocessor::clampedBpm(a.bpm) == audioprocessor::clampedBpm(b.bpm);
}

} // namespace

// The settings are filled in before any block is created with their address, and the order of the
// inserts below is the order of the chain.
AudioProcessorManagerImpl::AudioProcessorManagerImpl(float sampleRate, std::unique_ptr<LiveSigPathImpl> liveSigPath)
    : m_liveSigPath(std::move(liveSigPath))
{
    m_settings.sampleRate = static_cast<int>(sampleRate);
    m_settings.reserved = 0;
    m_settings.inChannels = 2;
    m_settings.outChannels = 2;
    m_settings.changeMask = 32;
    m_settings.bpm = 120.0;
    BlockModel::initSampleRate_ = sampleRate;

    m_input = std::make_unique<BlockImpl>("AutoGain", &m_settings);
    m_output = std::make_unique<OutputGainImpl>("AutoGain", &m_settings);
    // Without the modeling effect in the library a pass-through block takes its place, so the
    // later steps need no null check.
    if (libraryHas(kGuitarModelingKey))
        m_guitarModeling = std::make_unique<GuitarModelingImpl>(kGuitarModelingKey, &m_settings);
    else
        m_guitarModeling = std::make_unique<PassThroughBlock>(kGuitarModelingKey);
    m_noiseGate = std::make_unique<BlockImpl>("GlobalNoiseGate", &m_settings);
    m_doubler = std::make_unique<BlockImpl>("Doubler", &m_settings);

    // The input taper's breakpoints (3 to 6) and gains in dB (7 at full
    // knob, 8 to 11 at the breakpoints, 12 at zero) make the gain knob a
    // straight line from -12 dB to +12 dB.
    const std::pair<int, float> inputTaper[] = {{3, 0.8f},  {4, 0.6f},  {5, 0.4f},   {6, 0.2f},   {7, 12.0f},
                                                {8, 7.2f},  {9, 2.4f},  {10, -2.4f}, {11, -7.2f}, {12, -12.0f}};
    // A knob at x gives 24x - 12 dB: 0.6 gives 2.4 and 0.4 gives -2.4, hence 0 dB at 0.5.
    for (const auto& [index, value] : inputTaper)
        m_input->setParam(index, value);
    m_output->setParam(7, 12.0f);
    // The level knobs follow their maps: both blocks start at 0 dB, the knob
    // positions that give it on the maps just set.
    m_input->setParam(2, 0.5f);
    m_output->setParam(2, 0.8f);

    engine::log(LogLevel::Debug, category::kAudio, "setup audio processing");

    m_input->activate();
    m_chain.Insert(m_chain.size(), &processorOf(*m_input));
    m_guitarModeling->activate();
    m_chain.Insert(m_chain.size(), &processorOf(*m_guitarModeling));
    m_chain.Insert(m_chain.size(), &processorOf(*m_noiseGate));
    // The chain gets a plain pointer while the member keeps ownership; with no path the gate is
    // followed directly by the doubler.
    if (m_liveSigPath)
        m_chain.Insert(m_chain.size(), m_liveSigPath.get());
    m_chain.Insert(m_chain.size(), &processorOf(*m_doubler));
    m_output->activate();
    m_chain.Insert(m_chain.size(), &processorOf(*m_output));
    m_chain.Activate();
    audioprocessor::applySystemParam(m_settings, m_chain);

    // The tuner is not part of the chain, so it needs its own copy of the settings.
    m_tuner.systemParam() = m_settings;
    m_tuner.tuner().setSampleRate(static_cast<float>(m_settings.sampleRate));
    m_tuner.Deactivate();
    m_tuner.setA4Hz(440.0f);
    m_tuner.tuner().setTemperament(0);
    m_tuner.tuner().setNiddleDamping(0);
    m_tuner.setMuted(true);
}

AudioProcessorManagerImpl::~AudioProcessorManagerImpl() = default;

// Does nothing when no compared setting differs; a new change mask alone does not count as a
// change.
void AudioProcessorManagerImpl::setGlobalSystemParam(const SystemParam& settings)
{
    if (sameSettings(settings, m_settings))
        return;
    BlockModel::initSampleRate_ = static_cast<float>(settings.sampleRate);
    m_settings = settings;
    m_settings.bpm = audioprocessor::clampedBpm(settings.bpm);
    // Relaxed order publishes the tempo value alone; a reader of m_bpm may not infer from it that
    // the other settings are up to date.
    m_bpm.store(m_settings.bpm, std::memory_order_relaxed);
    m_tuner.onSystemParamChanged(settings);
    audioprocessor::applySystemParam(settings, m_chain);
}

// Also hands the chain any other setting in which it lags behind the stored ones. If only the
// tempo is new, the mask holds just the tempo bit; a chain still at 44100 with 48000 stored gets
// the sample-rate bit as well.
bool AudioProcessorManagerImpl::setBpm(double bpm)
{
    m_settings.bpm = audioprocessor::clampedBpm(bpm);
    m_bpm.store(m_settings.bpm, std::memory_order_relaxed);
    // This is what the chain last held, so the comparisons must come before the chain is notified.
    const SystemParam& previous = m_chain.systemParam();
    SystemParam settings = m_settings;
    settings.changeMask = audioprocessor::kBpmChanged;
    if (settings.sampleRate != previous.sampleRate)
        settings.changeMask |= audioprocessor::kSampleRateChanged;
    if (settings.inChannels != previous.inChannels)
        settings.changeMask |= audioprocessor::kInChannelsChanged;
    if (settings.outChannels != previous.outChannels)
        settings.changeMask |= audioprocessor::kOutChannelsChanged;
    if (settings.maxBlockSize != previous.maxBlockSize)
        settings.changeMask |= audioprocessor::kMaxBlockSizeChanged;
    m_chain.onSystemParamChanged(settings);
    return true;
}

// An inactive manager reports success and leaves the block untouched. With an active but unmuted
// tuner, the tuner's result is dropped and the chain processes the same block afterwards.
bool AudioProcessorManagerImpl::Process(audioprocessor::ProcessParam* block)
{
    if (!IsActive())
        return true;
    if (m_tuner.IsActive()) {
        const bool written = m_tuner.Process(block);
        if (m_tuner.muted())
            return written;
    }
    return m_chain.Process(block);
}

// Leaves the mute state alone: with the muted state set at construction, switching the tuner on
// also stops the chain from running.
void AudioProcessorManagerImpl::setTunerOn(bool on)
{
    if (on)
        m_tuner.Activate();
    else
        m_tuner.Deactivate();
}

} // namespace qv::tarn
