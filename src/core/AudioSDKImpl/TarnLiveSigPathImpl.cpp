/*
 * Implements the user's signal path and its loudness-measuring twin on top of the shared base
 * path. Both create their extra processors through the preset helper given to the base, own them,
 * and lend raw pointers to the base through the insert hooks. The user's path also swaps, finds
 * and clones amplifier and cabinet pairs, where a shared unique id ties the two blocks together.
 * It keeps one untouched effect per name to read default values from.
 */
#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"

#include "core/AudioSDKImpl/AmpCatalogue.h"
#include "core/AudioSDKImpl/FxAmpCab.h"
#include "core/AudioSDKImpl/TarnGrapherFxSerializer.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <exception>

using qv::engine::LogLevel;
namespace category = qv::engine::category;

namespace qv {

namespace {

// Accepts null, so a failed cast can be passed straight in. The product id is a string, so ==
// compares text and not pointers.
bool isProduct(const CFx* fx, const wchar_t* product)
{
    return fx != nullptr && fx->descriptor() != nullptr && fx->descriptor()->productId() == product;
}

// The chain holds decorators, so the cabinet has to be looked up in the wrapped effect. Null for a
// null decorator or another kind of effect.
FxAmpCab* cabinetOf(const CFxMidiDeco* deco)
{
    return deco != nullptr ? dynamic_cast<FxAmpCab*>(deco->wrapped().get()) : nullptr;
}

} // namespace

// The base is constructed before the members, so presetHelper() is already usable here.
// createFXById throws for an unregistered id, which makes the construction fail.
TarnLiveSigPathImpl::TarnLiveSigPathImpl()
    : LiveSigPathImpl(std::make_unique<TarnSigPathPresetHelper>(), std::make_unique<TarnGrapherFxSerializer>()),
      m_gainCompensator(presetHelper()->createFXById("GainCompensate"))
{
}

TarnLiveSigPathImpl::~TarnLiveSigPathImpl()
{
    m_defaultEffects.clear();
    m_gainCompensator.reset();
}

std::vector<audioprocessor::AudioProcessor*> TarnLiveSigPathImpl::getCustomProcessorsToInsertAfterSigPath()
{
    // Ownership stays here; the pointer is good only while this object lives.
    return {m_gainCompensator.get()};
}

void TarnLiveSigPathImpl::replaceProductAmp(const FxIndex& ampIndex, const Json::Value& amp, bool replaceCab,
                                            const FxIndex& cabIndex)
{
    const std::string ampId = amp["ampId"].asString();
    // One id for both blocks: it goes to the new amp and then to either the kept or the new
    // cabinet.
    const std::string uid = getUUID();
    newFx(ampIndex, "TarnOneAmp", ampId, true, uid);
    if (!replaceCab) {
        if (auto* cab = dynamic_cast<CFxMidiDeco*>(getFxFromSigPath(cabIndex)))
            cab->setUniqueId(uid);
        else
            engine::log(LogLevel::Error, category::kSigpath, "Cannot find cab to update uuid");
        return;
    }
    // The catalogue's lock is held only while the text is copied out.
    const std::optional<std::string> text = ampCatalogue().cabinetParamsText(ampId);
    if (!text)
        return;
    Json::Value params;
    // Unparsable text is treated as null: the cabinet is still placed below, but keeps the values
    // it was created with.
    if (!json::readJsonString(*text, params))
        params = Json::Value();
    // The block must be in place before the loop, because setFxParameter addresses it by index.
    newFx(cabIndex, "PackAmpCab", "DorvelCab", true, uid);
    if (!params.isArray() && !params.isObject())
        return;
    // Iterating an object visits its member values, so [{"id":2,"value":0.5}] and
    // {"x":{"id":2,"value":0.5}} both set parameter 2 to 0.5.
    for (const Json::Value& element : params)
        setFxParameter(cabIndex, element["id"].asInt(), static_cast<float>(element["value"].asDouble()));
}

std::pair<CFxMidiDeco*, CFxMidiDeco*> TarnLiveSigPathImpl::getAmpCabPairOnSinglePath() const
{
    // One dual group anywhere is enough to give up; empty group pointers are skipped.
    for (const auto& group : grapher()->GetGroupList())
        if (group && group->Type() == SigpathGroup::kDual)
            return {nullptr, nullptr};
    CFxMidiDeco* amp = nullptr;
    CFxMidiDeco* cab = nullptr;
    // Later matches overwrite earlier ones: amp A, cabinet C, amp B gives {B, C}. Either half may
    // be null on its own.
    for (audioprocessor::AudioProcessor* member : rootChain()->items()) {
        auto* deco = dynamic_cast<CFxMidiDeco*>(member);
        if (deco == nullptr)
            continue;
        if (isProduct(deco, L"TarnOneAmp"))
            amp = deco;
        else if (isProduct(deco, L"DorvelCab"))
            cab = deco;
    }
    return {amp, cab};
}

void TarnLiveSigPathImpl::copyParamsToClonedAmpAndCab(const CFxMidiDeco* fromAmp, CFxMidiDeco* toAmp,
                                                      const CFxMidiDeco* fromCab, CFxMidiDeco* toCab) const
{
    // Only the source amp's product is checked. A null toAmp skips just the amp, and the cabinet
    // is still copied when both of its ends are given.
    if (!isProduct(fromAmp, L"TarnOneAmp"))
        return;
    if (toAmp != nullptr)
        for (int i = 0; i < fromAmp->getNumParameters(); ++i)
            toAmp->setParameter(i, fromAmp->getParameter(i));
    if (fromCab == nullptr || toCab == nullptr)
        return;
    // The responses first, then the parameters, whose user-response
    // switches and rates then refer to the loaded files.
    copyConcreteCabStates(fromCab, toCab);
    for (int i = 0; i < fromCab->getNumParameters(); ++i)
        toCab->setParameter(i, fromCab->getParameter(i));
}

void TarnLiveSigPathImpl::copyConcreteCabStates(const CFxMidiDeco* from, CFxMidiDeco* to) const
{
    FxAmpCab* source = cabinetOf(from);
    FxAmpCab* target = cabinetOf(to);
    if (source == nullptr || target == nullptr)
        return;
    // A microphone without a file in the source is passed over, so the target keeps what it had at
    // that position.
    for (const auto position : {FxAmpCab::kMic0, FxAmpCab::kMic1})
        if (const auto& file = source->irFile(position))
            target->loadIRFile(position, *file);
}

std::optional<float> TarnLiveSigPathImpl::extractFxParameterDefaultValue(const CFx* fx, int paramIndex)
{
    if (fx == nullptr)
        return std::nullopt;
    const std::string key = fx->name();
    // The cached effects are only read after creation, so they go on giving their initial values.
    // The key is fx's own name, even for "Mixer", which is created under another id.
    auto found = m_defaultEffects.find(key);
    if (found == m_defaultEffects.end()) {
        std::unique_ptr<CFxMidiDeco> fresh;
        try {
            // createFXById throws for an unknown id. The catch turns that into the same empty
            // result as a failed creation, and nothing is cached in either case.
            fresh = presetHelper()->createFXById(key == "Mixer" ? "MixerTrueStereo" : key);
        } catch (const std::exception&) {
            // An unknown name: no default, as when the builder makes nothing.
        }
        if (!fresh) {
            engine::log(LogLevel::Error, category::kSigpath, "failed to create default effect.");
            return std::nullopt;
        }
        found = m_defaultEffects.emplace(key, std::move(fresh)).first;
    }
    return found->second->getParameter(paramIndex);
}

FxAmpCab* TarnLiveSigPathImpl::toCabIfValid(const FxIndex& index, int micPosition) const
{
    // A wrong microphone number returns null without a log line; only a missing cabinet is logged.
    // The position merely gates the call and does not change which block is returned.
    if (micPosition != FxAmpCab::kMic0 && micPosition != FxAmpCab::kMic1)
        return nullptr;
    if (FxAmpCab* cab = cabinetOf(dynamic_cast<CFxMidiDeco*>(getFxFromSigPath(index))))
        return cab;
    engine::log(LogLevel::Error, category::kSigpath, "invalid cab index");
    return nullptr;
}

// This path hands the base no grapher serializer. As in the user's path, the helper reaches the
// base first, so the members can be created through it.
NormalizationLiveSigPathImpl::NormalizationLiveSigPathImpl()
    : LiveSigPathImpl(std::make_unique<TarnSigPathPresetHelper>(), nullptr),
      m_noiseGenerator(presetHelper()->createFXById("WhiteNoiseGenerator")),
      m_loudnessMeter(presetHelper()->createFXById("ComputeLKFS"))
{
    m_noiseGenerator->Activate(false);
    m_loudnessMeter->Activate(false);
}

NormalizationLiveSigPathImpl::~NormalizationLiveSigPathImpl()
{
    m_loudnessMeter.reset();
    m_noiseGenerator.reset();
}

std::vector<audioprocessor::AudioProcessor*> NormalizationLiveSigPathImpl::getCustomProcessorsToInsertBeforeSigPath()
{
    // The generator feeds the chain and the meter sits behind it, so what is measured has passed
    // through every block in between. Both stay owned by this object.
    return {m_noiseGenerator.get()};
}

std::vector<audioprocessor::AudioProcessor*> NormalizationLiveSigPathImpl::getCustomProcessorsToInsertAfterSigPath()
{
    return {m_loudnessMeter.get()};
}

} // namespace qv
