/*
 * Keeps a list of groups that describes an effect chain with an optional splitter and mixer, and
 * edits chain and list together. The groups are views: they hold ranges, path pointers and list
 * iterators into the root chain, the splitter's paths and its middle list, so they must not
 * outlive those. With a splitter, group 0 ends with the splitter itself, dual groups and middle
 * sections follow in order, and the mixer's group comes last. An edit finds its effect by group,
 * channel and index, moves the processor, then adds, merges or drops groups to match, so group
 * numbers can change.
 */
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroupGrapher.h"

#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/log/EngineLog.h"

#include <algorithm>
#include <iterator>

namespace qv::detail {

using audioprocessor::AudioProcessor;
using audioprocessor::AudioProcessorGroup;
using audioprocessor::SerialAudioProcessorGroup;
using engine::LogLevel;
namespace category = engine::category;

namespace {

// Takes the processor at index out of the chain without destroying it.
AudioProcessor* takeOut(AudioProcessorGroup* chain, int index)
{
    AudioProcessor* p = chain->at(index);
    // A chain that owns its elements would delete the processor in Remove, so ownership is
    // switched off for that call and then restored. The caller must give the pointer a new home.
    const bool owns = chain->ownsElements();
    chain->setOwnsElements(false);
    chain->Remove(index);
    chain->setOwnsElements(owns);
    return p;
}

// Moves from[first..] in order to the end of to.
void moveTail(AudioProcessorGroup* from, int first, AudioProcessorGroup* to)
{
    // The next processor slides into place first after a removal, so the index stays fixed: with A
    // B C and first 1, B moves, then C. The two chains must differ, or the size would never drop.
    while (from->size() > first)
        to->Insert(to->size(), takeOut(from, first));
}

// Gives null for a null splitter, a channel out of range or a child that is no group, so callers
// need to test just the result.
AudioProcessorGroup* subPath(AudioProcessor* split, int channel)
{
    auto* group = dynamic_cast<AudioProcessorGroup*>(split);
    if (group == nullptr || channel < 0 || channel >= group->size())
        return nullptr;
    return dynamic_cast<AudioProcessorGroup*>(group->at(channel));
}

SigpathGroupMiddleFx* asMiddle(SigpathGroup* g)
{
    return dynamic_cast<SigpathGroupMiddleFx*>(g);
}

SigpathGroupDual* asDual(SigpathGroup* g)
{
    return dynamic_cast<SigpathGroupDual*>(g);
}

} // namespace

ConcreteSigpathGroupGrapher::~ConcreteSigpathGroupGrapher()
{
    destroyGroups();
}

void ConcreteSigpathGroupGrapher::destroyGroups()
{
    GroupList old;
    old.swap(m_groups);
}

// A number out of range gives null, so the edits below can ask for neighbours k - 1 and k + 1 at
// either end of the list.
const SigpathGroup* ConcreteSigpathGroupGrapher::GetGroup(int group) const
{
    return group >= 0 && group < GetGroupSize() ? m_groups[static_cast<size_t>(group)].get() : nullptr;
}

SigpathGroup* ConcreteSigpathGroupGrapher::GetGroup(int group)
{
    return group >= 0 && group < GetGroupSize() ? m_groups[static_cast<size_t>(group)].get() : nullptr;
}

// Finds the splitter through the group list, not the chain: SetProcessorGroup ends group 0 right
// behind the splitter, so it is that group's last processor.
Splitter* ConcreteSigpathGroupGrapher::rootSplitter() const
{
    const SigpathGroup* first = GetGroup(0);
    if (first == nullptr || first->Type() != SigpathGroup::kSingle || first->SizeOfChannel(0) == 0)
        return nullptr;
    const AudioProcessor* last = first->GetProcessor(0, first->SizeOfChannel(0) - 1);
    if (last == nullptr || !last->isSplitter())
        return nullptr;
    return dynamic_cast<Splitter*>(const_cast<AudioProcessor*>(last));
}

// One path with effects is enough, and the other may be empty. Two empty paths give no group, so
// edits that need a dual group there make it themselves.
std::unique_ptr<SigpathGroup> ConcreteSigpathGroupGrapher::ProcessDualPathGroup(AudioProcessorGroup* group) const
{
    if (group == nullptr || group->size() < 2)
        return {};
    auto* path0 = dynamic_cast<AudioProcessorGroup*>(group->at(0));
    auto* path1 = dynamic_cast<AudioProcessorGroup*>(group->at(1));
    if (path0 == nullptr || path1 == nullptr || (path0->size() == 0 && path1->size() == 0))
        return {};
    return std::make_unique<SigpathGroupDual>(path0, path1);
}

// The mixer is a group whose first child is a serial chain, and the mixer's group covers that
// whole chain. A missing piece is logged and gives no group.
std::unique_ptr<SigpathGroup> ConcreteSigpathGroupGrapher::ProcessMixerPathGroup(AudioProcessor* mixer) const
{
    if (mixer == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "Mixer component is missing in ConcreteSigpathGroupGrapher.");
        return {};
    }
    auto* group = dynamic_cast<AudioProcessorGroup*>(mixer);
    if (group == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "mixer has no processor group");
        return {};
    }
    if (group->size() == 0) {
        engine::log(LogLevel::Error, category::kSigpath, "mixer's processor group is empty");
        return {};
    }
    auto* inner = dynamic_cast<SerialAudioProcessorGroup*>(group->at(0));
    if (inner == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "mixer has no inner sigpath");
        return {};
    }
    return std::make_unique<SigpathGroupMixer>(inner, 0, inner->size(), mixer);
}

// Builds a new list beside the old one and swaps it in at the end. A root of A, splitter, mixer
// gives a single group over [0, 2), which takes in the splitter, a dual group if either path has
// effects, the middle sections with their own dual groups, and the mixer's group. A null root
// clears the list.
bool ConcreteSigpathGroupGrapher::SetProcessorGroup(AudioProcessorGroup* root)
{
    if (root == nullptr) {
        m_root = nullptr;
        destroyGroups();
        return true;
    }
    GroupList list;
    int start = 0;
    bool split = false;
    for (int i = 0; i < root->size(); ++i) {
        AudioProcessor* child = root->at(i);
        if (child == nullptr)
            continue;
        if (child->isSplitter()) {
            list.push_back(std::make_unique<SigpathGroupSingle>(root, start, i + 1));
            if (auto dual = ProcessDualPathGroup(dynamic_cast<AudioProcessorGroup*>(child)))
                list.push_back(std::move(dual));
            if (auto* splitter = dynamic_cast<Splitter*>(child)) {
                MiddleFxGroup& middle = splitter->middleFxGroup();
                MiddleFxGroup::List::iterator walk, end;
                {
                    std::lock_guard guard(middle.mutex());
                    walk = middle.list().begin();
                    end = middle.list().end();
                }
                // A section runs from a mix input to the next split output. For mix, E, split,
                // mix, F, split there are two, with the first split's paths between them as a dual
                // group. A section without its split ends the walk.
                while (walk != end) {
                    const auto mix = std::find_if(walk, end, [](const auto& m) { return m->IsMixInput(); });
                    if (mix == end)
                        break;
                    const auto out = std::find_if(std::next(mix), end, [](const auto& m) { return m->IsSplitOutput(); });
                    if (out == end)
                        break;
                    list.push_back(std::make_unique<SigpathGroupMiddleFx>(&middle, mix, out));
                    if (auto dual = ProcessDualPathGroup(dynamic_cast<AudioProcessorGroup*>(out->get())))
                        list.push_back(std::move(dual));
                    walk = std::next(out);
                }
            }
            start = i + 1;
            split = true;
        } else if (child->isMixer()) {
            if (auto mixerGroup = ProcessMixerPathGroup(child))
                list.push_back(std::move(mixerGroup));
        }
    }
    // Without a splitter one group spans the whole chain, even an empty one, so there is a group 0
    // to insert into.
    if (!split)
        list.push_back(std::make_unique<SigpathGroupSingle>(root, 0, root->size()));
    m_groups.swap(list);
    m_root = root;
    return true;
}

bool ConcreteSigpathGroupGrapher::InsertSplitterMixer(int position, AudioProcessor* splitter, AudioProcessor* mixer)
{
    if (splitter == nullptr || mixer == nullptr || m_groups.empty())
        return false;
    int found = -1;
    // Both ends count, so a position just behind the last effect still finds its group. Where two
    // ranges touch at the position, the later group wins.
    for (int g = GetGroupSize() - 1; g >= 0; --g) {
        auto* concrete = dynamic_cast<ConcreteSigpathGroup*>(m_groups[static_cast<size_t>(g)].get());
        if (concrete != nullptr && concrete->GetBeginIndex() <= position && position <= concrete->GetEndIndex()) {
            found = g;
            break;
        }
    }
    if (found < 0)
        return false;
    auto* group = dynamic_cast<ConcreteSigpathGroup*>(m_groups[static_cast<size_t>(found)].get());
    AudioProcessorGroup* chain = group->chain();
    // The group takes an index relative to its own start, the chain an absolute one. With start 0
    // and position 2 the splitter lands at 2, the mixer at 3, and the new single group covers [0,
    // 3).
    if (!group->Insert(splitter, 0, position - group->GetBeginIndex()))
        return false;
    chain->Insert(position + 1, mixer);

    GroupList made;
    made.push_back(std::make_unique<SigpathGroupSingle>(chain, group->GetBeginIndex(), position + 1));
    auto dual = ProcessDualPathGroup(dynamic_cast<AudioProcessorGroup*>(splitter));
    if (!dual)
        return false;
    made.push_back(std::move(dual));
    if (auto mixerGroup = ProcessMixerPathGroup(mixer))
        made.push_back(std::move(mixerGroup));
    m_groups.erase(m_groups.begin() + found);
    m_groups.insert(m_groups.begin() + found, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    return true;
}

// Folds the split chain back into one: middle effects and those of the kept path go before the
// splitter, the mixer's inner effects go to the end, and one single group covers the result.
bool ConcreteSigpathGroupGrapher::RemoveSplitterMixer(SigpathGroup::PathNo keep)
{
    auto* first = dynamic_cast<ConcreteSigpathGroup*>(GetGroup(0));
    if (first == nullptr || first->Type() != SigpathGroup::kSingle || first->SizeOfChannel(0) == 0 || first->chain() == nullptr)
        return false;
    const int last = first->SizeOfChannel(0) - 1;
    const AudioProcessor* splitter = first->GetProcessor(0, last);
    if (splitter == nullptr || !splitter->isSplitter())
        return false;
    AudioProcessorGroup* root = first->chain();
    const int s = first->ToSigpathIndex(last);
    int moved = 0;
    // Going backwards and inserting at the fixed index s keeps the order. With s = 2, a kept path
    // A B and then a middle effect C, the inserts are C, B, A, which leaves A B C from 2 on and
    // the splitter at 2 + 3. Group 0 and the last group, the mixer's, are not visited.
    for (int g = GetGroupSize() - 2; g >= 1; --g) {
        SigpathGroup* group = m_groups[static_cast<size_t>(g)].get();
        if (auto* middle = asMiddle(group)) {
            const int count = middle->count();
            for (int j = count - 1; j >= 0; --j) {
                AudioProcessor* effect = middle->GetProcessor(0, j);
                middle->Remove(0, j, true);
                root->Insert(s, effect);
            }
            moved += count;
        } else if (auto* dual = asDual(group)) {
            AudioProcessorGroup* path = dual->path(keep == SigpathGroup::kPath0 ? 0 : 1);
            if (path == nullptr)
                return false;
            const int count = path->size();
            for (int j = count - 1; j >= 0; --j)
                root->Insert(s, takeOut(path, j));
            moved += count;
        }
    }
    // The groups point into the splitter and the mixer, which are destroyed below, so the groups
    // have to go first.
    destroyGroups();

    const bool owns = root->ownsElements();
    root->setOwnsElements(true);
    root->Remove(s + moved); // the splitter, with the other path and the middle list
    // With the splitter gone, the mixer has slid to s + moved. Its inner effects must move out
    // before it is removed, or they would go with it.
    if (s + moved < root->size()) {
        auto* mixer = dynamic_cast<AudioProcessorGroup*>(root->at(s + moved));
        if (mixer != nullptr && mixer->size() > 0)
            if (auto* inner = dynamic_cast<AudioProcessorGroup*>(mixer->at(0)))
                moveTail(inner, 0, root);
        root->Remove(s + moved);
    }
    root->setOwnsElements(owns);
    m_groups.push_back(std::make_unique<SigpathGroupSingle>(root, 0, root->size()));
    return true;
}

// The result tells whether the effect was removed. Whether its emptied group could be removed too
// is not reported.
bool ConcreteSigpathGroupGrapher::Remove(const FxIndex& index, bool keepInstance, bool keepEmptyGroup)
{
    SigpathGroup* group = GetGroup(index.group);
    if (group == nullptr)
        return false;
    const bool removed = group->Remove(index.channel, index.index, keepInstance);
    if (!keepEmptyGroup && group->IsEmpty())
        removeGroup(index.group);
    return removed;
}

bool ConcreteSigpathGroupGrapher::Insert(AudioProcessor* p, const FxIndex& index)
{
    SigpathGroup* group = GetGroup(index.group);
    return p != nullptr && group != nullptr && group->Insert(p, index.channel, index.index);
}

bool ConcreteSigpathGroupGrapher::Replace(AudioProcessor* p, const FxIndex& index)
{
    SigpathGroup* group = GetGroup(index.group);
    return p != nullptr && group != nullptr && group->Replace(p, index.channel, index.index);
}

// For dual groups and middle sections the merge changes the chains themselves before it returns,
// so the caller must put the result in place of both groups.
std::unique_ptr<SigpathGroup> ConcreteSigpathGroupGrapher::mergeGroups(SigpathGroup& a, SigpathGroup& b) const
{
    if (a.Type() != b.Type())
        return {};
    if (a.Type() == SigpathGroup::kSingle) {
        auto* first = dynamic_cast<SigpathGroupSingle*>(&a);
        auto* second = dynamic_cast<SigpathGroupSingle*>(&b);
        // Two ranges merge only over one chain: a single group and the mixer
        // group run over different chains and stay apart.
        if (first == nullptr || second == nullptr || first->chain() != second->chain()
            || first->GetEndIndex() != second->GetBeginIndex())
            return {};
        // Ranges are half-open and have to touch: [0, 2) and [2, 5) become [0, 5).
        return std::make_unique<SigpathGroupSingle>(first->chain(), first->GetBeginIndex(), second->GetEndIndex());
    }
    if (a.Type() == SigpathGroup::kDual) {
        auto* first = asDual(&a);
        auto* second = asDual(&b);
        if (first == nullptr || second == nullptr || first->path(0) == nullptr)
            return {};
        for (int c = 0; c < 2; ++c) {
            AudioProcessorGroup* into = first->path(c);
            AudioProcessorGroup* from = second->path(c);
            if (into == nullptr || from == nullptr || into == from)
                continue;
            // Inserting backwards at the old end keeps the order: with A B in the first path and C
            // D in the second, D and then C go in at 2, giving A B C D.
            const int base = into->size();
            for (int j = from->size() - 1; j >= 0; --j)
                into->Insert(base, takeOut(from, j));
        }
        return std::make_unique<SigpathGroupDual>(first->path(0), first->path(1));
    }
    auto* first = asMiddle(&a);
    auto* second = asMiddle(&b);
    if (first == nullptr || second == nullptr || first->list() != second->list())
        return {};
    // Erases the first section's split and the second's mix input, both included, so mix, E,
    // split, mix, F, split becomes mix, E, F, split.
    first->list()->erase(first->splitOutput(), std::next(second->mixInput()));
    return std::make_unique<SigpathGroupMiddleFx>(first->list(), first->mixInput(), second->splitOutput());
}

// The merged neighbours go to slot k - 1 and slot k + 1 is dropped, so k still names the group to
// remove. Single, dual, middle, dual, single with k = 2 ends as single, dual, single.
bool ConcreteSigpathGroupGrapher::removeGroup(int k)
{
    if (k < 0 || k >= GetGroupSize())
        return false;
    if (k > 0 && k + 1 < GetGroupSize()) {
        SigpathGroup& previous = *m_groups[static_cast<size_t>(k - 1)];
        SigpathGroup& next = *m_groups[static_cast<size_t>(k + 1)];
        if (previous.Type() == next.Type()) {
            auto merged = mergeGroups(previous, next);
            if (!merged)
                return false;
            m_groups[static_cast<size_t>(k - 1)] = std::move(merged);
            m_groups.erase(m_groups.begin() + k + 1);
        }
    }
    SigpathGroup* group = m_groups[static_cast<size_t>(k)].get();
    // Erasing a section destroys its split and with it the paths the next dual group views. It
    // must therefore follow the merge, which has moved those effects into the paths before the
    // section.
    if (auto* middle = asMiddle(group))
        middle->list()->erase(middle->mixInput(), std::next(middle->splitOutput()));
    else
        group->Clear();
    m_groups.erase(m_groups.begin() + k);
    return true;
}

// Group 0 is refused even when empty, since rootSplitter looks for the splitter there.
bool ConcreteSigpathGroupGrapher::RemoveGroupWhenEmpty(int k)
{
    SigpathGroup* group = GetGroup(k);
    if (group == nullptr || k == 0)
        return false;
    if (!group->IsEmpty())
        return false;
    // A section right behind group 0 has no dual group before it, so erasing it would take along
    // the effects behind its split. A dual group over the splitter's own paths is put in at k, and
    // removeGroup(k + 1) then merges the later paths into it.
    if (group->Type() == SigpathGroup::kMiddleFx && GetGroup(k - 1)->Type() == SigpathGroup::kSingle) {
        SigpathGroup* next = GetGroup(k + 1);
        Splitter* splitter = rootSplitter();
        if (next == nullptr || next->Type() != SigpathGroup::kDual || splitter == nullptr)
            return false;
        auto* path0 = subPath(splitter, 0);
        auto* path1 = subPath(splitter, 1);
        if (path0 == nullptr)
            return false;
        m_groups.insert(m_groups.begin() + k, std::make_unique<SigpathGroupDual>(path0, path1));
        return removeGroup(k + 1);
    }
    return removeGroup(k);
}

void ConcreteSigpathGroupGrapher::ClearAndMergeGroup()
{
    std::erase_if(m_groups, [](const std::unique_ptr<SigpathGroup>& g) { return g->IsEmpty(); });
    // After a merge i stays put, so a whole run collapses: [0, 2), [2, 4), [4, 5) becomes [0, 4)
    // and then [0, 5). Neighbours that cannot merge are stepped over.
    size_t i = 0;
    while (i + 1 < m_groups.size()) {
        if (m_groups[i]->Type() == m_groups[i + 1]->Type()) {
            if (auto merged = mergeGroups(*m_groups[i], *m_groups[i + 1])) {
                m_groups[i] = std::move(merged);
                m_groups.erase(m_groups.begin() + static_cast<long>(i) + 1);
                continue;
            }
        }
        ++i;
    }
}

// Moves an effect from one path of a dual group into a middle section. splitIndex is the number of
// effects in the other path that stay ahead of it. The effect starts a section behind the
// splitter, joins a neighbouring section, or splits the dual group.
bool ConcreteSigpathGroupGrapher::SplitMiddleFxOrMoveGroup(const FxIndex& index, int splitIndex)
{
    const int k = index.group;
    const int c = index.channel;
    const int i = index.index;
    const int b = splitIndex;
    if (k < 0 || c < 0 || i < 0 || b < 0 || c > 1)
        return false;
    auto* dual = asDual(GetGroup(k));
    if (dual == nullptr)
        return false;
    const int o = 1 - c;
    SigpathGroup* previous = GetGroup(k - 1);
    SigpathGroup* next = GetGroup(k + 1);
    AudioProcessor* effect = dual->GetProcessor(c, i);
    const MiddleFxFactory factory;

    // Nothing stands between the splitter and the effect in either path, so the new section opens
    // the middle list and the rest moves behind its split. Paths E A and B become empty, with A
    // and B in the split's paths.
    if (i == 0 && b == 0 && previous != nullptr && previous->Type() == SigpathGroup::kSingle) {
        Splitter* splitter = rootSplitter();
        if (splitter == nullptr || effect == nullptr || dynamic_cast<CFxMidiDeco*>(effect) == nullptr)
            return false;
        dual->Remove(c, 0, true);
        std::unique_ptr<MiddleFx> wrapped = factory.Create(effect);
        auto split = std::make_unique<MiddleFxSplitter>();
        for (int path = 0; path < 2; ++path)
            if (dual->path(path) != nullptr)
                moveTail(dual->path(path), 0, subPath(split.get(), path));
        MiddleFxGroup& list = splitter->middleFxGroup();
        // The three inserts go before the same entry, so they end up as mix, effect, split. In an
        // empty list front is the end, which works the same way.
        const auto front = list.list().begin();
        const auto mix = list.insert(front, std::make_unique<MiddleFxMixer>());
        list.insert(front, std::move(wrapped));
        const auto out = list.insert(front, std::move(split));
        auto* splitPaths = dynamic_cast<AudioProcessorGroup*>(out->get());
        m_groups[static_cast<size_t>(k)] = std::make_unique<SigpathGroupMiddleFx>(&list, mix, out);
        m_groups.insert(m_groups.begin() + k + 1,
                        std::make_unique<SigpathGroupDual>(subPath(splitPaths, 0), subPath(splitPaths, 1)));
        return true;
    }

    const int sizeC = dual->SizeOfChannel(c);
    const int sizeO = dual->SizeOfChannel(o);
    SigpathGroup* target = nullptr;
    bool append = false;
    if (i == 0 && b == 0 && previous != nullptr && previous->Type() == SigpathGroup::kMiddleFx) {
        target = previous;
        append = true;
    } else if (i == sizeC - 1 && b == sizeO && next != nullptr && next->Type() == SigpathGroup::kMiddleFx) {
        target = i == 0 ? previous : next;
        append = i == 0;
        if (target == nullptr || target->Type() != SigpathGroup::kMiddleFx)
            return false;
    }
    if (target != nullptr) {
        if (effect == nullptr || dynamic_cast<CFxMidiDeco*>(effect) == nullptr)
            return false;
        dual->Remove(c, i, true);
        // If the section refuses the effect, it goes back to its old channel and index and is not
        // lost.
        if (!target->Insert(effect, 0, append ? target->SizeOfChannel(0) : 0)) {
            dual->Insert(effect, c, i);
            return false;
        }
        if (dual->IsEmpty())
            removeGroup(k);
        return true;
    }

    // Split the dual group around the effect.
    if (i >= sizeC || b > sizeO || effect == nullptr || dynamic_cast<CFxMidiDeco*>(effect) == nullptr)
        return false;
    Splitter* splitter = rootSplitter();
    const bool beforeMiddle = next != nullptr && next->Type() == SigpathGroup::kMiddleFx;
    const bool beforeMixer = next != nullptr && next->Type() == SigpathGroup::kSingle;
    if (splitter == nullptr || (!beforeMiddle && !beforeMixer))
        return false;
    auto mixer = std::make_unique<MiddleFxMixer>();
    auto split = std::make_unique<MiddleFxSplitter>();
    // With A E B in path c, C D in the other, i = 1 and b = 1, the old dual group keeps A and C,
    // the new section holds E, and the new split's paths get B and D.
    moveTail(dual->path(c), i + 1, subPath(split.get(), c));
    dual->Remove(c, i, true);
    std::unique_ptr<MiddleFx> wrapped = factory.Create(effect);
    moveTail(dual->path(o), b, subPath(split.get(), o));
    const bool splitHasEffects = subPath(split.get(), 0)->size() > 0 || subPath(split.get(), 1)->size() > 0;

    MiddleFxGroup& list = splitter->middleFxGroup();
    const auto position = beforeMiddle ? asMiddle(next)->mixInput() : list.list().end();
    const auto mix = list.insert(position, std::move(mixer));
    list.insert(position, std::move(wrapped));
    const auto out = list.insert(position, std::move(split));
    GroupList made;
    made.push_back(std::make_unique<SigpathGroupMiddleFx>(&list, mix, out));
    // Before another section the dual group is made even when empty, so a group stays between the
    // two sections. Before the mixer an empty one is left out, as in SetProcessorGroup.
    if (beforeMiddle || splitHasEffects)
        made.push_back(std::make_unique<SigpathGroupDual>(subPath(out->get(), 0), subPath(out->get(), 1)));
    m_groups.insert(m_groups.begin() + k + 1, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    return true;
}

// The way back from a middle section into one path: the effect joins a neighbouring dual group or
// starts a new one, and one with effects on both sides splits its section. A targetChannel other
// than 1 means path 0.
bool ConcreteSigpathGroupGrapher::SplitDualPathOrMoveFxGroup(const FxIndex& index, int targetChannel)
{
    const int k = index.group;
    auto* middle = asMiddle(GetGroup(k));
    if (middle == nullptr)
        return false;
    const int i = index.index;
    const int n = middle->count();
    const int target = targetChannel == 1 ? 1 : 0;
    if (index.channel != 0 || i < 0 || i >= n)
        return false;
    AudioProcessor* effect = middle->GetProcessor(0, i);
    if (effect == nullptr)
        return false;
    SigpathGroup* previous = GetGroup(k - 1);
    SigpathGroup* next = GetGroup(k + 1);

    // The section follows the splitter directly, so the effect goes to the head of the splitter's
    // own path. The new dual group must be listed before an emptied section is removed, because
    // removeGroup moves the effects behind that section's split into it.
    if (i == 0 && previous != nullptr && previous->Type() == SigpathGroup::kSingle) {
        Splitter* splitter = rootSplitter();
        AudioProcessorGroup* path = subPath(splitter, target);
        if (splitter == nullptr || path == nullptr)
            return false;
        middle->Remove(0, i, true);
        path->Insert(0, effect);
        m_groups.insert(m_groups.begin() + k, std::make_unique<SigpathGroupDual>(subPath(splitter, 0), subPath(splitter, 1)));
        if (GetGroup(k + 1)->IsEmpty())
            removeGroup(k + 1);
        return true;
    }
    const bool intoPrevious = i == 0 && previous != nullptr && previous->Type() == SigpathGroup::kDual;
    const bool intoNext = i == n - 1 && next != nullptr && next->Type() == SigpathGroup::kDual;
    if (intoPrevious || intoNext) {
        SigpathGroup* dual = i == 0 ? previous : next;
        if (dual == nullptr || dual->Type() != SigpathGroup::kDual)
            return false;
        middle->Remove(0, i, true);
        auto* path = asDual(dual)->path(target);
        if (path == nullptr)
            return false;
        path->Insert(dual == previous ? path->size() : 0, effect);
        if (middle->IsEmpty())
            removeGroup(k);
        return true;
    }
    // No dual group follows here, so the section's own split gets the effect as the first of a
    // path, and a dual group over its paths is listed behind the section.
    if (i == n - 1) {
        AudioProcessor* split = static_cast<CFx*>(middle->splitOutput()->get());
        AudioProcessorGroup* path = subPath(split, target);
        if (path == nullptr)
            return false;
        middle->Remove(0, i, true);
        path->Insert(0, effect);
        m_groups.insert(m_groups.begin() + k + 1, std::make_unique<SigpathGroupDual>(subPath(split, 0), subPath(split, 1)));
        return true;
    }
    // Inside its section: split the section around the effect.
    MiddleFxGroup* list = middle->list();
    const auto oldMix = middle->mixInput();
    const auto oldOut = middle->splitOutput();
    // Taken before the removal, because the effect's own entry is gone afterwards and could not be
    // stepped from.
    const auto place = std::next(middle->entryAt(i));
    middle->Remove(0, i, true);
    auto split = std::make_unique<MiddleFxSplitter>();
    subPath(split.get(), target)->Insert(0, effect);
    // With a, E, b in the section and i = 1, the list becomes mix, a, new split, new mix, b, old
    // split, with E in a path of the new split. Both inserts go before b, so the split must come
    // first.
    const auto newOut = list->insert(place, std::move(split));
    const auto newMix = list->insert(place, std::make_unique<MiddleFxMixer>());
    GroupList made;
    made.push_back(std::make_unique<SigpathGroupMiddleFx>(list, oldMix, newOut));
    made.push_back(std::make_unique<SigpathGroupDual>(subPath(newOut->get(), 0), subPath(newOut->get(), 1)));
    made.push_back(std::make_unique<SigpathGroupMiddleFx>(list, newMix, oldOut));
    m_groups.erase(m_groups.begin() + k);
    m_groups.insert(m_groups.begin() + k, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    return true;
}

} // namespace qv::detail
