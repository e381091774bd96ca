#pragma once

// Chains of decorated test effects with dual-path sections, and the
// brute-force view of where every effect really sits.
#include "EngineTestSupport.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxFactory.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/live_integration/SoundFlow/LiveSoundFlow.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {

// A new decorated effect of the key whose unique id is the name.
CFxMidiDeco* makeDeco(const std::string& name, const std::string& key = kRecorder);

// One middle section: the linked effects, then the split's two paths.
struct Section {
    std::vector<std::string> linked;
    std::vector<std::string> splitA, splitB;
};

struct ChainLayout {
    std::vector<std::string> before;
    bool split = false;
    std::vector<std::string> pathA, pathB;
    std::vector<Section> sections;
    std::vector<std::string> after; // the chain after the mixer
};

// Fills the flow's root chain as the layout says and attaches the grapher.
struct ChainFixture {
    explicit ChainFixture(const ChainLayout& layout);
    std::string nameOf(const qv::audioprocessor::AudioProcessor* p) const;
    // The root chain's members by name ("Splitter", "Mixer" for those).
    std::vector<std::string> rootNames() const;
    // "g:c:j=name" for every address the grapher gives, in walk order.
    std::vector<std::string> addresses() const;

    qv::LiveSoundFlowImpl flow{nullptr};
    qv::Splitter* splitter = nullptr;
    qv::Mixer* mixer = nullptr;
};

// (channel, processor) of every effect the grapher should show, read from
// the real chains: the root chain up to the splitter, the splitter's paths,
// each middle section's effects and split paths, the mixer and its chain.
std::vector<std::pair<int, const qv::audioprocessor::AudioProcessor*>> realOrder(qv::audioprocessor::AudioProcessorGroup& root);
// The same pairs read through the grapher's addresses, in walk order.
std::vector<std::pair<int, const qv::audioprocessor::AudioProcessor*>> grapherOrder(const qv::LiveSoundFlow& flow);
// Every effect instance in the chains, the linked effects' path-B twins included.
std::vector<const CFx*> allInstances(qv::audioprocessor::AudioProcessorGroup& root);

} // namespace enginetest
