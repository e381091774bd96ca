#pragma once

// The product's preset helper and its descriptors. The registry holds every
// effect of the effect library (but the "LIVE." keys), the cabinet block
// under "DorvelCab", one amp per amp preset of the catalogue and the two
// neural blocks; a later name replaces an earlier one, so amp-preset ids
// win over effect keys and the neural names over both. Every effect it
// creates is wrapped in its MIDI decorator, marked as an amplifier when its
// name is on the catalogue's amplifier list.
//
// No lock of its own: it is used by whoever builds, edits or saves the live
// signal path, under their locks; creations go through the effect
// factory's mutex, catalogue reads through the catalogue's.
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"
#include "QvAudioSDK/live_integration/SoundFlow/SigPathPresetHelper.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The registry, with the lookup of a sig-path element: "dspId", or for
// "TarnOneAmp" the "ampId".
class TarnFxDescriptorManager : public FxDescriptorManager {
public:
    // Null (ERROR "descriptor not defined for: {}") for a name it lacks.
    IFxDescriptor* getFxProviderBySigPathElement(const Json::Value& element) const override;
};

// The cabinet block ("DorvelCab"): an FxAmpCab over the cabinet engine.
class FxAmpCabDescriptor : public FxDescriptor {
public:
    using FxDescriptor::FxDescriptor;
    // Throws std::invalid_argument("invalid fxid") when the library lacks
    // the key.
    std::unique_ptr<CFx> createFx() override;
};

// The neural block ("native.NAMBlock", product "NAMBlock") and the neural
// amp ("native.NAMAmp", product "NAMAmp"). The neural-model layer makes
// them: it installs its maker at start-up; until then these descriptors
// make nothing.
using NeuralFxMaker = std::function<std::unique_ptr<CFx>(const IFxDescriptor& descriptor)>;

// Loads the model file named modelName (a plain file name) from modelFolder
// into a neural amplifier block ("native.NAMAmp"). True when the new model
// is installed; false when it is not (the block keeps what it played). The
// neural-model layer installs the loader at start-up; until then every load
// fails.
using NeuralModelLoader =
    std::function<bool(CFx& amp, const std::filesystem::path& modelFolder, const std::string& modelName)>;

class NAMBlockDescriptor : public FxDescriptor {
public:
    NAMBlockDescriptor() : FxDescriptor(L"native.NAMBlock") {}
    std::unique_ptr<CFx> createFx() override;
    std::wstring productId() const override { return L"NAMBlock"; }
    static void setMaker(NeuralFxMaker maker);
};

class NAMAmpDescriptor : public FxDescriptor {
public:
    NAMAmpDescriptor() : FxDescriptor(L"native.NAMAmp") {}
    std::unique_ptr<CFx> createFx() override;
    std::wstring productId() const override { return L"NAMAmp"; }
    static void setMaker(NeuralFxMaker maker);
    static void setLoader(NeuralModelLoader loader);
    // Through the installed loader; false (ERROR line) without one.
    static bool loadModel(CFx& amp, const std::filesystem::path& modelFolder, const std::string& modelName);
};

namespace qv {

class TarnSigPathPresetHelper : public SigPathPresetHelper {
public:
    // Fills the registry from the effect library and the amp catalogue
    // (qv::ampCatalogue()); the sound flow stays unset until a live signal
    // path takes the helper.
    TarnSigPathPresetHelper();
    ~TarnSigPathPresetHelper() override;

    // Empty, with two ERROR lines, when no descriptor fits the element.
    std::unique_ptr<CFxMidiDeco> createFX(const Json::Value& element) const override;
    // Throws std::runtime_error("Cannot find fx provider by id = " + id).
    std::unique_ptr<CFxMidiDeco> createFXById(const std::string& id) const override;
    // Kinds "TarnOneAmp", "PackAmpHead", "PackAmpCab": the descriptor named
    // id; "TarnAmpHead", "TarnAmpCab": nothing; any other text names the
    // descriptor itself ("TimeModeler" gets module preset "Untitled").
    std::unique_ptr<CFxMidiDeco> createFXByDescriptor(const std::string& descriptor, const std::string& id) const override;
    // Over the registry's "EQ4"; empty without it.
    std::unique_ptr<GlobalEQ> createGlobalEQ() const override;

    // Whether fx is the attached sound flow's selected processor.
    bool isCurrentSelected(const CFx& fx) const override;
    // An amplifier is written as "dspId" "TarnOneAmp" with its "ampId";
    // other effects leave element null. False (logged) for anything that
    // is not a decorated effect.
    bool serializeFxForPreset(Json::Value& element, const CFx& fx) const override;
    bool serializeMidiParam(Json::Value& parameter, const CFx& fx, int index) const override;

private:
    std::unique_ptr<CFxMidiDeco> make(IFxDescriptor* descriptor, const std::string& modulePresetName = {}) const;
};

// The decorator around fx (not empty), marked as an amplifier when fx's
// name is on the amplifier list.
std::unique_ptr<CFxMidiDeco> createMidiDeco(std::shared_ptr<CFx> fx);
// The ids of the catalogue's amplifier list, read on the first call and
// kept for the rest of the process.
const std::vector<std::string>& getAllAmpNames();

} // namespace qv
