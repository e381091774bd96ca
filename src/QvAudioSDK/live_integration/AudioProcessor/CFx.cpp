/*
 * Wraps one effect of the effect library as a node of the processor tree and tells observers when
 * its power state or a parameter changes. Audio enters through Process, which turns the node's
 * buffers into arrays of channel pointers, and process runs them under m_fxMutex, the mutex that
 * the parameter and binary-data calls take too. Settings arrive through onSystemParamChanged,
 * which passes on tempo, then rate and block length, then channel count. Clone builds a second
 * wrapper through CFxFactory and replays activation, parameters and channels into it.
 */
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxFactory.h"
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"
#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

using qv::audioprocessor::ProcessParam;
using qv::audioprocessor::SystemParam;
using qv::engine::LogLevel;
namespace category = qv::engine::category;

namespace {
// Room of the effect block's pointer arrays.
constexpr int kMaxChannels = 8;
} // namespace

CFx::CFx(const IFxDescriptor* descriptor, std::unique_ptr<DravikLib::MultiChannelFx> effect)
    : m_descriptor(descriptor), m_fx(std::move(effect))
{
    // The qualified call names this class's version, since a derived override cannot run during
    // construction. Deactivate has no early return, so the effect is powered off here whatever the
    // flag held before.
    CFx::Deactivate();
}

CFx::~CFx() = default;

void CFx::notifyActivation()
{
    for (IFxObserver* observer : observers())
        observer->FxActivationChanged(this);
}

void CFx::Activate(bool)
{
    // An active wrapper returns here, so a repeated call sends no second round of notices.
    if (IsActive())
        return;
    setActiveFlag(true);
    notifyActivationListeners();
    {
        // The lock covers only the power switch and ends with this block. Observers told
        // afterwards may call getParameter, which locks the same non-recursive mutex and would
        // deadlock if it were still held.
        std::lock_guard guard(m_fxMutex);
        if (m_fx)
            m_fx->powerOn(true);
    }
    notifyActivation();
}

void CFx::Deactivate()
{
    setActiveFlag(false);
    notifyActivationListeners();
    {
        std::lock_guard guard(m_fxMutex);
        if (m_fx)
            m_fx->powerOn(false);
    }
    notifyActivation();
}

// Returns false, with the outputs unwritten, when there is no effect or the block's channel count
// is not the effect's.
bool CFx::Process(ProcessParam* p)
{
    const int ch = channels();
    if (ch != p->channels || !m_fx)
        return false;
    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    float* sides[kMaxChannels] = {};
    for (int c = 0; c < ch && c < kMaxChannels; ++c) {
        inputs[c] = p->in[c].data;
        outputs[c] = p->out[c].data;
        sides[c] = p->groupInput != nullptr ? p->groupInput[c].data : nullptr;
    }
    // The first input's length stands for the whole block, so every channel must hold at least
    // that many samples.
    const DravikLib::IFxCommon::ProcessParam block{ch, p->in[0].size, inputs, outputs, sides};
    process(block);
    return true;
}

void CFx::process(const DravikLib::IFxCommon::ProcessParam& block)
{
    std::lock_guard guard(m_fxMutex);
    if (m_fx)
        m_fx->process(block);
}

void CFx::reset()
{
    if (m_fx)
        m_fx->reset();
}

void CFx::onSystemParamChanged(const SystemParam& s)
{
    m_systemParam = s;
    if (m_fx) {
        const auto bpm = static_cast<float>(qv::audioprocessor::clampedBpm(s.bpm));
        if (bpm != m_fx->bpm())
            m_fx->setBpm(bpm);
    }
    prepareFor(s);
    setChannels(s.inChannels);
}

// With 44100 last seen and an effect block of 256, settings of 48000 and 512 call prepare(48000,
// 512) once, while 44100 and 512 call only setMaxBlockSize(512). A block length of zero or less
// counts as no change.
void CFx::prepareFor(const SystemParam& s)
{
    if (!m_fx)
        return;
    const bool newBlock = s.maxBlockSize > 0 && s.maxBlockSize != m_fx->maxBlockSize();
    const bool newRate = !(m_lastSampleRate && *m_lastSampleRate == s.sampleRate);
    m_lastSampleRate = s.sampleRate;
    const auto rate = static_cast<float>(s.sampleRate);
    // A new rate and a new block length together prepare the effect once.
    if (newRate && DravikLib::isUsableSampleRate(rate))
        m_fx->prepare(rate, newBlock ? s.maxBlockSize : m_fx->maxBlockSize());
    else if (newBlock)
        m_fx->setMaxBlockSize(s.maxBlockSize);
}

// Shares m_lastSampleRate with prepareFor, so a rate set here is not prepared again when settings
// with the same rate follow.
void CFx::setSampleRate(double rate)
{
    if (!m_fx || (m_lastSampleRate && *m_lastSampleRate == rate))
        return;
    m_lastSampleRate = rate;
    m_fx->setSampleRate(static_cast<float>(rate));
}

int CFx::channels() const
{
    return m_fx ? m_fx->channels() : 1;
}

void CFx::setChannels(int n)
{
    // Counts of zero or less and the count already in place are ignored, so repeated settings do
    // not reconfigure the effect.
    if (n > 0 && m_fx && n != channels())
        m_fx->setChannels(n);
}

void CFx::setBpm(float bpm)
{
    if (m_fx && m_fx->bpm() != bpm)
        m_fx->setBpm(bpm);
}

std::wstring CFx::getName() const
{
    return m_descriptor != nullptr ? m_descriptor->name() : std::wstring();
}

std::string CFx::name() const
{
    return qv::wstrToUtf8(getName());
}

int CFx::getNumParameters() const
{
    return m_fx ? m_fx->getNumParameters() : 0;
}

void CFx::logIndexOutOfRange(int index) const
{
    qv::engine::log(LogLevel::Error, category::kAudio,
                    "Trying to assign parameter value which index exceeds fx's total parameter count.");
    qv::engine::log(LogLevel::Error, category::kAudio, "{}'s total parameter count is {},but trying to assign param index:{}",
                    qv::wstrToUtf8(getName()), getNumParameters(), index);
}

float CFx::getParameter(int index) const
{
    if (m_fx && index >= 0 && index < m_fx->getNumParameters()) {
        std::lock_guard guard(m_fxMutex);
        return m_fx->getParameter(index);
    }
    logIndexOutOfRange(index);
    return 0.0f;
}

std::wstring CFx::getParameterName(int index) const
{
    if (m_fx && index >= 0 && index < m_fx->getNumParameters()) {
        std::lock_guard guard(m_fxMutex);
        return m_fx->getParameterName(index);
    }
    logIndexOutOfRange(index);
    return {};
}

std::wstring CFx::getParameterText(int index) const
{
    if (m_fx && index >= 0 && index < m_fx->getNumParameters()) {
        std::lock_guard guard(m_fxMutex);
        return m_fx->getParameterText(index);
    }
    logIndexOutOfRange(index);
    return {};
}

float CFx::getParamByAutomation(int index) const
{
    return getParameter(index);
}

void CFx::setParameter(int index, float value)
{
    // CFx::getNumParameters gives 0 without an effect, so this test also keeps a null m_fx from
    // being used below.
    if (index >= 0 && index < getNumParameters()) {
        // A change that takes long (a response resampled) is made ready
        // before the lock; under it only pointers move. What it replaced is
        // freed after the lock, off the audio thread.
        std::unique_ptr<DravikLib::IFxCommon::Staged> staged = m_fx->stageParameter(index, value);
        // The guard must stay declared after staged: locals are destroyed in reverse order, so the
        // mutex is released before the replaced data is freed.
        std::lock_guard guard(m_fxMutex);
        // With nothing staged, or when the staged change cannot be installed, the value is set
        // directly under the same lock.
        if (!staged || !m_fx->installStaged(staged))
            m_fx->setParameter(index, value);
    }
    for (IFxObserver* observer : observers())
        observer->FxParameterChanged(this, index);
}

void CFx::setParamByMIDI(int index, int value)
{
    // A controller value of 64 becomes 64 / 127, about 0.504. The virtual call lets an override of
    // setParameter see MIDI changes too.
    setParameter(index, static_cast<float>(static_cast<double>(value) / 127.0));
}

void CFx::setParamByAutomation(int index, float value)
{
    setParameter(index, value);
}

int CFx::realtimeDataSize(int id) const
{
    return m_fx ? m_fx->realtimeDataSize(id) : 0;
}

bool CFx::getRealtimeData(int id, void* data, int size) const
{
    return m_fx && m_fx->getRealtimeData(id, data, size);
}

bool CFx::getBinaryData(int id, void* data, int size) const
{
    std::lock_guard guard(m_fxMutex);
    return m_fx && m_fx->getBinaryData(id, data, size);
}

bool CFx::getBinaryData(int id, void* data, int size, int channel) const
{
    std::lock_guard guard(m_fxMutex);
    return m_fx && m_fx->getBinaryData(id, data, size, channel);
}

int CFx::getBinaryDataSize(int id) const
{
    std::lock_guard guard(m_fxMutex);
    return m_fx ? m_fx->getBinaryDataSize(id) : 0;
}

int CFx::getBinaryDataSize(int id, int channel) const
{
    std::lock_guard guard(m_fxMutex);
    return m_fx ? m_fx->getBinaryDataSize(id, channel) : 0;
}

bool CFx::setBinaryData(int id, void* data, int size)
{
    if (!m_fx)
        return false;
    // As setParameter: the long part before the lock, the replaced data
    // freed after it.
    std::unique_ptr<DravikLib::IFxCommon::Staged> staged = m_fx->stageBinaryData(id, data, size);
    std::lock_guard guard(m_fxMutex);
    // The plain set runs only when nothing was staged or the install failed.
    return (staged && m_fx->installStaged(staged)) || m_fx->setBinaryData(id, data, size);
}

bool CFx::setBinaryData(int id, void* data, int size, int channel)
{
    std::lock_guard guard(m_fxMutex);
    return m_fx && m_fx->setBinaryData(id, data, size, channel);
}

void CFx::AddObserver(IFxObserver* observer)
{
    addObserver(observer);
}

void CFx::RemoveObserver(IFxObserver* observer)
{
    removeObserver(observer);
}

void CFx::setModulePresetName(std::string name)
{
    m_modulePresetName = std::move(name);
}

std::shared_ptr<CFx> CFx::Clone() const
{
    // The cast is needed because createFx is not const, while the descriptor is held here as
    // const.
    std::shared_ptr<CFx> copy = CFxFactory::sharedInstance().CreateFx(const_cast<IFxDescriptor*>(m_descriptor));
    if (!copy)
        return copy;
    if (IsActive())
        copy->Activate(false);
    else
        copy->Deactivate();
    for (int i = 0; i < getNumParameters(); ++i)
        copy->setParameter(i, getParameter(i));
    if (channels() > 0)
        copy->setChannels(channels());
    return copy;
}

namespace {
std::unique_ptr<DravikLib::MultiChannelFx> makeStereo(const std::string& key)
{
    auto fx = std::make_unique<DravikLib::MultiChannelFx>(key);
    fx->setChannels(2);
    return fx;
}
} // namespace

GlobalEQ::GlobalEQ(const IFxDescriptor& descriptor)
    : CFx(&descriptor, makeStereo("EQ4"))
{
}

// Leaves out the base class's setChannels call, so the settings' channel count cannot change the
// two channels given at construction.
void GlobalEQ::onSystemParamChanged(const SystemParam& s)
{
    m_systemParam = s;
    if (m_fx) {
        if ((s.changeMask & qv::audioprocessor::kBpmChanged) != 0)
            m_fx->setBpm(static_cast<float>(qv::audioprocessor::clampedBpm(s.bpm)));
    }
    prepareFor(s);
}
