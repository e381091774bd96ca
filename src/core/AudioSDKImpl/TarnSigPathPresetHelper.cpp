/*
 * Creates the product's effects from names or preset elements and writes amplifiers back into
 * presets. The constructor fills a registry of descriptors; each creation method looks one up
 * there and hands it to make, which builds the effect through the shared factory and wraps it in
 * its MIDI decorator. Neural effects go through callbacks held in one process-wide, locked holder,
 * so they can be created only after the setters have run. The amplifier mark comes from a name
 * list read once from the catalogue.
 */
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"

#include "core/AudioSDKImpl/AmpCatalogue.h"
#include "core/AudioSDKImpl/FxAmpCab.h"
#include "core/AudioSDKImpl/TarnAmp.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxFactory.h"
#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathComponentBuilders.h"
#include "QvAudioSDK/live_integration/SigpathSerializer/SigpathSerializer.h"
#include "QvAudioSDK/live_integration/SoundFlow/LiveSoundFlow.h"
#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include "Lib/FxRegistry.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

using qv::engine::LogLevel;
namespace category = qv::engine::category;

namespace {

constexpr std::string_view kLivePrefix = "LIVE.";

// The mutex guards all three callbacks. Each one is empty until its setter runs, and users test
// for that before calling.
struct NeuralMakers {
    std::mutex mutex;
    NeuralFxMaker block;
    NeuralFxMaker amp;
    NeuralModelLoader loader;
};

// A function-local static is built on first use, and safely under concurrent first calls, so a
// setter may run during static initialisation of another unit.
NeuralMakers& neuralMakers()
{
    static NeuralMakers makers;
    return makers;
}

// The member pointer selects the block or the amp maker. The callback is copied under the lock and
// called after its release, so a slow maker holds up nobody, one that calls a setter cannot
// deadlock, and replacing it meanwhile does not disturb the running call.
std::unique_ptr<CFx> makeNeural(NeuralFxMaker NeuralMakers::*which, const IFxDescriptor& descriptor)
{
    NeuralFxMaker maker;
    {
        std::lock_guard guard(neuralMakers().mutex);
        maker = neuralMakers().*which;
    }
    if (!maker) {
        qv::engine::log(LogLevel::Error, category::kSigpath, "neural models are not available: {} not created",
                        qv::wstrToUtf8(descriptor.name()));
        return {};
    }
    return maker(descriptor);
}

} // namespace

IFxDescriptor* TarnFxDescriptorManager::getFxProviderBySigPathElement(const Json::Value& element) const
{
    std::string key = element["dspId"].asString();
    // "TarnOneAmp" is the product shared by the amps, not a registered name; the registry knows
    // each amp by its preset id. {"dspId":"TarnOneAmp","ampId":"X"} therefore looks up "X".
    if (key == "TarnOneAmp")
        key = element["ampId"].asString();
    IFxDescriptor* found = getFxProvider(key);
    if (found == nullptr)
        qv::engine::log(LogLevel::Error, category::kSigpath, "descriptor not defined for: {}", key);
    return found;
}

std::unique_ptr<CFx> FxAmpCabDescriptor::createFx()
{
    // The cabinet block makes its engine itself; a name the library does
    // not know is refused as the library refuses it.
    if (DravikLib::SizeOfFx(qv::wstrToUtf8(name())) == 0)
        throw std::invalid_argument("invalid fxid");
    return std::make_unique<FxAmpCab>(this);
}

std::unique_ptr<CFx> NAMBlockDescriptor::createFx()
{
    return makeNeural(&NeuralMakers::block, *this);
}

// A new maker affects later creations only; effects already made are untouched.
void NAMBlockDescriptor::setMaker(NeuralFxMaker maker)
{
    std::lock_guard guard(neuralMakers().mutex);
    neuralMakers().block = std::move(maker);
}

std::unique_ptr<CFx> NAMAmpDescriptor::createFx()
{
    return makeNeural(&NeuralMakers::amp, *this);
}

void NAMAmpDescriptor::setMaker(NeuralFxMaker maker)
{
    std::lock_guard guard(neuralMakers().mutex);
    neuralMakers().amp = std::move(maker);
}

void NAMAmpDescriptor::setLoader(NeuralModelLoader loader)
{
    std::lock_guard guard(neuralMakers().mutex);
    neuralMakers().loader = std::move(loader);
}

// Copies the loader under the lock and runs it outside, as makeNeural does, so file loading never
// blocks the setters. False covers both a missing loader and a load that the loader itself reports
// as failed.
bool NAMAmpDescriptor::loadModel(CFx& amp, const std::filesystem::path& modelFolder, const std::string& modelName)
{
    NeuralModelLoader loader;
    {
        std::lock_guard guard(neuralMakers().mutex);
        loader = neuralMakers().loader;
    }
    if (!loader) {
        qv::engine::log(LogLevel::Error, category::kSigpath, "neural models are not available: {} not loaded",
                        modelName);
        return false;
    }
    return loader(amp, modelFolder, modelName);
}

namespace qv {

TarnSigPathPresetHelper::TarnSigPathPresetHelper()
{
    // Builder and serializer are given the same three component kinds, so splitters, mixers and
    // plain effects are handled in both directions. A new kind needs an entry in each list.
    auto builder = std::make_unique<GenericSigpathPresetBuilder>(this);
    builder->appendComponentBuilder(std::make_unique<detail::SigpathSplitterBuilder>());
    builder->appendComponentBuilder(std::make_unique<detail::SigpathMixerBuilder>());
    builder->appendComponentBuilder(std::make_unique<detail::SigpathCFXBuilder>());
    m_builder = std::move(builder);

    auto serializer = std::make_unique<GenericSigpathSerializer>(this);
    serializer->appendComponentSerializer(std::make_unique<detail::SigpathSplitterSerializer>());
    serializer->appendComponentSerializer(std::make_unique<detail::SigpathMixerSerializer>());
    serializer->appendComponentSerializer(std::make_unique<detail::SigpathCFXSerializer>());
    m_serializer = std::move(serializer);

    auto registry = std::make_unique<TarnFxDescriptorManager>();
    for (const std::string& key : DravikLib::GetFxIds()) {
        // Matches the prefix with its dot: "LIVE.X" is skipped, "LIVEX" is kept.
        if (key.compare(0, kLivePrefix.size(), kLivePrefix) == 0)
            continue;
        // The cabinet needs its own descriptor so that creating it yields an FxAmpCab, the type
        // the cabinet operations cast to. A plain FxDescriptor would make those casts fail.
        if (key == "DorvelCab")
            registry->addDescriptor(std::make_unique<FxAmpCabDescriptor>(utf8toWStr(key)));
        else
            registry->addDescriptor(std::make_unique<FxDescriptor>(utf8toWStr(key)));
    }
    // The catalogue is read (under its lock) before the amp descriptors are made.
    const AmpCatalogue& catalogue = ampCatalogue();
    // Has to follow the library loop: on equal names the later descriptor wins, so moving it up
    // would let an effect key displace an amp preset.
    for (const std::string& id : catalogue.presetIds())
        registry->addDescriptor(std::make_unique<TarnAmpDescriptor>(utf8toWStr(id), catalogue));
    registry->addDescriptor(std::make_unique<NAMBlockDescriptor>());
    registry->addDescriptor(std::make_unique<NAMAmpDescriptor>());
    m_registry = std::move(registry);
}

TarnSigPathPresetHelper::~TarnSigPathPresetHelper() = default;

// The common end of the creation methods. A null descriptor gives an empty result, so a lookup can
// be passed in unchecked; a factory that makes nothing also ends in an empty pointer.
std::unique_ptr<CFxMidiDeco> TarnSigPathPresetHelper::make(IFxDescriptor* descriptor, const std::string& modulePresetName) const
{
    if (descriptor == nullptr)
        return {};
    std::shared_ptr<CFx> fx = CFxFactory::sharedInstance().CreateFx(descriptor);
    if (!fx)
        return {};
    // Set before wrapping, since fx is moved into the decorator on return. An empty name leaves
    // the effect's own value alone.
    if (!modulePresetName.empty())
        fx->setModulePresetName(modulePresetName);
    return createMidiDeco(std::move(fx));
}

std::unique_ptr<CFxMidiDeco> TarnSigPathPresetHelper::createFX(const Json::Value& element) const
{
    IFxDescriptor* descriptor = m_registry->getFxProviderBySigPathElement(element);
    if (descriptor == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "cannot get provider via fxValue: {}", describeElement(element));
        // The whole element is logged at debug level only; the error line carries its description.
        engine::log(LogLevel::Debug, category::kSigpath, "cannot get provider via fxValue: {}", element);
        return {};
    }
    return make(descriptor);
}

// Unlike the other creation methods this one throws for an unknown id, so callers with uncertain
// names must catch. The result can still be empty if the factory makes nothing.
std::unique_ptr<CFxMidiDeco> TarnSigPathPresetHelper::createFXById(const std::string& id) const
{
    IFxDescriptor* descriptor = m_registry->getFxProvider(id);
    if (descriptor == nullptr)
        throw std::runtime_error("Cannot find fx provider by id = " + id);
    return make(descriptor);
}

// For the pack and amp kinds the id names the descriptor: ("PackAmpCab", "DorvelCab") looks up
// "DorvelCab". For other kinds the id is ignored: ("TimeModeler", "x") looks up "TimeModeler".
// Unknown names give an empty result instead of an exception.
std::unique_ptr<CFxMidiDeco> TarnSigPathPresetHelper::createFXByDescriptor(const std::string& descriptor,
                                                                           const std::string& id) const
{
    if (descriptor == "TarnAmpCab" || descriptor == "TarnAmpHead")
        return {};
    if (descriptor == "PackAmpCab" || descriptor == "PackAmpHead" || descriptor == "TarnOneAmp")
        return make(m_registry->getFxProvider(id));
    return make(m_registry->getFxProvider(descriptor), descriptor == "TimeModeler" ? "Untitled" : "");
}

std::unique_ptr<GlobalEQ> TarnSigPathPresetHelper::createGlobalEQ() const
{
    IFxDescriptor* descriptor = m_registry->getFxProvider("EQ4");
    if (descriptor == nullptr)
        return {};
    return std::make_unique<GlobalEQ>(*descriptor);
}

bool TarnSigPathPresetHelper::isCurrentSelected(const CFx& fx) const
{
    // Compares addresses, so fx must be the very object in the path, not a copy. False while no
    // sound flow is attached.
    return m_liveSoundFlow != nullptr && m_liveSoundFlow->selectedProcessor() == &fx;
}

bool TarnSigPathPresetHelper::serializeFxForPreset(Json::Value& element, const CFx& fx) const
{
    // Cleared first, so nothing from an earlier use of element survives. A null element with a
    // true result means there is nothing special to write for this effect.
    element = Json::Value();
    const auto* deco = dynamic_cast<const CFxMidiDeco*>(&fx);
    if (deco == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "dynamic_cast to CFxMidiDeco failed");
        return false;
    }
    const IFxDescriptor* descriptor = deco->descriptor();
    if (descriptor != nullptr && descriptor->productId() == L"TarnOneAmp") {
        // This pair is the form that getFxProviderBySigPathElement reads, with the descriptor's
        // name as the lookup key.
        element["dspId"] = "TarnOneAmp";
        element["ampId"] = wstrToUtf8(descriptor->name());
    }
    return true;
}

// Leaves the parameter untouched; the result only tells whether fx is a decorated effect.
bool TarnSigPathPresetHelper::serializeMidiParam(Json::Value&, const CFx& fx, int) const
{
    if (dynamic_cast<const CFxMidiDeco*>(&fx) != nullptr)
        return true;
    engine::log(LogLevel::Error, category::kSigpath, "dynamic_cast to CFxMidiDeco failed");
    return false;
}

std::unique_ptr<CFxMidiDeco> createMidiDeco(std::shared_ptr<CFx> fx)
{
    // Copied, not moved, because fx's name is still read below.
    auto deco = std::make_unique<CFxMidiDeco>(fx);
    const std::vector<std::string>& amps = getAllAmpNames();
    if (std::find(amps.begin(), amps.end(), fx->name()) != amps.end())
        deco->setAmp(true);
    return deco;
}

const std::vector<std::string>& getAllAmpNames()
{
    // The list is a copy held for the whole process, so the returned reference stays valid, while
    // later changes to the catalogue are not seen here.
    static const std::vector<std::string> names = ampCatalogue().amplifierIds();
    return names;
}

} // namespace qv
