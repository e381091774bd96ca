/*
 * Runs one effect, chosen by key, on one or more channels. An effect of channel mode 1 handles a
 * single channel, so setChannels keeps one instance per channel; in mode 2 one instance takes the
 * whole block. Settings go to every instance and plain getters answer from instance 0, while the
 * overloads with a channel reach one instance. Audio enters through process, which checks it and
 * cuts long blocks, and goes on to processBlock, which hands it to the instances. Nothing here
 * locks, so calls that create, delete or prepare instances must not overlap process.
 */
#include "Lib/MultiChannelFx.h"

#include "Common/FiniteSamples.h"
#include "Common/PairedFx.h"
#include "Lib/FxRegistry.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace DravikLib {

MultiChannelFx::MultiChannelFx(const std::string& key)
    : m_key(key)
{
    // Instance 0 lives as long as the wrapper; setChannels never deletes it.
    m_baseFxs[0] = CreateFx(key);
    if (m_baseFxs[0] == nullptr)
        throw std::invalid_argument("invalid fxid");
    FxCapability cap;
    m_baseFxs[0]->capability(cap);
    m_iChannelMode = cap.channelMode;
    m_bBothPaths = cap.bothPaths;
    // Null when the effect cannot pair, which pairedBlock takes as a no. It points to instance 0,
    // so it is valid as long as that instance.
    m_paired = dynamic_cast<PairedFx*>(m_baseFxs[0]);
}

MultiChannelFx::~MultiChannelFx()
{
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        delete m_baseFxs[i];
}

IFxCommon* MultiChannelFx::instance(int channel) const
{
    return channel >= 0 && channel < m_iNumBaseFxs ? m_baseFxs[channel] : nullptr;
}

void MultiChannelFx::setChannels(int channels)
{
    if (channels < 1)
        return;
    if (m_iChannelMode == 1) {
        // One instance per channel, two at most. A larger count is refused and the old setup
        // stays.
        if (channels > 2)
            return;
        for (int i = m_iNumBaseFxs; i < channels; ++i) {
            IFxCommon* fx = CreateFx(m_key);
            m_baseFxs[i] = fx;
            // Setting instance 0's value again keeps parameters whose setters
            // touch other parameters equal in both instances.
            for (int j = 0; j < m_baseFxs[0]->getNumParameters(); ++j) {
                const float value = m_baseFxs[0]->getParameter(j);
                fx->setParameter(j, value);
                m_baseFxs[0]->setParameter(j, value);
            }
            // bpm() reads instance 0, so the new instance starts at the tempo already in use.
            fx->setBpm(bpm());
            // At this wrapper's rate, not whichever one the library last saw.
            if (m_fSampleRate > 0.0f)
                fx->prepare(m_fSampleRate, m_iMaxBlockSize);
            else
                fx->setMaxBlockSize(m_iMaxBlockSize);
            fx->powerOn(m_bPowerOn);
        }
        // Stops before instance 0, since channels is at least 1. Going from 2 to 1 deletes
        // m_baseFxs[1] alone. When growing it does nothing, because m_iNumBaseFxs still holds the
        // old, smaller count.
        for (int i = m_iNumBaseFxs - 1; i >= channels; --i) {
            delete m_baseFxs[i];
            m_baseFxs[i] = nullptr;
        }
        m_iNumBaseFxs = channels;
    }
    // In mode 2 this is all that changes. process drops blocks with any other channel count.
    m_iChannels = channels;
}

void MultiChannelFx::setParameter(int index, float value)
{
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        m_baseFxs[i]->setParameter(index, value);
}

float MultiChannelFx::getParameter(int index)
{
    // Instance 0 speaks for all. After a setParameter for one channel the other instance may hold
    // another value.
    return m_baseFxs[0]->getParameter(index);
}

std::wstring MultiChannelFx::getParameterText(int index)
{
    return m_baseFxs[0]->getParameterText(index);
}

std::wstring MultiChannelFx::getParameterText(int index, float value)
{
    return m_baseFxs[0]->getParameterText(index, value);
}

int MultiChannelFx::getNumParameters()
{
    return m_baseFxs[0]->getNumParameters();
}

void MultiChannelFx::reset()
{
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        m_baseFxs[i]->reset();
}

std::wstring MultiChannelFx::getParameterName(int index)
{
    return m_baseFxs[0]->getParameterName(index);
}

void MultiChannelFx::fxOnSampleRateChanged()
{
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        m_baseFxs[i]->fxOnSampleRateChanged();
}

void MultiChannelFx::prepare(float rate, int maxBlock)
{
    // An unusable rate is not remembered but is still passed to the instances below;
    // setMaxBlockSize counts on that before a first rate is known.
    if (isUsableSampleRate(rate))
        m_fSampleRate = rate;
    // A size below 1 keeps the present maximum. The instances get the stored value, not the
    // argument.
    if (maxBlock >= 1)
        m_iMaxBlockSize = std::min(maxBlock, kLargestMaxBlockSize);
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        m_baseFxs[i]->prepare(rate, m_iMaxBlockSize);
}

void MultiChannelFx::setSampleRate(float rate)
{
    if (!isUsableSampleRate(rate))
        return;
    prepare(rate, m_iMaxBlockSize);
}

void MultiChannelFx::setMaxBlockSize(int samples)
{
    if (samples < 1)
        return;
    samples = std::min(samples, kLargestMaxBlockSize);
    // An unchanged size skips the prepare, whereas setSampleRate prepares again even at the same
    // rate.
    if (samples == m_iMaxBlockSize)
        return;
    // Before the first rate each instance keeps the one it was built at.
    prepare(m_fSampleRate, samples);
}

IFxCommon::TypeAndValueList MultiChannelFx::getParameterTypeAndValueList(int index)
{
    return m_baseFxs[0]->getParameterTypeAndValueList(index);
}

void MultiChannelFx::process(const ProcessParam& param)
{
    // A refused block leaves the outputs as they were. Zero samples are let through.
    if (param.iChannels != m_iChannels || param.iNumSamples < 0 || param.inputs == nullptr || param.outputs == nullptr)
        return;
    for (int c = 0; c < param.iChannels; ++c)
        if (param.inputs[c] == nullptr || param.outputs[c] == nullptr)
            return;
    // An effect that joins or splits the two paths uses path B's slots too
    // (empty in a mono section).
    const int slots = m_bBothPaths ? 4 : param.iChannels;
    // Samples that are not finite never reach an effect: silence takes their
    // place, counted.
    std::uint64_t nonFinite = 0;
    // This changes the caller's input buffers in place, so it has to come before any instance
    // reads them.
    for (int s = 0; s < slots; ++s)
        if (param.inputs[s] != nullptr)
            nonFinite += static_cast<std::uint64_t>(silenceNonFinite(param.inputs[s], param.iNumSamples));
    // Relaxed order is enough for a plain count that guards no other data.
    if (nonFinite != 0)
        m_nonFiniteInputs.fetch_add(nonFinite, std::memory_order_relaxed);
    if (param.iNumSamples <= m_iMaxBlockSize) {
        processBlock(param);
        return;
    }
    // Longer than the effects were prepared for: in pieces of the maximum, so
    // that no buffer sized at preparation is outgrown.
    if (slots > kMaxSlots) {
        // The pointer arrays below hold kMaxSlots entries, so a wider block cannot be cut up. Its
        // outputs are silenced rather than left with old samples.
        for (int c = 0; c < param.iChannels; ++c)
            std::fill_n(param.outputs[c], param.iNumSamples, 0.0f);
        return;
    }
    float* ins[kMaxSlots];
    float* outs[kMaxSlots];
    float* groups[kMaxSlots];
    // With a maximum of 512, a block of 1200 samples runs as 512, 512 and 176. A maximum of 0
    // would keep this loop from ending, which is why prepare ignores sizes below 1.
    for (int done = 0; done < param.iNumSamples; done += m_iMaxBlockSize) {
        // A mono section leaves the second channel's slots empty.
        const auto at = [done](float* p) { return p != nullptr ? p + done : nullptr; };
        for (int s = 0; s < slots; ++s) {
            ins[s] = at(param.inputs[s]);
            outs[s] = at(param.outputs[s]);
            groups[s] = param.groupInputs != nullptr ? at(param.groupInputs[s]) : nullptr;
        }
        ProcessParam piece;
        piece.iChannels = param.iChannels;
        piece.iNumSamples = std::min(m_iMaxBlockSize, param.iNumSamples - done);
        piece.inputs = ins;
        piece.outputs = outs;
        // Stays null when the caller gave no group inputs, so an effect can tell that from a set
        // of empty slots.
        piece.groupInputs = param.groupInputs != nullptr ? groups : nullptr;
        processBlock(piece);
    }
}

namespace {

// Two mono instances' block through the first one's processPaired (paired:
// the first instance as a pairing effect); false where it did not run (the
// caller runs them one by one). Each instance reads and writes only its own
// channel, so the channels' arrays must not overlap.
bool pairedBlock(PairedFx* paired, IFxCommon& second, const IFxCommon::ProcessParam& param)
{
    if (paired == nullptr)
        return false;
    float* const in0 = param.inputs[0];
    float* const in1 = param.inputs[1];
    float* const out0 = param.outputs[0];
    float* const out1 = param.outputs[1];
    // Working in place, with out0 equal to in0, is allowed; only sharing across the channels is
    // refused. The caller's loop then finishes channel 0 before it starts channel 1.
    if (in0 == in1 || out0 == out1 || out0 == in1 || out1 == in0)
        return false;
    IFxCommon::ProcessParam one[2];
    for (int i = 0; i < 2; ++i) {
        one[i].iChannels = 1;
        one[i].iNumSamples = param.iNumSamples;
        // Moving the start of the pointer array by i puts channel i in slot 0, where a mono
        // instance looks for it.
        one[i].inputs = param.inputs + i;
        one[i].outputs = param.outputs + i;
        one[i].groupInputs = param.groupInputs != nullptr ? param.groupInputs + i : nullptr;
    }
    return paired->processPaired(second, one[0], one[1]);
}

} // namespace

void MultiChannelFx::processBlock(const ProcessParam& param)
{
    if (m_iChannelMode == 2) {
        m_baseFxs[0]->process(param);
    } else if (m_iChannelMode == 1) {
        // A false from pairedBlock has to mean that nothing was processed, or the loop below would
        // run the same block a second time.
        if (param.iChannels == 2 && m_iNumBaseFxs >= 2 && pairedBlock(m_paired, *m_baseFxs[1], param))
            return;
        for (int i = 0; i < param.iChannels; ++i) {
            ProcessParam one;
            one.iChannels = 1;
            one.iNumSamples = param.iNumSamples;
            one.inputs = param.inputs + i;
            one.outputs = param.outputs + i;
            one.groupInputs = param.groupInputs != nullptr ? param.groupInputs + i : nullptr;
            m_baseFxs[i]->process(one);
        }
    }
}

void MultiChannelFx::powerOn(bool on)
{
    // Kept so that setChannels can give an instance created later the same state.
    m_bPowerOn = on;
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        m_baseFxs[i]->powerOn(on);
}

float MultiChannelFx::bpm()
{
    return m_baseFxs[0]->bpm();
}

void MultiChannelFx::setBpm(float b)
{
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        m_baseFxs[i]->setBpm(b);
}

void MultiChannelFx::capability(FxCapability& cap)
{
    m_baseFxs[0]->capability(cap);
    // The wrapper takes all its channels in one call, so the mode 1 of a wrapped effect must not
    // show through.
    cap.channelMode = 2;
}

int MultiChannelFx::realtimeDataSize(int dataId)
{
    // Two instances of 100 bytes each report 200, the exact size getRealtimeData then asks for.
    int total = 0;
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        total += m_baseFxs[i]->realtimeDataSize(dataId);
    return total;
}

int MultiChannelFx::getBinaryDataSize(int dataId)
{
    int total = 0;
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        total += m_baseFxs[i]->getBinaryDataSize(dataId);
    return total;
}

bool MultiChannelFx::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0 || bufferSize != realtimeDataSize(dataId))
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    bool all = true;
    for (int i = 0; i < m_iNumBaseFxs; ++i) {
        const int size = m_baseFxs[i]->realtimeDataSize(dataId);
        // The call stands left of && so that each instance is asked even after one has failed. The
        // pointer moves on either way, which keeps the second instance's data at its fixed offset.
        all = m_baseFxs[i]->getRealtimeData(dataId, out, size) && all;
        out += size;
    }
    return all;
}

bool MultiChannelFx::getBinaryData(int dataId, void* buffer, int bufferSize)
{
    // The size must equal the total over the instances. With two, the bytes of channel 0 come
    // first, then those of channel 1.
    if (buffer == nullptr || bufferSize <= 0 || bufferSize != getBinaryDataSize(dataId))
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    bool all = true;
    for (int i = 0; i < m_iNumBaseFxs; ++i) {
        const int size = m_baseFxs[i]->getBinaryDataSize(dataId);
        all = m_baseFxs[i]->getBinaryData(dataId, out, size) && all;
        out += size;
    }
    return all;
}

bool MultiChannelFx::setBinaryData(int dataId, void* data, int size)
{
    if (data == nullptr || size <= 0)
        return false;
    bool all = true;
    // Each instance gets the whole of data, not a share of it, so a block that getBinaryData
    // joined from two instances is not split again here.
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        all = m_baseFxs[i]->setBinaryData(dataId, data, size) && all;
    return all;
}

namespace {

// What each instance staged, in instance order.
struct StagedPerInstance : IFxCommon::Staged {
    // Entry i belongs to instance i. Two entries match the most instances setChannels allows.
    std::array<std::unique_ptr<IFxCommon::Staged>, 2> each;
    // The number of instances when staging took place; installStaged compares it with the present
    // number.
    int count = 0;
};

} // namespace

// All or nothing: when one instance stages nothing, the bundle is dropped, which frees what the
// earlier ones staged, and the caller gets null.
template <class Stage>
std::unique_ptr<IFxCommon::Staged> MultiChannelFx::stageEach(Stage&& stage)
{
    auto bundle = std::make_unique<StagedPerInstance>();
    bundle->count = m_iNumBaseFxs;
    for (int i = 0; i < m_iNumBaseFxs; ++i) {
        bundle->each[static_cast<size_t>(i)] = stage(*m_baseFxs[i]);
        if (!bundle->each[static_cast<size_t>(i)])
            return nullptr;
    }
    return bundle;
}

std::unique_ptr<IFxCommon::Staged> MultiChannelFx::stageParameter(int index, float value)
{
    return stageEach([&](IFxCommon& fx) { return fx.stageParameter(index, value); });
}

std::unique_ptr<IFxCommon::Staged> MultiChannelFx::stageBinaryData(int dataId, const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    return stageEach([&](IFxCommon& fx) { return fx.stageBinaryData(dataId, data, size); });
}

bool MultiChannelFx::installStaged(std::unique_ptr<Staged>& staged)
{
    // Staged for another set of instances (the channels changed since): the
    // plain call does it.
    auto* bundle = dynamic_cast<StagedPerInstance*>(staged.get());
    // A null staged casts to null and ends here too.
    if (bundle == nullptr || bundle->count != m_iNumBaseFxs)
        return false;
    bool all = true;
    // Each instance gets its part by reference, while the bundle itself stays with the caller.
    // After a false from this loop, one of two instances may already have installed its part.
    for (int i = 0; i < m_iNumBaseFxs; ++i)
        all = m_baseFxs[i]->installStaged(bundle->each[static_cast<size_t>(i)]) && all;
    return all;
}

void MultiChannelFx::setParameter(int index, float value, int channel)
{
    // A channel without an instance is ignored. Mode 2 has instance 0 only, so channel 1 finds
    // none there even in stereo.
    if (IFxCommon* fx = instance(channel))
        fx->setParameter(index, value);
}

float MultiChannelFx::getParameter(int index, int channel)
{
    IFxCommon* fx = instance(channel);
    // The 0 for a missing instance looks the same as a stored 0.
    return fx != nullptr ? fx->getParameter(index) : 0.0f;
}

std::wstring MultiChannelFx::getParameterText(int index, int channel)
{
    IFxCommon* fx = instance(channel);
    return fx != nullptr ? fx->getParameterText(index) : std::wstring();
}

std::wstring MultiChannelFx::getParameterText(int index, int channel, float value)
{
    IFxCommon* fx = instance(channel);
    return fx != nullptr ? fx->getParameterText(index, value) : std::wstring();
}

bool MultiChannelFx::getRealtimeData(int dataId, void* buffer, int bufferSize, int channel)
{
    IFxCommon* fx = instance(channel);
    // Unlike the overload without a channel, this does not compare bufferSize with the data size
    // but passes it on to the instance.
    return fx != nullptr && buffer != nullptr && bufferSize > 0 && fx->getRealtimeData(dataId, buffer, bufferSize);
}

int MultiChannelFx::realtimeDataSize(int dataId, int channel)
{
    IFxCommon* fx = instance(channel);
    return fx != nullptr ? fx->realtimeDataSize(dataId) : 0;
}

bool MultiChannelFx::getBinaryData(int dataId, void* buffer, int bufferSize, int channel)
{
    IFxCommon* fx = instance(channel);
    return fx != nullptr && buffer != nullptr && bufferSize > 0 && fx->getBinaryData(dataId, buffer, bufferSize);
}

int MultiChannelFx::getBinaryDataSize(int dataId, int channel)
{
    IFxCommon* fx = instance(channel);
    // The size for one instance, not the sum over both.
    return fx != nullptr ? fx->getBinaryDataSize(dataId) : 0;
}

bool MultiChannelFx::setBinaryData(int dataId, void* data, int size, int channel)
{
    IFxCommon* fx = instance(channel);
    // Reaches one instance only, so the two can hold different data afterwards.
    return fx != nullptr && data != nullptr && size > 0 && fx->setBinaryData(dataId, data, size);
}

} // namespace DravikLib
