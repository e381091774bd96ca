/*
 * Gives access to the live chain by address and passes controller messages, automation slots and
 * system parameters on to its effects. The base class holds the root chain and the grapher side by
 * side: lookups and walks ask the grapher, while the selection, pathOfProcessor and numOfMixer
 * read the root chain. The derived class strings the root chain between the product's processors
 * and the global EQ in an outer chain, so initProcessorAndTopology has to run before the first
 * Process. MIDI and automation calls are visitors on the walk of forEachProcessor, which a visitor
 * can end early.
 */
#include "QvAudioSDK/live_integration/SoundFlow/LiveSoundFlow.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/log/EngineLog.h"

namespace qv {

using audioprocessor::AudioProcessor;
using audioprocessor::AudioProcessorGroup;
using audioprocessor::ParallelAudioProcessorGroup;
using audioprocessor::ProcessParam;
using audioprocessor::SerialAudioProcessorGroup;
using audioprocessor::SystemParam;
using engine::LogLevel;
namespace category = engine::category;

LiveSoundFlow::LiveSoundFlow()
    : m_root(std::make_unique<SerialAudioProcessorGroup>()),
      m_grapher(std::make_unique<detail::ConcreteSigpathGroupGrapher>())
{
    m_root->Activate();
    m_root->setOwnsElements(true);
}

LiveSoundFlow::~LiveSoundFlow()
{
    m_grapher.reset();
    m_root.reset();
}

// Null has two causes: a group the grapher does not know, which is logged, or a place whose
// processor is missing or no CFx, where the cast gives null without a line.
CFx* LiveSoundFlow::getFxFromSigPath(const FxIndex& index) const
{
    SigpathGroup* group = m_grapher->GetGroup(index.group);
    if (group == nullptr) {
        engine::log(LogLevel::Debug, category::kSigpath, "group: {} is out of size: {}", index.group, m_grapher->GetGroupSize());
        return nullptr;
    }
    return dynamic_cast<CFx*>(group->GetProcessor(index.channel, index.index));
}

CFx* LiveSoundFlow::getFxFromSigPathNoDecay(const FxIndex& index) const
{
    SigpathGroup* group = m_grapher->GetGroup(index.group);
    if (group == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "group: {} is out of size: {}", index.group, m_grapher->GetGroupSize());
        return nullptr;
    }
    return dynamic_cast<CFx*>(group->GetProcessorNoDecay(index.channel, index.index));
}

void LiveSoundFlow::forEachProcessor(const Visitor& visit)
{
    bool stop = false;
    for (int g = 0; g < m_grapher->GetGroupSize(); ++g) {
        SigpathGroup* group = m_grapher->GetGroup(g);
        for (int c = 0; c < group->ChannelCount(); ++c) {
            // The channel's size is read once before its elements are visited, so a visitor must
            // not insert or remove elements.
            const int n = group->SizeOfChannel(c);
            for (int j = 0; j < n; ++j) {
                visit({g, c, j}, group->GetProcessor(c, j), stop);
                if (stop)
                    return;
            }
        }
    }
}

void LiveSoundFlow::forEachConstProcessor(const ConstVisitor& visit) const
{
    // The cast is sound because the walk itself changes no member and the visitor gets each
    // processor as const.
    const_cast<LiveSoundFlow*>(this)->forEachProcessor(
        [&](const FxIndex& index, AudioProcessor* p, bool& stop) { visit(index, p, stop); });
}

void LiveSoundFlow::setSelectedProcessor(AudioProcessor* p)
{
    // Null clears the selection. A splitter or a decorated effect is taken as it is, without
    // checking that it stands in the chain.
    if (p == nullptr || p->isSplitter() || dynamic_cast<CFxMidiDeco*>(p) != nullptr) {
        m_selected = p;
        return;
    }
    // A bare effect is traced to the chain element that is it or wraps it, so selecting the effect
    // inside a decorator selects the decorator. If nothing matches, the old selection stays.
    auto matches = [p](AudioProcessor* element) {
        if (dynamic_cast<CFx*>(element) == nullptr)
            return false;
        if (element == p)
            return true;
        const auto* deco = dynamic_cast<CFxMidiDeco*>(element);
        // The cast to the common base makes both sides the same pointer type before the addresses
        // are compared.
        return deco != nullptr && static_cast<AudioProcessor*>(deco->wrapped().get()) == p;
    };
    for (AudioProcessor* member : m_root->items()) {
        if (auto* parallel = dynamic_cast<ParallelAudioProcessorGroup*>(member)) {
            for (AudioProcessor* child : parallel->items())
                if (auto* path = dynamic_cast<SerialAudioProcessorGroup*>(child))
                    for (AudioProcessor* element : path->items())
                        if (matches(element)) {
                            m_selected = element;
                            return;
                        }
        } else if (matches(member)) {
            m_selected = member;
            return;
        }
    }
}

// Processors are compared with their own ==, not by address. A match in the root chain returns at
// once, while one inside a splitter is only noted and the scan goes on. The noted index counts
// within its path and does not tell which path: 1 can be the second root member or the second
// element of either path.
int LiveSoundFlow::pathOfProcessor(const AudioProcessor* p) const
{
    if (p == nullptr)
        return -1;
    int result = -1;
    for (int k = 0; k < m_root->size(); ++k) {
        AudioProcessor* member = m_root->at(k);
        if (member == nullptr)
            continue;
        if (*member == *p)
            return k;
        if (!member->isSplitter())
            continue;
        if (auto* splitter = dynamic_cast<AudioProcessorGroup*>(member))
            for (AudioProcessor* child : splitter->items())
                if (auto* path = dynamic_cast<SerialAudioProcessorGroup*>(child))
                    for (int e = 0; e < path->size(); ++e)
                        if (path->at(e) != nullptr && *path->at(e) == *p)
                            result = e;
    }
    return result;
}

// Counts the splitters in the root chain, so a dual-path section counts once however many effects
// its paths hold.
int LiveSoundFlow::numOfMixer() const
{
    int count = 0;
    for (AudioProcessor* member : m_root->items())
        if (member != nullptr && member->isSplitter())
            ++count;
    return count;
}

LiveSoundFlowImpl::LiveSoundFlowImpl(std::unique_ptr<CFx> globalEQ)
    : m_globalEQ(std::move(globalEQ))
{
}

LiveSoundFlowImpl::~LiveSoundFlowImpl()
{
    m_globalEQ.reset();
}

// Calls the virtual hooks, so it belongs after construction: from this class's constructor a
// product's overrides would not be reached. A second call would append everything again.
void LiveSoundFlowImpl::initProcessorAndTopology()
{
    // The outer chain only borrows its members: the root chain belongs to the base class and the
    // EQ to m_globalEQ, and each is released there.
    m_outer.setOwnsElements(false);
    Activate();
    if (m_globalEQ)
        m_globalEQ->Activate(false);
    m_outer.Activate();
    // Inserting at size() appends, so the calls fix the processing order. Two processors before
    // and one after, with an EQ, give five members, the root chain third.
    for (AudioProcessor* p : getCustomProcessorsToInsertBeforeSigPath())
        m_outer.Insert(m_outer.size(), p);
    m_outer.Insert(m_outer.size(), rootChain());
    for (AudioProcessor* p : getCustomProcessorsToInsertAfterSigPath())
        m_outer.Insert(m_outer.size(), p);
    if (m_globalEQ)
        m_outer.Insert(m_outer.size(), m_globalEQ.get());
}

void LiveSoundFlowImpl::onSystemParamChanged(const SystemParam& s)
{
    m_systemParam = s;
    audioprocessor::applySystemParam(s, m_outer);
}

bool LiveSoundFlowImpl::Process(ProcessParam* p)
{
    if (IsActive())
        return m_outer.Process(p);
    // Both outputs are filled below whatever the input holds, so the block is declared stereo.
    p->channels = 2;
    audioprocessor::copyChannel(p->out[0], p->in[0]);
    // A mono input has no second channel to pass: channel 0 stands for both.
    const bool mono = p->in[1].size < p->in[0].size || p->in[1].data == nullptr;
    audioprocessor::copyChannel(p->out[1], mono ? p->in[0] : p->in[1]);
    return true;
}

void LiveSoundFlowImpl::onSystemParamChangedForMiddleFx(const SystemParam& s)
{
    for (AudioProcessor* member : rootChain()->items()) {
        auto* splitter = dynamic_cast<Splitter*>(member);
        if (splitter == nullptr)
            continue;
        // Held for the whole loop, so code that takes the same mutex cannot change the list during
        // the calls.
        std::lock_guard guard(splitter->middleFxGroup().mutex());
        for (const auto& middle : splitter->middleFxGroup().list())
            middle->onSystemParamChanged(s);
        return;
    }
}

// The visitor never sets stop, so each element that maps the controller gets the message, not just
// the first.
void LiveSoundFlowImpl::processMidi(int controller, int value, const Notify& notify)
{
    forEachProcessor([&](const FxIndex& index, AudioProcessor* p, bool&) {
        auto* map = dynamic_cast<ICFxMidi*>(p);
        if (map == nullptr)
            return;
        // The walk hands over a middle effect as the effect it wraps, so its own wrapper is looked
        // up by address and passed along.
        map->processMidiEx(controller, value, getFxFromSigPathNoDecay(index));
        if (!notify)
            return;
        for (const int a : map->parameterIndexesOfMidi(controller)) {
            if (a == -1)
                continue;
            // A splitter is asked for the parameter as it stands after processMidiEx. Other
            // ordinary parameters report the controller value over 127: 127 gives 1.0 and 64 about
            // 0.504.
            if (p->isSplitter())
                notify(index, a, dynamic_cast<CFx*>(p)->getParameter(a));
            else if (a == kPowerParamIndex) {
                // Power is announced with a fixed 0, so the value does not carry the new state.
                if (dynamic_cast<CFxMidiDeco*>(p) != nullptr)
                    notify(index, kPowerParamIndex, 0.0f);
            } else
                notify(index, a, static_cast<float>(static_cast<double>(value) / 127.0));
        }
    });
}

float LiveSoundFlowImpl::getFirstAutomationValue(int slot) const
{
    float result = 0.0f;
    forEachConstProcessor([&](const FxIndex&, const AudioProcessor* p, bool& stop) {
        const auto* map = dynamic_cast<const ICFxMidi*>(p);
        if (map == nullptr)
            return;
        const int a = map->getParamIndexByAutomation(slot);
        if (a == -1)
            return;
        // The first holder decides, even where no branch below fits and the result stays 0.
        stop = true;
        const bool active = p->IsActive();
        // Parameters 0 and 1 are choices, reported in steps of a half: a stored choice of 1 gives
        // 0.5 and 2 gives 1.0.
        if (const auto* splitter = dynamic_cast<const Splitter*>(p)) {
            if (a == kPowerParamIndex)
                result = active ? 1.0f : 0.0f;
            else if (a == 0 || a == 1)
                result = static_cast<float>(storedChoice(splitter->getParameter(a))) * 0.5f;
            else
                result = splitter->getParameter(a);
        } else if (const auto* mixer = dynamic_cast<const Mixer*>(p)) {
            // Power is answered even without a splitter; the other parameters then read 0.
            if (a == kPowerParamIndex)
                result = active ? 1.0f : 0.0f;
            else if (mixer->splitter() == nullptr)
                result = 0.0f;
            else if (a >= 1 && a <= 4)
                result = mixer->mixFx()->getParameter(a);
            else if (a == 5)
                result = mixer->linked() ? 1.0f : 0.0f;
        } else if (const auto* deco = dynamic_cast<const CFxMidiDeco*>(p)) {
            result = a == kPowerParamIndex ? (active ? 1.0f : 0.0f) : deco->getParameter(a);
        }
    });
    return result;
}

// Gives -1 too when the address is not in the chain or its element has no MIDI map.
int LiveSoundFlowImpl::getAutomationIfFound(const FxIndex& index, int parameter) const
{
    int slot = -1;
    forEachConstProcessor([&](const FxIndex& at, const AudioProcessor* p, bool& stop) {
        const auto* map = dynamic_cast<const ICFxMidi*>(p);
        if (at == index && map != nullptr) {
            slot = map->getFirstAutomationByIndex(parameter);
            stop = true;
        }
    });
    return slot;
}

bool LiveSoundFlowImpl::checkAndSetAutomation(int slot, const FxIndex& index, int parameter)
{
    ICFxMidi* holder = nullptr;
    bool conflict = false;
    bool exists = false;
    // The walk goes on past the target, because a later element may hold the slot. If parameter 2
    // of another effect has slot 4, asking for slot 4 here is a conflict and nothing changes.
    forEachProcessor([&](const FxIndex& at, AudioProcessor* p, bool& stop) {
        auto* map = dynamic_cast<ICFxMidi*>(p);
        if (map == nullptr)
            return;
        const int held = map->getParamIndexByAutomation(slot);
        if (held != -1) {
            if (at == index && held == parameter) {
                holder = map;
                exists = true;
            } else {
                conflict = true;
                if (at == index)
                    holder = map;
            }
            stop = true;
            return;
        }
        if (at == index)
            holder = map;
    });
    // No holder means that the address was not met or its element keeps no MIDI map.
    if (holder == nullptr || conflict)
        return false;
    if (exists)
        return true;
    // The parameter gives up its earlier slot before taking the new one, so moving it from slot 3
    // to slot 5 clears 3 first.
    holder->clearAutomation(holder->getFirstAutomationByIndex(parameter));
    holder->setAutomationForParam(slot, parameter);
    return true;
}

void sigpath::SigpathOperator::ForAllSigpath(LiveSoundFlow* flow, const std::function<void(CFx*)>& fn)
{
    if (flow == nullptr || !fn)
        return;
    // The group count is read once, but each channel's size again at every step.
    const int n = flow->grapher()->GetGroupSize();
    for (int g = 0; g < n; ++g)
        for (int channel = 0; channel < 2; ++channel) {
            const SigpathGroup* group = flow->grapher()->GetGroup(g);
            if (group == nullptr)
                continue;
            for (int j = 0; j < group->GetFxSize(channel); ++j)
                fn(flow->getFxFromSigPath({g, channel, j}));
        }
}

} // namespace qv
