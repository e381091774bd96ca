/*
 * Runs the tuner as a processor in the audio chain. Process hands input channel 0 to the tuner and
 * then writes either silence or a copy of the input; the mute flag and the A4 value are relaxed
 * atomics, so other threads can read them without a lock.
 */
#include "QvAudioSDK/AudioProcessorManager/TunerModel.h"

#include "QvAudioSDK/fundamental/ChannelScratch.h"

#include <algorithm>

namespace qv::tarn {

TunerModel::TunerModel() : m_tuner(ITuner::create()) {}

TunerModel::~TunerModel() = default;

bool TunerModel::Process(audioprocessor::ProcessParam* p)
{
    if (!IsActive())
        return false;
    const AutoBuffer& in0 = p->in[0];
    // Fed ahead of the mute test, so tuning goes on while the output is silent.
    if (in0.data != nullptr && in0.size > 0)
        m_tuner->process(in0.data, in0.size);
    if (muted()) {
        for (int c = 0; c < p->outChannels; ++c) {
            AutoBuffer& out = p->out[c];
            if (out.data != nullptr)
                std::fill_n(out.data, out.size, 0.0f);
        }
        return true;
    }
    for (int c = 0; c < p->channels; ++c)
        audioprocessor::copyChannel(p->out[c], p->in[c]);
    return true;
}

void TunerModel::onSystemParamChanged(const audioprocessor::SystemParam& settings)
{
    m_systemParam = settings;
    m_tuner->setSampleRate(static_cast<float>(settings.sampleRate));
}

bool TunerModel::setA4Hz(float hz)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(hz >= kMinA4Hz && hz <= kMaxA4Hz))
        return false;
    m_a4Hz.store(hz, std::memory_order_relaxed);
    m_tuner->setA4Freq(hz);
    return true;
}

} // namespace qv::tarn
