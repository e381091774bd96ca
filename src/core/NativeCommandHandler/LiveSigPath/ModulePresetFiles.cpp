/*
 * Turns an effect id and a preset name into a file path, lists the files of one effect, and
 * converts between a block's JSON and the stored form. presetFromBlock writes each parameter as an
 * "id"/"value" pair under "param", and applyPreset puts such pairs back onto a block. parsePreset
 * and readPreset may return any JSON value, so applyPreset checks the shape before it reads.
 */
#include "core/NativeCommandHandler/LiveSigPath/ModulePresetFiles.h"

#include "core/JsonFile.h"
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"

#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

namespace fs = std::filesystem;

namespace qv::modulepreset {

using native_command_handler::intArgument;
using native_command_handler::numberArgument;

std::optional<fs::path> presetFile(const fs::path& folder, const std::string& dspId, const std::string& name)
{
    if (!isPathComponent(dspId) || !isPathComponent(name))
        return std::nullopt;
    // The extension is added to the text, so a name with a dot survives: "a.b" becomes "a.b.json",
    // and stem() in presetNames gives "a.b" back.
    return folder / dspId / (name + ".json");
}

std::vector<std::string> presetNames(const fs::path& folder, const std::string& dspId)
{
    std::vector<std::string> names;
    if (!isPathComponent(dspId))
        return names;
    std::error_code ec;
    // The error_code forms keep a missing folder or a failed step from throwing; the loop ends and
    // the names found so far are returned.
    for (fs::directory_iterator it(folder / dspId, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (fs::is_regular_file(it->path(), typeError))
            names.push_back(it->path().stem().string());
    }
    return names;
}

Json::Value presetFromBlock(const Json::Value& block)
{
    Json::Value preset = block.isObject() ? block : Json::Value(Json::objectValue);
    // Copied before "descriptor" is removed below; a block without one gets a null "dspId".
    preset["dspId"] = preset["descriptor"];
    Json::Value param(Json::arrayValue);
    const Json::Value& parameters = preset["Parameters"];
    if (parameters.isArray())
        for (const Json::Value& parameter : parameters) {
            Json::Value entry;
            entry["id"] = parameter.isObject() ? parameter["index"] : Json::Value();
            entry["value"] = parameter.isObject() ? parameter["value"] : Json::Value();
            param.append(entry);
        }
    preset["param"] = param;
    preset.removeMember("Parameters");
    preset.removeMember("uniqueid");
    preset.removeMember("descriptor");
    return preset;
}

Json::Value parsePreset(std::string_view text)
{
    // A text cut short still gives what stands before the cut.
    Json::Value preset;
    json::parseJsonText(text, preset);
    return preset;
}

Json::Value readPreset(const fs::path& file)
{
    Json::Value preset;
    json::readJsonFile(file, preset);
    return preset;
}

void applyPreset(LiveSigPathImpl& core, const FxIndex& at, const Json::Value& preset)
{
    // The object test comes first because jsoncpp does not allow a text key on an array or a plain
    // value.
    const Json::Value& param = preset.isObject() ? preset["param"] : Json::Value::nullSingleton();
    if (!param.isArray())
        return;
    for (const Json::Value& entry : param) {
        // An entry without both numbers (one a file cut short left half
        // read) names no value to set.
        if (!entry.isObject() || !entry["id"].isNumeric() || !entry["value"].isNumeric())
            continue;
        core.setFxParameter(at, intArgument(entry, "id", -1), static_cast<float>(numberArgument(entry, "value")));
    }
}

} // namespace qv::modulepreset
