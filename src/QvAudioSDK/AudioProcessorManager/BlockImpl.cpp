/*
 * Plays one library effect as a member of the processor group, and serves its parameters and data
 * to the models. Settings arrive through onSystemParamChanged, which sets the effect's channel
 * count, rate, block length and tempo; Process then hands it arrays of channel pointers, and
 * returns false with the output unwritten when the channel count does not match.
 * BlockImpl::Process also feeds the capture, which getRealtimeData turns into a spectrum for its
 * caller, with m_captureMutex between the two. The guitar and output stages replace Process and
 * fill no capture.
 */
#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"

#include "QvAudioSDK/AudioProcessorManager/Spectrum.h"
#include "QvAudioSDK/fundamental/ChannelScratch.h"
#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <algorithm>
#include <cmath>

namespace qv::tarn {

using audioprocessor::ProcessParam;
using audioprocessor::SystemParam;
using engine::LogLevel;
namespace category = engine::category;

namespace {
// Size of the pointer arrays each Process builds on the stack; the loops stop here, so channels
// past the eighth get no pointer.
constexpr int kMaxChannels = 8;
// The capture is taken when the counter read before the block is above this.
constexpr int kCaptureEvery = 9;
} // namespace

// Starts the effect at two channels whatever the settings say; the count follows them from the
// first onSystemParamChanged on. Without settings the rate is 44100 Hz, and a maxBlockSize of 0 or
// less keeps the effect's own maximum.
BlockImpl::BlockImpl(const std::string& id, SystemParam* settings)
    : m_id(id)
{
    if (settings != nullptr)
        m_systemParam = *settings;
    m_fx = std::make_unique<DravikLib::MultiChannelFx>(id);
    float rate = 44100.0f;
    if (settings != nullptr) {
        rate = static_cast<float>(m_systemParam.sampleRate);
        if (m_systemParam.sampleRate == 0)
            engine::log(LogLevel::Error, category::kAudio, "Invalid sample rate: {}", m_systemParam.sampleRate);
    }
    m_fx->setChannels(2);
    m_fx->prepare(rate, m_systemParam.maxBlockSize > 0 ? m_systemParam.maxBlockSize : m_fx->maxBlockSize());
    m_fx->setBpm(static_cast<float>(audioprocessor::clampedBpm(m_systemParam.bpm)));
    prepareMaxBlock(m_systemParam.maxBlockSize);
}

BlockImpl::~BlockImpl() = default;

// Grows the capture and never shrinks it, so m_captureLength stays within the storage: going from
// 512 to 256 samples keeps 512. The lock is needed because resizing can move the data a reader is
// copying.
void BlockImpl::prepareMaxBlock(int maxBlock)
{
    std::lock_guard guard(m_captureMutex);
    if (maxBlock > static_cast<int>(m_capture.size()))
        m_capture.resize(static_cast<size_t>(maxBlock), 0.0f);
}

int BlockImpl::paramCount()
{
    return m_fx->getNumParameters();
}

void BlockImpl::setParam(int index, float value)
{
    if (index < 0 || index >= paramCount()) {
        engine::log(LogLevel::Error, category::kAudio, "try set parameter index {} out of bound {}", index, paramCount());
        return;
    }
    m_fx->setParameter(index, value);
}

float BlockImpl::paramValue(int index)
{
    if (index < 0 || index >= paramCount()) {
        engine::log(LogLevel::Error, category::kAudio, "try get parameter index {} out of bound {}", index, paramCount());
        return 0.0f;
    }
    return m_fx->getParameter(index);
}

std::string BlockImpl::paramValueString(int index)
{
    if (index < 0 || index >= paramCount()) {
        engine::log(LogLevel::Error, category::kAudio, "try get param value string, index {} out of bound", index);
        return {};
    }
    return wstrToUtf8(m_fx->getParameterText(index));
}

// Switches two states together, the effect's own power and the processor's active flag; isActive
// reports only the second.
void BlockImpl::activate()
{
    m_fx->powerOn(true);
    Activate();
}

void BlockImpl::deactivate()
{
    m_fx->powerOn(false);
    Deactivate();
}

void BlockImpl::reset()
{
    if (!m_fx) {
        engine::log(LogLevel::Warn, category::kAudio, "Effect pointer (m_fx) is null.");
        return;
    }
    m_fx->reset();
}

int BlockImpl::getRealtimeData(int id, void* data, int size)
{
    if (id == kSpectrumDataId && data != nullptr) {
        std::vector<float> captured;
        {
            // Copy under the lock and transform outside it: capture() only tries the lock, so a
            // long hold here would make the audio thread miss its turns.
            std::lock_guard guard(m_captureMutex);
            captured.assign(m_capture.begin(), m_capture.begin() + m_captureLength);
        }
        if (!captured.empty()) {
            powerSpectrum(captured.data(), static_cast<int>(captured.size()), *static_cast<AutoBuffer*>(data));
            return 0;
        }
    }
    return m_fx->getRealtimeData(id, data, size) ? 1 : 0;
}

int BlockImpl::realtimeDataSize(int id)
{
    if (id == kSpectrumDataId) {
        std::lock_guard guard(m_captureMutex);
        return m_captureLength / 2;
    }
    return m_fx->realtimeDataSize(id);
}

bool BlockImpl::getBinaryData(int id, void* data, int size)
{
    return m_fx->getBinaryData(id, data, size);
}

bool BlockImpl::getBinaryData(int id, void* data, int size, int channel)
{
    return m_fx->getBinaryData(id, data, size, channel);
}

int BlockImpl::getBinaryDataSize(int id)
{
    return m_fx->getBinaryDataSize(id);
}

int BlockImpl::getBinaryDataSize(int id, int channel)
{
    return m_fx->getBinaryDataSize(id, channel);
}

bool BlockImpl::setBinaryData(int id, void* data, int size)
{
    return m_fx->setBinaryData(id, data, size);
}

bool BlockImpl::setBinaryData(int id, void* data, int size, int channel)
{
    return m_fx->setBinaryData(id, data, size, channel);
}

void BlockImpl::capture(const float* samples, int n)
{
    // The counter is read before it is raised: after a capture it reads 0 to 9 for ten skipped
    // blocks, and the eleventh reads 10 and goes on.
    if (m_captureCounter++ <= kCaptureEvery)
        return;
    // When the lock is held elsewhere the counter stays above the limit, so the very next block
    // tries again.
    std::unique_lock guard(m_captureMutex, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    if (n > static_cast<int>(m_capture.size()))
        m_capture.resize(static_cast<size_t>(n)); // a block past the prepared maximum
    if (samples != nullptr && n > 0)
        std::copy_n(samples, n, m_capture.begin());
    m_captureLength = std::max(n, 0);
    m_captureCounter = 0;
}

bool BlockImpl::Process(ProcessParam* p)
{
    const int ch = m_fx->channels();
    if (ch != p->channels)
        return false;
    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    float* sides[kMaxChannels] = {};
    for (int c = 0; c < ch && c < kMaxChannels; ++c) {
        inputs[c] = p->in[c].data;
        outputs[c] = p->out[c].data;
        sides[c] = p->groupInput != nullptr ? p->groupInput[c].data : nullptr;
    }
    m_fx->process({ch, p->in[0].size, inputs, outputs, sides});
    capture(p->out[0].data, p->out[0].size);
    return true;
}

void BlockImpl::onSystemParamChanged(const SystemParam& p)
{
    m_systemParam = p;
    if (!m_fx) {
        engine::log(LogLevel::Warn, category::kAudio, "Effect pointer (m_fx) is null");
        return;
    }
    // Compared with the effect's real count rather than changeMask, so the two channels set at
    // construction are corrected even when the mask reports no channel change.
    const int n = channelsFor(p);
    if (n > 0 && n != m_fx->channels())
        m_fx->setChannels(n);
    // A size of 0 or less is ignored even with its bit set, so the effect and the capture keep
    // their last size.
    const bool newBlock = (p.changeMask & audioprocessor::kMaxBlockSizeChanged) != 0 && p.maxBlockSize > 0;
    const bool newRate = (p.changeMask & audioprocessor::kSampleRateChanged) != 0;
    // Both changes in one preparation.
    if (newRate)
        m_fx->prepare(static_cast<float>(p.sampleRate), newBlock ? p.maxBlockSize : m_fx->maxBlockSize());
    else if (newBlock)
        m_fx->setMaxBlockSize(p.maxBlockSize);
    if (newBlock)
        prepareMaxBlock(p.maxBlockSize);
    if ((p.changeMask & audioprocessor::kBpmChanged) != 0)
        m_fx->setBpm(static_cast<float>(audioprocessor::clampedBpm(p.bpm)));
}

bool GuitarModelingImpl::Process(ProcessParam* p)
{
    const AutoBuffer& in0 = p->in[0];
    // Peak of channel 0 as an absolute value, so 0.2 and -0.7 give 0.7. It is stored before the
    // channel check, so inputPeak() also follows blocks the effect does not play.
    float peak = 0.0f;
    for (int i = 0; i < in0.size; ++i)
        peak = std::max(peak, std::fabs(in0.data[i]));
    m_inputPeak.store(peak, std::memory_order_relaxed);

    // The effect leaves a block of another channel count unwritten; passing
    // the input on keeps the last block's output from playing again.
    if (m_fx->channels() != p->channels)
        return false;
    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    for (int c = 0; c < p->channels && c < kMaxChannels; ++c) {
        inputs[c] = p->in[c].data;
        outputs[c] = p->out[c].data;
    }
    m_fx->process({p->channels, in0.size, inputs, outputs, nullptr});
    if (p->channels == 1 && p->outChannels == 2)
        audioprocessor::copyChannel(p->out[1], p->out[0]);
    return true;
}

OutputGainImpl::OutputGainImpl(const std::string& id, SystemParam* settings)
    : BlockImpl(id, settings)
{
    m_mono.assign(static_cast<size_t>(std::max(m_systemParam.maxBlockSize, 0)), 0.0f);
}

bool OutputGainImpl::Process(ProcessParam* p)
{
    const int ch = m_fx->channels();
    if (ch != p->outChannels)
        return false;
    const int n = p->in[0].size;
    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    // Stereo into a mono effect: the average, so 0.6 and 0.2 give 0.4, goes through m_mono and
    // leaves the input buffers as they were. Averaging keeps two full-scale channels within full
    // scale.
    if (p->channels == 2 && ch == 1) {
        if (n > static_cast<int>(m_mono.size()))
            m_mono.resize(static_cast<size_t>(n)); // a block past the prepared maximum
        const float* left = p->in[0].data;
        // A right channel shorter than the block is replaced by the left, and the average is then
        // the left signal itself.
        const float* right = p->in[1].size >= n ? p->in[1].data : left;
        for (int i = 0; i < n; ++i)
            m_mono[static_cast<size_t>(i)] = (left[i] + right[i]) * 0.5f;
        inputs[0] = p->in[0].data != nullptr ? m_mono.data() : nullptr;
        outputs[0] = p->out[0].data;
    } else {
        for (int c = 0; c < ch && c < kMaxChannels; ++c) {
            // A mono block has no second input channel: the effect hears
            // channel 0 there instead of reading past an empty buffer.
            const AutoBuffer& in = p->in[c].size >= n && p->in[c].data != nullptr ? p->in[c] : p->in[0];
            inputs[c] = in.data;
            if (p->out[c].size < n)
                p->out[c].resizeTo(n);
            outputs[c] = p->out[c].data;
        }
    }
    m_fx->process({ch, n, inputs, outputs, nullptr});
    return true;
}

void OutputGainImpl::onSystemParamChanged(const SystemParam& p)
{
    if (!m_fx) {
        m_systemParam = p;
        engine::log(LogLevel::Warn, category::kAudio, "Effect pointer (m_fx) is null.");
        return;
    }
    // The base stores the settings and adjusts the effect through channelsFor, which here gives
    // the output channels. m_mono then grows ahead of playback, so Process need not allocate for
    // blocks up to the maximum.
    BlockImpl::onSystemParamChanged(p);
    if (p.maxBlockSize > static_cast<int>(m_mono.size()))
        m_mono.resize(static_cast<size_t>(p.maxBlockSize), 0.0f);
}

} // namespace qv::tarn
