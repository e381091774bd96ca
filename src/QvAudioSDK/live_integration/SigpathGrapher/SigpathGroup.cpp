/*
 * Translates channel and index positions into places of real processor chains and edits the chains
 * through that mapping. The single, mixer and dual groups go through range observers: an edit is
 * made on the chain, and the chain's notification then moves the bounds, so the group methods
 * leave the bounds alone. The middle-effect group instead keeps two entries of a list as markers
 * and works out its size from the distance between them. Positions outside a group give null or
 * false, while a bad chain or range given to a constructor throws.
 */
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroup.h"

#include <iterator>
#include <stdexcept>

namespace qv::detail {

using audioprocessor::AudioProcessor;
using audioprocessor::AudioProcessorGroup;

RangeObserver::RangeObserver(AudioProcessorGroup* chain, int begin, int end)
    : m_chain(chain), m_begin(begin), m_end(end)
{
    // A null chain is accepted here and leaves the range empty; the groups decide whether that is
    // an error.
    if (m_chain != nullptr)
        m_chain->addObserver(this);
}

RangeObserver::~RangeObserver()
{
    if (m_chain != nullptr)
        m_chain->removeObserver(this);
}

void RangeObserver::EntryInserted(int position, AudioProcessor*)
{
    const int size = m_chain->size();
    // An insert exactly at the begin does not shift it, so the new entry becomes the first of the
    // range.
    if (m_begin > position)
        ++m_begin;
    // The end grows for an entry at the begin or inside the range. One placed right at the end
    // joins if the range is empty or reached the end of the chain, which the last test detects
    // once the size counts the new entry. With [2, 4) in a chain grown to 7, position 1 gives [3,
    // 5), position 2 gives [2, 5), and position 4 changes nothing.
    if (m_begin == position || m_end > position || m_end == size - 1)
        ++m_end;
}

void RangeObserver::EntryRemoved(int position, AudioProcessor*)
{
    // Both bounds are tested against the same position: [2, 5) becomes [1, 4) for position 1, [2,
    // 4) for position 3, and stays as it is for position 5.
    if (m_begin > position)
        --m_begin;
    if (m_end > position)
        --m_end;
}

void RangeObserver::BeforeObserverableDie()
{
    // The chain is going away (its splitter was deleted): nothing is left to
    // observe, and nothing must be unregistered from it later.
    m_chain = nullptr;
}

bool RangeObserver::removeAt(int position, bool keep)
{
    if (m_chain == nullptr || position < 0 || position >= m_chain->size())
        return false;
    // Kept processors go to the caller; the rest are destroyed whether or
    // not the vector owns its elements.
    const bool owns = m_chain->ownsElements();
    // The ownership flag decides whether the removal deletes the processor, so it is switched for
    // this one call and then put back.
    m_chain->setOwnsElements(!keep);
    m_chain->Remove(position);
    m_chain->setOwnsElements(owns);
    return true;
}

bool RangeObserver::insertAt(int position, AudioProcessor* p)
{
    // The position may equal the size, which appends; replaceAt refuses that value because it
    // needs an existing entry.
    if (m_chain == nullptr || p == nullptr || position < 0 || position > m_chain->size())
        return false;
    m_chain->Insert(position, p);
    return true;
}

bool RangeObserver::replaceAt(int position, AudioProcessor* p)
{
    if (m_chain == nullptr || p == nullptr || position < 0 || position >= m_chain->size())
        return false;
    m_chain->Replace(position, p);
    return true;
}

// Empties the whole chain, including entries outside [begin, end), and deletes them whatever the
// ownership flag was before.
void RangeObserver::clear()
{
    if (m_chain == nullptr)
        return;
    const bool owns = m_chain->ownsElements();
    m_chain->setOwnsElements(true);
    // Going from the back keeps the remaining indexes valid while entries disappear.
    for (int i = m_chain->size() - 1; i >= 0; --i)
        m_chain->Remove(i);
    m_chain->setOwnsElements(owns);
}

ConcreteSigpathGroup::ConcreteSigpathGroup(AudioProcessorGroup* chain, int begin, int end)
    : m_range(chain, begin, end)
{
    // The range member is already built and registered at this point; throwing destroys it, which
    // unregisters it again.
    if (chain == nullptr)
        throw std::logic_error("ConcreteSigpathGroup::ctor, sigpath should not be nullptr");
    if (end < begin)
        throw std::logic_error("ConcreteSigpathGroup::ctor, wrong index range");
}

AudioProcessor* SigpathGroupSingle::GetProcessor(int channel, int index)
{
    // Once the chain has died both bounds read 0, so this test fails for any index and the null
    // chain is not dereferenced.
    if (channel != 0 || index < 0 || m_range.begin() + index >= m_range.end())
        return nullptr;
    return chain()->at(m_range.begin() + index);
}

const AudioProcessor* SigpathGroupSingle::GetProcessor(int channel, int index) const
{
    return const_cast<SigpathGroupSingle*>(this)->GetProcessor(channel, index);
}

bool SigpathGroupSingle::Remove(int channel, int index, bool keepInstance)
{
    if (channel != 0 || index < 0 || m_range.begin() + index >= m_range.end())
        return false;
    return m_range.removeAt(m_range.begin() + index, keepInstance);
}

bool SigpathGroupSingle::Insert(AudioProcessor* p, int channel, int index)
{
    // An index equal to the count is allowed and addresses the place just behind the range.
    if (channel != 0 || p == nullptr || index < 0 || index > m_range.count())
        return false;
    return m_range.insertAt(m_range.begin() + index, p);
}

bool SigpathGroupSingle::Replace(AudioProcessor* p, int channel, int index)
{
    if (channel != 0 || p == nullptr || index < 0 || index >= m_range.count())
        return false;
    return m_range.replaceAt(m_range.begin() + index, p);
}

SigpathGroupMixer::SigpathGroupMixer(AudioProcessorGroup* innerChain, int begin, int end, AudioProcessor* mixer)
    : ConcreteSigpathGroup(innerChain, begin, end), m_mixer(mixer)
{
}

AudioProcessor* SigpathGroupMixer::GetProcessor(int channel, int index)
{
    if (channel != 0 || index < 0)
        return nullptr;
    if (index == 0)
        return m_mixer;
    // Chain places lag group positions by one because the mixer takes position 0: with a range of
    // [0, 3), position 3 is place 2 and position 4 is refused.
    if (m_range.begin() + index - 1 >= m_range.end())
        return nullptr;
    return chain()->at(m_range.begin() + index - 1);
}

const AudioProcessor* SigpathGroupMixer::GetProcessor(int channel, int index) const
{
    return const_cast<SigpathGroupMixer*>(this)->GetProcessor(channel, index);
}

bool SigpathGroupMixer::Remove(int channel, int index, bool keepInstance)
{
    // Position 0 is refused here, as in Insert and Replace, so the mixer itself cannot be taken
    // out or displaced through the group.
    if (channel != 0 || index < 1 || m_range.begin() + index - 1 >= m_range.end())
        return false;
    return m_range.removeAt(m_range.begin() + index - 1, keepInstance);
}

bool SigpathGroupMixer::Insert(AudioProcessor* p, int channel, int index)
{
    if (channel != 0 || p == nullptr || index < 1 || index > m_range.count() + 1)
        return false;
    return m_range.insertAt(m_range.begin() + index - 1, p);
}

bool SigpathGroupMixer::Replace(AudioProcessor* p, int channel, int index)
{
    if (channel != 0 || p == nullptr || index < 1 || index > m_range.count())
        return false;
    return m_range.replaceAt(m_range.begin() + index - 1, p);
}

// Both ranges span their whole path. A null path 0 makes the base constructor throw, whereas a
// null path 1 just gives an empty second channel.
SigpathGroupDual::SigpathGroupDual(AudioProcessorGroup* path0, AudioProcessorGroup* path1)
    : ConcreteSigpathGroup(path0, 0, path0 != nullptr ? path0->size() : 0),
      m_path1(std::make_unique<RangeObserver>(path1, 0, path1 != nullptr ? path1->size() : 0))
{
}

RangeObserver* SigpathGroupDual::rangeOf(int channel)
{
    return channel == 0 ? &m_range : channel == 1 ? m_path1.get() : nullptr;
}

const RangeObserver* SigpathGroupDual::rangeOf(int channel) const
{
    return const_cast<SigpathGroupDual*>(this)->rangeOf(channel);
}

AudioProcessorGroup* SigpathGroupDual::path(int channel) const
{
    const RangeObserver* range = rangeOf(channel);
    return range != nullptr ? range->chain() : nullptr;
}

int SigpathGroupDual::SizeOfChannel(int channel) const
{
    const RangeObserver* range = rangeOf(channel);
    return range != nullptr ? range->count() : 0;
}

int SigpathGroupDual::GetFxSize(int channel) const
{
    if (channel == 0)
        return m_range.count();
    if (channel == 1)
        return path(1) != nullptr ? path(1)->size() : 0;
    // An unknown channel gives -1 here, but 0 from SizeOfChannel.
    return -1;
}

bool SigpathGroupDual::IsEmpty() const
{
    for (int c = 0; c < 2; ++c)
        if (path(c) != nullptr && path(c)->size() > 0)
            return false;
    return true;
}

AudioProcessor* SigpathGroupDual::GetProcessor(int channel, int index)
{
    const RangeObserver* range = rangeOf(channel);
    if (range == nullptr || range->chain() == nullptr || index < 0 || range->begin() + index >= range->end())
        return nullptr;
    return range->chain()->at(range->begin() + index);
}

const AudioProcessor* SigpathGroupDual::GetProcessor(int channel, int index) const
{
    return const_cast<SigpathGroupDual*>(this)->GetProcessor(channel, index);
}

bool SigpathGroupDual::Remove(int channel, int index, bool keepInstance)
{
    RangeObserver* range = rangeOf(channel);
    if (range == nullptr || range->chain() == nullptr || index < 0 || index >= range->chain()->size())
        return false;
    // The index is passed on without adding the begin: these ranges start at 0 and no insert can
    // land before that. Insert and Replace rely on the same, and leave the bounds and null checks
    // to the observer.
    return range->removeAt(index, keepInstance);
}

bool SigpathGroupDual::Insert(AudioProcessor* p, int channel, int index)
{
    RangeObserver* range = rangeOf(channel);
    return range != nullptr && range->insertAt(index, p);
}

bool SigpathGroupDual::Replace(AudioProcessor* p, int channel, int index)
{
    RangeObserver* range = rangeOf(channel);
    return range != nullptr && range->replaceAt(index, p);
}

void SigpathGroupDual::Clear()
{
    m_path1->clear();
    m_range.clear();
}

SigpathGroupMiddleFx::SigpathGroupMiddleFx(MiddleFxGroup* list, Entry mixInput, Entry splitOutput)
    : m_list(list), m_mixInput(mixInput), m_splitOutput(splitOutput)
{
}

int SigpathGroupMiddleFx::count() const
{
    // The mix input must come before the split output in the same list. Adjacent markers are 1
    // apart and give 0; three effects between them make the distance 4 and give 3.
    return static_cast<int>(std::distance(m_mixInput, m_splitOutput)) - 1;
}

SigpathGroupMiddleFx::Entry SigpathGroupMiddleFx::entryAt(int index) const
{
    return std::next(m_mixInput, index + 1);
}

AudioProcessor* SigpathGroupMiddleFx::GetProcessor(int channel, int index)
{
    if (channel != 0 || index < 0 || index >= count())
        return nullptr;
    return (*entryAt(index))->CastToCFx();
}

const AudioProcessor* SigpathGroupMiddleFx::GetProcessor(int channel, int index) const
{
    return const_cast<SigpathGroupMiddleFx*>(this)->GetProcessor(channel, index);
}

AudioProcessor* SigpathGroupMiddleFx::GetProcessorNoDecay(int channel, int index)
{
    if (channel != 0 || index < 0 || index >= count())
        return nullptr;
    // Hands out the list entry itself as a CFx, without going through CastToCFx as GetProcessor
    // does.
    return static_cast<CFx*>(entryAt(index)->get());
}

const AudioProcessor* SigpathGroupMiddleFx::GetProcessorNoDecay(int channel, int index) const
{
    return const_cast<SigpathGroupMiddleFx*>(this)->GetProcessorNoDecay(channel, index);
}

bool SigpathGroupMiddleFx::Remove(int channel, int index, bool keepInstance)
{
    if (channel != 0 || index < 0 || index >= count())
        return false;
    const Entry entry = entryAt(index);
    // Must be set before the erase, since the entry is not to be used afterwards.
    if (keepInstance)
        (*entry)->SetkeepInstanceWhenRemoved(true);
    m_list->erase(entry, std::next(entry));
    return true;
}

bool SigpathGroupMiddleFx::Insert(AudioProcessor* p, int channel, int index)
{
    if (channel != 0 || index < 0 || index > count())
        return false;
    // The list takes wrappers, not the processor itself. If none can be made, the list is left
    // untouched.
    std::unique_ptr<MiddleFx> wrapped = MiddleFxFactory().Create(p);
    if (!wrapped)
        return false;
    // Inserts in front of the entry now at the index; for an index equal to the count that is the
    // split output, so the effect is appended inside the section.
    m_list->insert(entryAt(index), std::move(wrapped));
    return true;
}

bool SigpathGroupMiddleFx::Replace(AudioProcessor* p, int channel, int index)
{
    if (channel != 0 || index < 0 || index >= count())
        return false;
    std::unique_ptr<MiddleFx> wrapped = MiddleFxFactory().Create(p);
    if (!wrapped)
        return false;
    const Entry old = entryAt(index);
    // Inserting first keeps the old entry usable as the position. Replacing B in A B C by X goes
    // through A X B C to A X C.
    m_list->insert(old, std::move(wrapped));
    m_list->erase(old, std::next(old));
    return true;
}

void SigpathGroupMiddleFx::Clear()
{
    // Both markers stay in the list, so the group remains usable and later inserts still find
    // their place.
    m_list->erase(std::next(m_mixInput), m_splitOutput);
}

} // namespace qv::detail
