// The registry of the fuzz tree: the system effects a dual path runs on.
// The fuzzed readers' own test effects are added by the targets.
#include "Lib/FxRegistry.h"
#include "System/fxAutoGain.h"
#include "System/fxMiddleFxInputRouting.h"
#include "System/fxMiddleFxOutputRouting.h"
#include "System/fxMixer.h"
#include "System/fxMixerStereoOut.h"
#include "System/fxMixerTrueStereo.h"
#include "System/fxSplitter.h"

namespace DravikLib {

namespace {

template <class T>
void add(const char* key)
{
    addFactory(key, std::make_unique<FxFactory<T>>());
}

} // namespace

void fillFactoryTable()
{
    add<fxAutoGain>("AutoGain");
    add<fxMiddleFxInputRouting>("MiddleFxInputRouting");
    add<fxMiddleFxOutputRouting>("MiddleFxOutputRouting");
    add<fxMixer>("Mixer");
    add<fxMixerStereoOut>("MixerStereoOut");
    add<fxMixerTrueStereo>("MixerTrueStereo");
    add<fxSplitter>("Splitter");
}

} // namespace DravikLib
