/*
 * Builds dual-path chains from lists of names and reads them back in two independent ways, so that
 * tests can compare the grapher's addresses with the real nesting. The constructor fills the root
 * chain, joins splitter and mixer, and only then attaches the grapher and sets up the topology.
 * One walk follows the containers directly, another goes through the flow's own iteration, and a
 * third gathers effect instances, linked twins included. Effects are told apart by their unique
 * ids, which are the names in the layout.
 */
#include "DualPathFixture.h"

#include <memory>

namespace enginetest {

using qv::audioprocessor::AudioProcessor;
using qv::audioprocessor::AudioProcessorGroup;
using qv::audioprocessor::SerialAudioProcessorGroup;

namespace {

FxDescriptor& descriptorFor(const std::string& key)
{
    // The descriptors are static and held by pointer, so an address handed to an effect stays good
    // while the map grows. The key is widened character by character, which suits plain ASCII
    // keys.
    static std::map<std::string, std::unique_ptr<FxDescriptor>> descriptors;
    auto& d = descriptors[key];
    if (!d)
        d = std::make_unique<FxDescriptor>(std::wstring(key.begin(), key.end()));
    return *d;
}

SerialAudioProcessorGroup* pathOf(const std::vector<std::string>& names)
{
    // The caller takes over the raw pointer, either by pushing it into a group or by wrapping it
    // in a unique_ptr.
    auto* path = new SerialAudioProcessorGroup;
    path->Activate();
    for (const auto& name : names)
        path->PushBack(makeDeco(name));
    return path;
}

AudioProcessorGroup* subPath(AudioProcessor* p, int c)
{
    auto* group = dynamic_cast<AudioProcessorGroup*>(p);
    // A processor that is no group, a group with too few members and a member that is no group all
    // give null, so callers need a single test.
    return group != nullptr && group->size() > c ? dynamic_cast<AudioProcessorGroup*>(group->at(c)) : nullptr;
}

} // namespace

CFxMidiDeco* makeDeco(const std::string& name, const std::string& key)
{
    registerTestEffects();
    auto* deco = new CFxMidiDeco(CFxFactory::sharedInstance().CreateFx(&descriptorFor(key)));
    deco->setUniqueId(name);
    deco->Activate(false);
    return deco;
}

ChainFixture::ChainFixture(const ChainLayout& layout)
{
    auto* root = flow.rootChain();
    for (const auto& name : layout.before)
        root->PushBack(makeDeco(name));
    if (layout.split) {
        splitter = new qv::Splitter;
        splitter->Activate();
        splitter->PushBack(pathOf(layout.pathA));
        splitter->PushBack(pathOf(layout.pathB));
        // Each section is laid down as a mixer marker, its linked effects, then a splitter marker
        // with the two new paths: the paths join, share the effects and part again.
        for (const Section& section : layout.sections) {
            splitter->middleFxGroup().append(std::make_unique<qv::detail::MiddleFxMixer>());
            for (const auto& name : section.linked)
                splitter->middleFxGroup().append(qv::MiddleFxFactory().Create(makeDeco(name)));
            auto split = std::make_unique<qv::detail::MiddleFxSplitter>();
            split->ReplaceSigPath(0, std::unique_ptr<SerialAudioProcessorGroup>(pathOf(section.splitA)));
            split->ReplaceSigPath(1, std::unique_ptr<SerialAudioProcessorGroup>(pathOf(section.splitB)));
            splitter->middleFxGroup().append(std::move(split));
        }
        // Splitter and mixer each need the other: the mixer gets the splitter when it is built,
        // and the splitter learns of the mixer just before both enter the root chain.
        mixer = new qv::Mixer(splitter);
        mixer->Activate();
        mixer->PushBack(pathOf(layout.after));
        splitter->setMixer(mixer);
        root->PushBack(splitter);
        root->PushBack(mixer);
    }
    // The grapher gets the root once the chain is complete, and the topology is set up after that.
    flow.grapher()->SetProcessorGroup(root);
    flow.initProcessorAndTopology();
}

std::string ChainFixture::nameOf(const AudioProcessor* p) const
{
    if (p == nullptr)
        return "null";
    // Splitter and mixer are named by role before the cast to a decorator is tried; other
    // undecorated processors give "?".
    if (p->isSplitter())
        return "Splitter";
    if (p->isMixer())
        return "Mixer";
    if (const auto* deco = dynamic_cast<const CFxMidiDeco*>(p))
        return deco->uniqueId();
    return "?";
}

std::vector<std::string> ChainFixture::rootNames() const
{
    std::vector<std::string> names;
    for (AudioProcessor* p : flow.rootChain()->items())
        names.push_back(nameOf(p));
    return names;
}

std::vector<std::string> ChainFixture::addresses() const
{
    std::vector<std::string> out;
    flow.forEachConstProcessor([&](const qv::FxIndex& i, const AudioProcessor* p, bool&) {
        // An effect named a at group 1, channel 0, index 0 reads "1:0:0=a".
        out.push_back(std::to_string(i.group) + ":" + std::to_string(i.channel) + ":" + std::to_string(i.index) + "=" + nameOf(p));
    });
    return out;
}

std::vector<std::pair<int, const AudioProcessor*>> realOrder(AudioProcessorGroup& root)
{
    std::vector<std::pair<int, const AudioProcessor*>> order;
    // Path A is listed completely before path B, with the path number as the channel.
    auto pushPaths = [&](AudioProcessor* owner) {
        for (int c = 0; c < 2; ++c)
            if (AudioProcessorGroup* path = subPath(owner, c))
                for (AudioProcessor* e : path->items())
                    order.emplace_back(c, e);
    };
    bool split = false;
    for (AudioProcessor* member : root.items()) {
        if (member->isMixer()) {
            order.emplace_back(0, member);
            if (AudioProcessorGroup* inner = subPath(member, 0))
                for (AudioProcessor* e : inner->items())
                    order.emplace_back(0, e);
            break;
        }
        // Root members between the splitter and the mixer are left out, and the walk ends with the
        // mixer's own chain. With x before, a and b on the paths, a section of m, c and d, and g
        // after, the order is x, Splitter, a, b, m, c, d, Mixer, g; b and d have channel 1.
        if (split)
            continue;
        order.emplace_back(0, member);
        if (auto* splitter = dynamic_cast<qv::Splitter*>(member)) {
            split = true;
            pushPaths(splitter);
            for (const auto& middle : splitter->middleFxGroup().list()) {
                if (CFx* fx = middle->CastToCFx())
                    order.emplace_back(0, fx);
                else if (middle->IsSplitOutput())
                    pushPaths(static_cast<CFx*>(middle.get()));
            }
        }
    }
    return order;
}

std::vector<std::pair<int, const AudioProcessor*>> grapherOrder(const qv::LiveSoundFlow& flow)
{
    std::vector<std::pair<int, const AudioProcessor*>> order;
    flow.forEachConstProcessor([&](const qv::FxIndex& i, const AudioProcessor* p, bool&) { order.emplace_back(i.channel, p); });
    return order;
}

std::vector<const CFx*> allInstances(AudioProcessorGroup& root)
{
    std::vector<const CFx*> all;
    // A std::function is used because the lambda has to call itself by name for nested groups.
    std::function<void(AudioProcessorGroup*)> collect = [&](AudioProcessorGroup* group) {
        for (AudioProcessor* p : group->items()) {
            // The order of these casts matters. A splitter is a group and an effect too: taken as
            // a plain group it would lose its middle section, and taken as an effect its paths
            // would be missed.
            if (auto* splitter = dynamic_cast<qv::Splitter*>(p)) {
                collect(splitter);
                for (const auto& middle : splitter->middleFxGroup().list()) {
                    if (auto* linked = dynamic_cast<qv::detail::ConcreteMiddleFx*>(middle.get())) {
                        all.push_back(linked->CastToCFx());
                        all.push_back(linked->interLink().get());
                    } else if (auto* marker = dynamic_cast<AudioProcessorGroup*>(static_cast<CFx*>(middle.get()))) {
                        collect(marker);
                    }
                }
            } else if (auto* group = dynamic_cast<AudioProcessorGroup*>(p)) {
                collect(group);
            } else if (auto* fx = dynamic_cast<CFx*>(p)) {
                all.push_back(fx);
            }
        }
    };
    collect(&root);
    return all;
}

} // namespace enginetest
