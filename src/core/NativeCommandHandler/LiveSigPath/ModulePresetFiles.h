#pragma once

// Module presets on disk: the saved parameter values of one block, one
// JSON file per preset, <folder>/<effect id>/<name>.json. The effect id and
// the name each stand for exactly one path component (isPathComponent):
// any other text names no preset, so nothing is read or written outside an
// effect's own folder.
//
// A file: {"ModulePresetName", "active", "dspId", "param": [{"id",
// "value"}], "selected", ...the block's further members}.
#include "core/NativeCommandHandler/LiveSigPath/PathComponent.h"

#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroup.h"

#include <json/value.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class LiveSigPathImpl;
}

namespace qv::modulepreset {

// folder/dspId/<name>.json; nothing when either is no path component.
std::optional<std::filesystem::path> presetFile(const std::filesystem::path& folder, const std::string& dspId,
                                                const std::string& name);

// The names (file names without their last extension) of the files directly
// in folder/dspId, links followed, in the listing's order; none when there
// is no such folder.
std::vector<std::string> presetNames(const std::filesystem::path& folder, const std::string& dspId);

// The file content for a block's JSON (the "Fx" of the model's block
// reply): "descriptor" becomes "dspId", "Parameters" becomes "param";
// "uniqueid" goes.
Json::Value presetFromBlock(const Json::Value& block);

// What the JSON reader builds of the text up to its first error.
Json::Value parsePreset(std::string_view text);
// The same for a file; null when it cannot be read.
Json::Value readPreset(const std::filesystem::path& file);

// Sets every "param" entry's "value" as the parameter "id" of the block at
// the address, in order; entries without both numbers are passed over. The caller holds the chain still (the model's
// edit mutex).
void applyPreset(LiveSigPathImpl& core, const FxIndex& at, const Json::Value& preset);

} // namespace qv::modulepreset
