/*
 * Applies parameter and MIDI-map changes to the processors of a signal path. Effects are found by
 * FxIndex, while the mixer and the splitter are found by scanning the root chain for the first
 * one. Their setters also report, through automationIndex, the lowest automation slot mapped to
 * the parameter when the processor has an automation map. The querier at the end classes an effect
 * as amp head or cab and passes parameter values on to cabs only.
 */
#include "QvAudioSDK/live_integration/AudioProcessorManager/FxAccessor.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/log/EngineLog.h"

namespace qv {

using audioprocessor::AudioProcessor;
using engine::LogLevel;
namespace category = engine::category;

template <class SigPath>
void FxAccessor<SigPath>::setFxParameter(const FxIndex& index, int id, float value)
{
    CFx* fx = sigPath().getFxFromSigPathNoDecay(index);
    if (fx == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "fx == nullptr. group = {}, channel = {}, index = {}, id = {}, value = {}",
                    index.group, index.channel, index.index, id, value);
        return;
    }
    fx->setParameter(id, value);
}

template <class SigPath>
void FxAccessor<SigPath>::setupMidi(const FxIndex& index, int paramIndex, int controlNumber)
{
    CFx* fx = sigPath().getFxFromSigPath(index);
    if (fx == nullptr) {
        engine::log(LogLevel::Warn, category::kSigpath, "Effect pointer (fx) is null.");
        return;
    }
    // The MIDI map lives in ICFxMidi, a base separate from CFx, so it is reached by a cast across
    // the two that gives null for an effect without a map.
    auto* midi = dynamic_cast<ICFxMidi*>(fx);
    if (midi == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "MIDI decorator (midiDeco) is null");
        return;
    }
    midi->setMidiForParam(controlNumber, paramIndex);
}

template <class SigPath>
void FxAccessor<SigPath>::setMixerParams(int id, float value, int& automationIndex)
{
    Mixer* mixer = nullptr;
    for (AudioProcessor* member : sigPath().rootChain()->items())
        if (member != nullptr && member->isMixer()) {
            mixer = dynamic_cast<Mixer*>(member);
            break;
        }
    if (mixer == nullptr)
        return;
    DravikLib::MultiChannelFx& mix = *mixer->mixFx();
    // Gains and pans outside 0 to 1 are dropped, and so is NaN, since both comparisons fail for
    // it.
    const bool inRange = value >= 0.0f && value <= 1.0f;
    switch (id) {
    case 1:
    case 3:
        engine::log(LogLevel::Debug, category::kSigpath, id == 1 ? "Set Ch1 gain" : "Set Ch2 gain");
        if (inRange) {
            mix.setParameter(id, value);
            // While linked, both gains move together: id 1 at 0.6 also writes 0.6 to id 3, and the
            // other way round. Pans stay independent.
            if (mixer->linked())
                mix.setParameter(id == 1 ? 3 : 1, value);
        }
        break;
    case 2:
    case 4:
        engine::log(LogLevel::Debug, category::kSigpath, id == 2 ? "Set Ch1 pan" : "Set Ch2 pan");
        if (inRange)
            mix.setParameter(id, value);
        break;
    case 5:
        engine::log(LogLevel::Debug, category::kSigpath, "toggle link");
        // A value of exactly 0.5 leaves the link off.
        mixer->setLinked(value > 0.5f);
        // Linking gives channel 2 the gain of channel 1 at once, so the pair starts equal.
        if (mixer->linked())
            mix.setParameter(3, mix.getParameter(1));
        break;
    default:
        engine::log(LogLevel::Error, category::kSigpath, "undefined id = {}", id);
        break;
    }
    if (const auto* midi = dynamic_cast<const ICFxMidi*>(mixer))
        automationIndex = midi->getFirstAutomationByIndex(id);
}

template <class SigPath>
void FxAccessor<SigPath>::setSplitterParams(int id, float value, int& automationIndex)
{
    // Set first so that the early returns below leave -1, meaning no slot.
    automationIndex = -1;
    AudioProcessor* found = nullptr;
    for (AudioProcessor* member : sigPath().rootChain()->items())
        if (member != nullptr && member->isSplitter()) {
            found = member;
            break;
        }
    if (found == nullptr)
        return;
    auto* splitter = dynamic_cast<Splitter*>(found);
    if (splitter == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "Splitter pointer (sp) is null.");
        return;
    }
    splitter->setParameter(id, value);
    if (const auto* midi = dynamic_cast<const ICFxMidi*>(splitter))
        automationIndex = midi->getFirstAutomationByIndex(id);
    else
        engine::log(LogLevel::Warn, category::kSigpath, "Effect pointer (fx) is null while iterating processors.");
}

// The member templates are defined in this source file, so other files can link only against the
// instantiation made here.
template class FxAccessor<LiveSigPathImpl>;

std::pair<CFx*, std::wstring> LiveSigPathAmpQuerier::getAmpOnSigPath(const FxIndex& index) const
{
    CFx* fx = m_flow.getFxFromSigPath(index);
    auto* deco = dynamic_cast<CFxMidiDeco*>(fx);
    if (deco == nullptr)
        return {nullptr, {}};
    // The amp mark is tested first, so a marked effect counts as a head whatever its product id.
    if (deco->isAmp())
        return {fx, L"PackAmpHead"};
    if (deco->descriptor() != nullptr && deco->descriptor()->productId() == L"DorvelCab")
        return {fx, L"PackAmpCab"};
    return {nullptr, {}};
}

void LiveSigPathAmpQuerier::setAmpCabDataParameter(const FxIndex& index, int id, float value)
{
    const auto [fx, kind] = getAmpOnSigPath(index);
    // An amp head found at the index is left untouched.
    if (fx != nullptr && kind == L"PackAmpCab")
        fx->setParameter(id, value);
}

} // namespace qv
