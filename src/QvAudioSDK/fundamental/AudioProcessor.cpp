/*
 * Passes audio settings to processors and tracks whether a processor is active. applySystemParam
 * compares two settings records and, only when something differs, stores the new values in the
 * target and then calls its onSystemParamChanged. Activation sets the flag first and runs the
 * listeners afterwards, so they see the new state.
 */
#include "QvAudioSDK/fundamental/AudioProcessor.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <cmath>

namespace qv::audioprocessor {

double clampedBpm(double bpm)
{
    // NaN < 40.0 is false, so without the isnan test NaN would be returned as it is.
    return std::isnan(bpm) || bpm < 40.0 ? 40.0 : bpm;
}

void AudioProcessor::Activate()
{
    setActiveFlag(true);
    notifyActivationListeners();
}

void AudioProcessor::Deactivate()
{
    setActiveFlag(false);
    notifyActivationListeners();
}

bool AudioProcessor::IsActive() const
{
    return m_active.load(std::memory_order_acquire);
}

void AudioProcessor::onSystemParamChanged(const SystemParam& settings)
{
    engine::log(engine::LogLevel::Debug, engine::category::kAudio,
                "The processor: {} not override the onSystemParamChanged() function !!! ", name());
    m_systemParam = settings;
}

void AudioProcessor::addActivationListener(const void* owner, std::function<void()> callback)
{
    m_activationListeners[owner].push_back(std::move(callback));
}

void AudioProcessor::notifyActivationListeners()
{
    for (auto& [owner, callbacks] : m_activationListeners)
        for (auto& callback : callbacks)
            callback();
}

bool applySystemParam(const SystemParam& source, AudioProcessor& target)
{
    SystemParam& held = target.systemParam();
    int mask = 0;
    if (source.sampleRate != held.sampleRate)
        mask |= kSampleRateChanged;
    if (source.inChannels != held.inChannels)
        mask |= kInChannelsChanged;
    if (source.outChannels != held.outChannels)
        mask |= kOutChannelsChanged;
    // Tempos 20 and 35 both count as 40, so they do not differ; NaN on either side counts as a
    // change.
    if (clampedBpm(source.bpm) != clampedBpm(held.bpm) || std::isnan(source.bpm) || std::isnan(held.bpm)
        || (source.changeMask & kBpmChanged) != 0)
        mask |= kBpmChanged;
    if (source.maxBlockSize != held.maxBlockSize)
        mask |= kMaxBlockSizeChanged;
    if (mask == 0)
        return false;
    held.sampleRate = source.sampleRate;
    held.reserved = source.reserved;
    held.inChannels = source.inChannels;
    held.outChannels = source.outChannels;
    held.bpm = source.bpm;
    held.maxBlockSize = source.maxBlockSize;
    held.changeMask = mask;
    // Passed as a copy because held is the target's own record, which onSystemParamChanged may
    // overwrite.
    const SystemParam updated = held;
    target.onSystemParamChanged(updated);
    return true;
}

} // namespace qv::audioprocessor
