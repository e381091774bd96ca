// A downloaded preset as the page sends it, and a chain edit's arguments:
// the bank it names, its name made unique among a bank's names, whether its
// data and metadata may be stored, the upload package of its preset text
// (and of the input itself with its local paths cut) and the effect
// addresses of the arguments.

#include "core/JsonFile.h"
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Two banks and nothing else.
class Banks : public qv::PresetLibrary {
public:
    std::optional<qv::PresetRef> getCurrentPreset() const override { return std::nullopt; }
    void setCurrentPreset(const std::string&) override {}
    std::optional<qv::PresetRef> getPreset(const std::string&) const override { return std::nullopt; }
    std::filesystem::path getPresetFile(const std::string&, qv::PresetFileType, bool) const override { return {}; }
    void reloadPresetMeta(const std::string&) override {}
    std::vector<std::string> bankUuids() const override { return {"A", "B"}; }
    bool hasBank(const std::string& bank) const override { return bank == "A" || bank == "B"; }
    std::vector<std::string> presetNamesOfBank(const std::string&) const override
    {
        return {"Clean", "Clean(2)", "Clean (2)", "(5)", "x (2147483646)"};
    }
    bool createPreset(const std::string&, const std::string&, const std::string&) override { return false; }
    bool deletePreset(const std::string&, const std::string&) override { return false; }
    std::unique_ptr<qv::PresetLibrary> loadFactoryLibrary() const override { return nullptr; }
};

// No impulse-response path keeps a folder after the cut.
void checkNoLocalPaths(const Json::Value& value)
{
    if (!value.isArray() && !value.isObject())
        return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const bool irPath = value.isObject() && (it.name() == "mic0IRPath" || it.name() == "mic1IRPath");
        if (irPath && it->isString() && it->asString().find_first_of("/\\") != std::string::npos)
            std::abort();
        checkNoLocalPaths(*it);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Banks banks;
    const std::vector<std::string> names = banks.presetNamesOfBank("A");
    makeUniquePresetName(std::string(text), names);
    Json::Value preset;
    if (!json::parseJsonText(text, preset) || !preset.isObject())
        return 0;
    getBankFromUUid(preset, banks);
    if (preset["preset_name"].isString())
        makeUniquePresetName(preset["preset_name"].asString(), names);
    if (preset["preset_data"].isString()) {
        isStorableDownload(preset["preset_data"].asString(), preset["preset_meta"]);
        LiveSigPathModel::getUploadPreset(preset["preset_data"].asString(), "");
    }
    Json::Value cut = preset;
    cutLocalPaths(cut);
    checkNoLocalPaths(cut);
    try {
        getFxIndexWithKey(preset, "index");
    } catch (const Json::LogicError&) {
        // A member that is no number fails the request (the caller answers it).
    }
    return 0;
}
