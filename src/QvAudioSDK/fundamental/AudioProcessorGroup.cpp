/*
 * Runs child processors one after another or side by side on a block, and passes settings on to
 * them. Process takes the list mutex and calls GroupProcess, so a pass cannot overlap a list
 * change or a buffer resize. A child that returns false adds nothing to the result, which
 * otherwise ends up in p->out.
 */
#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"

#include "platform/vdsp/VectorOps.h"

#include <algorithm>

namespace qv::audioprocessor {

// Signals in this system have one or two channels.
constexpr int kUsedChannels = 2;

bool AudioProcessorGroup::Process(ProcessParam* p)
{
    if (!IsActive())
        return false;
    std::lock_guard guard(m_lock);
    return GroupProcess(p);
}

void AudioProcessorGroup::onSystemParamChanged(const SystemParam& s)
{
    std::lock_guard guard(m_lock);
    m_systemParam = s;
    if ((s.changeMask & kMaxBlockSizeChanged) != 0)
        prepareBuffers(s);
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
        if (*it != nullptr)
            applySystemParam(m_systemParam, **it);
}

void AudioProcessorGroup::Insert(int index, AudioProcessor* const& child)
{
    // Done before the child enters the list, so a pass of this group finds it already configured.
    if (m_systemParam.inChannels != 0 && child != nullptr)
        applySystemParam(m_systemParam, *child);
    ObservableVector::Insert(index, child);
}

void AudioProcessorGroup::Replace(int index, AudioProcessor* const& child)
{
    if (m_systemParam.inChannels != 0 && child != nullptr)
        applySystemParam(m_systemParam, *child);
    ObservableVector::Replace(index, child);
}

SerialAudioProcessorGroup::SerialAudioProcessorGroup()
{
    // Settings with the default block of 4096 samples do not raise kMaxBlockSizeChanged against a
    // fresh group, so the buffers are sized here.
    prepareBuffers(m_systemParam);
}

void SerialAudioProcessorGroup::prepareBuffers(const SystemParam& s)
{
    m_scratch.prepare(kUsedChannels, s.maxBlockSize);
    m_groupInput.prepare(kUsedChannels, s.maxBlockSize);
}

bool SerialAudioProcessorGroup::GroupProcess(ProcessParam* p)
{
    const int n = p->in[0].size;
    if (n <= 0)
        return false;
    m_scratch.setLength(1, n);
    m_scratch.setLength(0, n);
    // The children get a separate copy of the group's input, which stays readable whatever later
    // happens to p->in.
    for (int c = 1; c >= 0; --c) {
        const AutoBuffer& in = p->in[c];
        AutoBuffer& copy = m_groupInput.setLength(c, in.size);
        if (in.size > 0 && in.data != nullptr)
            std::copy_n(in.data, in.size, copy.data);
    }

    ProcessParam f{p->channels, p->outChannels, p->in, p->out, m_groupInput.views()};
    // Producers write to these two in turn, each reading what the last one wrote.
    AutoBuffer* targets[2] = {p->out, m_scratch.views()};
    int k = 0;
    bool produced = false;
    if (m_items.empty())
        return false;
    for (AudioProcessor* child : m_items) {
        if (child == nullptr || !child->Process(&f))
            continue;
        if (p->channels == 1 && f.channels == 2)
            p->channels = 2;
        f.in = targets[k];
        k = 1 - k;
        f.out = targets[k];
        produced = true;
    }
    if (!produced)
        return false;
    // An odd number of producers ends in p->out; after two, k is back at 0 and the result is
    // copied from the scratch.
    if (k == 1)
        return true;
    for (int c = p->channels - 1; c >= 0; --c)
        copyChannel(p->out[c], m_scratch[c]);
    return true;
}

ParallelAudioProcessorGroup::ParallelAudioProcessorGroup()
{
    prepareBuffers(m_systemParam);
}

void ParallelAudioProcessorGroup::prepareBuffers(const SystemParam& s)
{
    m_sums.prepare(kUsedChannels, s.maxBlockSize);
}

bool ParallelAudioProcessorGroup::GroupProcess(ProcessParam* p)
{
    const int n = p->in[0].size;
    for (int c = 0; c < p->channels; ++c) {
        AutoBuffer& sum = m_sums.setLength(c, n);
        // setLength keeps the samples when the length is unchanged, so the last block's sums must
        // be cleared.
        std::fill_n(sum.data, sum.size, 0.0f);
    }
    bool produced = false;
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if (*it == nullptr || !(*it)->Process(p))
            continue;
        produced = true;
        // The children share p->out, so each output is added before the next child runs: 0.25 and
        // then 0.5 sum to 0.75.
        for (int c = 0; c < p->channels; ++c) {
            AutoBuffer& sum = m_sums[c];
            if (p->out[c].size == sum.size && sum.size > 0)
                vdsp::vadd(p->out[c].data, 1, sum.data, 1, sum.data, 1, static_cast<vdsp::Length>(sum.size));
        }
    }
    if (!produced)
        return false;
    for (int c = p->channels - 1; c >= 0; --c)
        copyChannel(p->out[c], m_sums[c]);
    return true;
}

} // namespace qv::audioprocessor
