/*
 * Processes both paths of a dual-path section in place, between the splitter and its mixer. Each
 * middle effect reads the frame's signal pairs and leaves its result in the work pairs; whoever
 * walks the list copies work back to signal before the next one runs. A linked effect keeps two
 * instances in step by sending each setting to both, while the routing markers move the four path
 * channels through a routing effect under their own mutex. The list has a separate mutex, which
 * readers must hold while they walk it.
 */
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/MiddleFx.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <stdexcept>

namespace qv {

using audioprocessor::AudioProcessorGroup;
using audioprocessor::ProcessParam;
using audioprocessor::SerialAudioProcessorGroup;
using audioprocessor::SystemParam;
using engine::LogLevel;
namespace category = engine::category;

void MiddleFxGroup::append(std::unique_ptr<MiddleFx> fx)
{
    std::lock_guard guard(m_mutex);
    m_list.push_back(std::move(fx));
}

MiddleFxGroup::List::iterator MiddleFxGroup::insert(List::const_iterator position, std::unique_ptr<MiddleFx> fx)
{
    std::lock_guard guard(m_mutex);
    return m_list.insert(position, std::move(fx));
}

// Moves the nodes into a local list under the lock, so no reader can meet an entry that is being
// destroyed. Iterators to the entries that stay remain valid.
void MiddleFxGroup::erase(List::const_iterator first, List::const_iterator last)
{
    List taken;
    {
        std::lock_guard guard(m_mutex);
        taken.splice(taken.end(), m_list, first, last);
    }
    // Destroyed outside the lock: a destroyed sub-path may take its own locks.
    taken.clear();
}

void MiddleFxGroup::splice(List::const_iterator position, MiddleFxGroup& other)
{
    // Splicing a list into itself and locking one mutex twice are both undefined, so this case has
    // to leave first.
    if (&other == this)
        return;
    // Takes both mutexes without risk of deadlock, even if another thread splices in the opposite
    // direction.
    std::scoped_lock guard(m_mutex, other.m_mutex);
    m_list.splice(position, other.m_list);
}

namespace detail {

ConcreteMiddleFx::ConcreteMiddleFx(CFxMidiDeco* decoratee)
{
    // The deleter holds its own reference to the flag and reads it only when the last owner lets
    // go. A call to SetkeepInstanceWhenRemoved therefore still counts at any time before that.
    auto keep = m_keepInstance;
    m_decorateeFx = std::shared_ptr<CFxMidiDeco>(decoratee, [keep](CFxMidiDeco* fx) {
        if (!keep->load())
            delete fx;
    });
    if (!m_decorateeFx)
        throw std::logic_error("ConcreteMiddleFx::ConcreteMiddleFx(), m_decorateeFx should not be nullptr");
    m_decorateeFx->setChannels(2);
    try {
        m_interLinkFx = m_decorateeFx->Clone();
    } catch (...) {
        // Without the flag, unwinding would destroy m_decorateeFx and its deleter would delete an
        // effect that the caller goes on using.
        m_keepInstance->store(true); // the caller still owns the decorator
        throw;
    }
    if (!m_interLinkFx) {
        m_keepInstance->store(true);
        throw std::logic_error("ConcreteMiddleFx::ConcreteMiddleFx(), m_interLinkFx should not be nullptr");
    }
    m_monoInput.prepare(2, m_systemParam.maxBlockSize);
}

ConcreteMiddleFx::~ConcreteMiddleFx()
{
    // These views point into a frame's buffers, which belong to the frame, so they are emptied
    // before their own destructors run.
    for (AutoBuffer& view : m_monoOutput) {
        view.data = nullptr;
        view.size = 0;
        view.owned = false;
    }
    m_interLinkFx.reset();
    m_decorateeFx.reset();
}

// With two channels, path A goes through the user's effect and path B through the clone, each from
// its signal pair to its work pair; the result reported is that of path A alone. With one channel,
// a single stereo pass of the user's effect serves both paths and the clone does not run.
bool ConcreteMiddleFx::ProcessSplitFrame(SplitProcessingFrame& frame) const
{
    if (frame.header.channels == 2) {
        ProcessParam a{2, frame.header.outChannels, frame.pair(SplitProcessingFrame::kPathASignal),
                       frame.pair(SplitProcessingFrame::kPathAWork), frame.header.groupInput};
        const bool result = m_decorateeFx->Process(&a);
        ProcessParam b{2, frame.header.outChannels, frame.pair(SplitProcessingFrame::kPathBSignal),
                       frame.pair(SplitProcessingFrame::kPathBWork), frame.header.groupInput};
        m_interLinkFx->Process(&b);
        return result;
    }
    // One channel per path: path A left, path B right of one stereo pass.
    const AutoBuffer& left = frame.buffer(SplitProcessingFrame::kPathASignal);
    const AutoBuffer& right = frame.buffer(SplitProcessingFrame::kPathBSignal);
    for (int c = 0; c < 2; ++c) {
        const AutoBuffer& source = c == 0 ? left : right;
        AutoBuffer& copy = m_monoInput.setLength(c, source.size);
        if (source.data != nullptr)
            std::copy_n(source.data, source.size, copy.data);
    }
    // The output needs no copy: the two views point straight at work buffers 0 and 2, so the
    // effect writes left into path A and right into path B.
    for (int c = 0; c < 2; ++c) {
        AutoBuffer& target = frame.buffer(c == 0 ? SplitProcessingFrame::kPathAWork : SplitProcessingFrame::kPathBWork);
        m_monoOutput[static_cast<size_t>(c)].data = target.data;
        m_monoOutput[static_cast<size_t>(c)].size = target.size;
        m_monoOutput[static_cast<size_t>(c)].owned = false;
    }
    ProcessParam both{2, frame.header.outChannels, m_monoInput.views(), m_monoOutput.data(), frame.header.groupInput};
    return m_decorateeFx->Process(&both);
}

void ConcreteMiddleFx::Activate()
{
    m_decorateeFx->Activate(false);
    m_interLinkFx->Activate(false);
}

void ConcreteMiddleFx::Activate(bool)
{
    Activate();
}

void ConcreteMiddleFx::Deactivate()
{
    m_decorateeFx->Deactivate();
    m_interLinkFx->Deactivate();
}

void ConcreteMiddleFx::reset()
{
    m_decorateeFx->reset();
    m_interLinkFx->reset();
}

void ConcreteMiddleFx::setSampleRate(double rate)
{
    m_decorateeFx->setSampleRate(rate);
    m_interLinkFx->setSampleRate(rate);
}

void ConcreteMiddleFx::setChannels(int n)
{
    if (n <= 0)
        return;
    m_decorateeFx->setChannels(n);
    m_interLinkFx->setChannels(n);
}

void ConcreteMiddleFx::setParameter(int index, float value)
{
    m_decorateeFx->setParameter(index, value);
    m_interLinkFx->setParameter(index, value);
}

void ConcreteMiddleFx::onSystemParamChanged(const SystemParam& s)
{
    m_systemParam = s;
    m_monoInput.prepare(2, s.maxBlockSize);
    // Both instances always run two channels, whatever the block has.
    SystemParam stereo = s;
    stereo.inChannels = 2;
    // With the count pinned to 2 there is no channel change to announce, so a block going from two
    // channels to one reaches the instances with this flag cleared and the other flags intact.
    stereo.changeMask &= ~audioprocessor::kInChannelsChanged;
    m_decorateeFx->onSystemParamChanged(stereo);
    m_interLinkFx->onSystemParamChanged(stereo);
}

void ConcreteMiddleFx::process_midi(int controller, int value)
{
    m_decorateeFx->process_midi(controller, value);
    // The clone is held as a plain CFx, so its MIDI side has to be looked up; a clone without one
    // is passed over.
    if (auto* link = dynamic_cast<ICFxMidi*>(m_interLinkFx.get()))
        link->process_midi(controller, value);
}

bool ConcreteMiddleFx::process_automation(int slot, float value)
{
    const bool handled = m_decorateeFx->process_automation(slot, value);
    // The clone follows only when the user's effect took the value, so a slot it does not handle
    // changes neither of them.
    if (handled)
        if (auto* link = dynamic_cast<ICFxMidi*>(m_interLinkFx.get()))
            link->process_automation(slot, value);
    return handled;
}

MiddleFxRoutingMarker::MiddleFxRoutingMarker(const std::string& routingKey)
    : m_key(routingKey), m_routingFx(std::make_unique<DravikLib::MultiChannelFx>(routingKey))
{
    m_routingFx->setChannels(2);
    m_routingFx->powerOn(true);
}

// The caller must hold m_routingMutex, because the channel count tested here has to stay valid
// until the effect has run. Slots 0 to 3 are path A left and right, then path B left and right;
// slot 2, for example, reads buffer 10 and writes buffer 2. With one channel, slots 1 and 3 stay
// null.
bool MiddleFxRoutingMarker::route(SplitProcessingFrame& frame) const
{
    const int channels = frame.header.channels;
    if (channels != m_routingFx->channels())
        return false;
    const int n = frame.buffer(SplitProcessingFrame::kPathASignal).size;
    float* inputs[4] = {};
    float* outputs[4] = {};
    for (int slot = 0; slot < 4; ++slot) {
        if (channels == 1 && slot % 2 == 1)
            continue;
        inputs[slot] = frame.buffer(8 + slot).data;
        frame.buffers.setLength(slot, frame.buffer(8 + slot).size);
        outputs[slot] = frame.buffer(slot).data;
    }
    m_routingFx->process({channels, n, inputs, outputs, nullptr});
    return true;
}

void MiddleFxRoutingMarker::onSystemParamChanged(const SystemParam& s)
{
    std::lock_guard guard(m_routingMutex);
    AudioProcessorGroup::onSystemParamChanged(s);
    if (s.inChannels > 0)
        m_routingFx->setChannels(s.inChannels);
    // A new rate and a new block size arriving together go into one prepare call. A rate change
    // alone keeps the effect's present block size, and a size of zero or less is ignored.
    const bool newBlock = (s.changeMask & audioprocessor::kMaxBlockSizeChanged) != 0 && s.maxBlockSize > 0;
    if ((s.changeMask & audioprocessor::kSampleRateChanged) != 0)
        m_routingFx->prepare(static_cast<float>(s.sampleRate), newBlock ? s.maxBlockSize : m_routingFx->maxBlockSize());
    else if (newBlock)
        m_routingFx->setMaxBlockSize(s.maxBlockSize);
    if ((s.changeMask & audioprocessor::kBpmChanged) != 0)
        m_routingFx->setBpm(static_cast<float>(audioprocessor::clampedBpm(s.bpm)));
}

MiddleFxSplitter::MiddleFxSplitter()
    : MiddleFxRoutingMarker("MiddleFxOutputRouting")
{
    for (int i = 0; i < 2; ++i) {
        auto* path = new SerialAudioProcessorGroup;
        path->Activate();
        PushBack(path);
    }
}

MiddleFxSplitter::~MiddleFxSplitter()
{
    handleMemoryCleanUpInDtor();
}

// Ownership is switched on for the group and for both sub-paths before the base destructors run,
// so that the paths and their effects are deleted with the marker. A wrong count or type is only
// logged.
void MiddleFxSplitter::handleMemoryCleanUpInDtor()
{
    setOwnsElements(true);
    if (size() != 2)
        engine::log(LogLevel::Error, category::kSigpath, "middle fx splitter internal sigpaths != 2");
    for (int i = 0; i < size(); ++i) {
        auto* path = dynamic_cast<AudioProcessorGroup*>(at(i));
        if (path == nullptr) {
            engine::log(LogLevel::Error, category::kSigpath, "middle fx splitter internal is not processor group");
            continue;
        }
        path->setOwnsElements(true);
    }
}

void MiddleFxSplitter::ReplaceSigPath(int channel, std::unique_ptr<SerialAudioProcessorGroup> path)
{
    if (channel != 0 && channel != 1) {
        engine::log(LogLevel::Error, category::kSigpath, "replace sigpath channel out of bound");
        if (path)
            path->setOwnsElements(true); // its effects go with it
        return;
    }
    // Owning its elements for the length of the call makes the group delete the old sub-path; the
    // earlier setting is put back afterwards.
    const bool owned = ownsElements();
    setOwnsElements(true);
    Replace(channel, path.release());
    setOwnsElements(owned);
}

bool MiddleFxSplitter::ProcessSplitFrame(SplitProcessingFrame& frame) const
{
    std::lock_guard guard(m_routingMutex);
    if (frame.header.channels != m_routingFx->channels())
        return false;
    // Routing fills the work pairs, which then serve as input to the sub-paths. These run in the
    // reverse direction, from work to signal: sub-path 1 reads pair 2 and writes pair 10, sub-path
    // 0 reads pair 0 and writes pair 8.
    route(frame);
    bool any = false;
    for (int i = size() - 1; i >= 0; --i) {
        ProcessParam sub{frame.header.channels, frame.header.outChannels, frame.pair(2 * i), frame.pair(8 + 2 * i),
                         frame.header.groupInput};
        if (at(i) != nullptr && at(i)->Process(&sub))
            any = true;
    }
    // Results are expected in the work pairs, so the sub-paths' output is copied back there. If
    // neither sub-path produced anything, the work pairs still hold the routed signal and the
    // frame counts as written all the same.
    if (any) {
        frame.copy(0, 8);
        frame.copy(1, 9);
        frame.copy(2, 10);
        frame.copy(3, 11);
    }
    return true;
}

void MiddleFxSplitter::onSystemParamChanged(const SystemParam& s)
{
    MiddleFxRoutingMarker::onSystemParamChanged(s);
}

MiddleFxMixer::MiddleFxMixer()
    : MiddleFxRoutingMarker("MiddleFxInputRouting")
{
}

bool MiddleFxMixer::ProcessSplitFrame(SplitProcessingFrame& frame) const
{
    std::lock_guard guard(m_routingMutex);
    return route(frame);
}

} // namespace detail

std::unique_ptr<MiddleFx> MiddleFxFactory::Create(audioprocessor::AudioProcessor* p) const
{
    // The cast gives null both for a null processor and for one that is no decorator, so the two
    // cases return empty and leave ownership with the caller.
    auto* deco = dynamic_cast<CFxMidiDeco*>(p);
    if (deco == nullptr)
        return {};
    return std::make_unique<detail::ConcreteMiddleFx>(deco);
}

} // namespace qv
