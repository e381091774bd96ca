/*
 * Stores the settings of single blocks as named preset files and applies them again. Files are
 * found by effect id and preset name below the module presets folder. Saving takes both from the
 * block itself, while loading, renaming and removing take them from the arguments. Errors are
 * reported through fail(), and commands that only change something leave ctx.result untouched on
 * success. Loading also writes the preset's name into the block, which is what a later plain save
 * relies on to find its file.
 */
#include "core/NativeCommandHandler/LiveSigPath/ModulePresetCommands.h"

#include "core/NativeCommandHandler/LiveSigPath/ModulePresetFiles.h"

#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"
#include "core/ProductConstant.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <mutex>

namespace fs = std::filesystem;

namespace qv::livesigpath {

using native_command_handler::textArgument;

namespace {

const log::Logger nativecmdLogger{"nativecmd"};

// Replaces the whole result, so a reply never mixes an error with data.
void fail(NativeContext& ctx, const char* message)
{
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["errorCode"] = -1;
    ctx.result["errorMsg"] = message;
}

bool somethingAt(const fs::path& path)
{
    // The error code keeps the query from throwing; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    return fs::exists(path, ec);
}

// The file of ("dspId" argument, name argument) when it exists.
std::optional<fs::path> existingFile(const NativeContext& ctx, const char* nameKey)
{
    const auto file = modulepreset::presetFile(product_constant::docModulePresetsPath(),
                                               textArgument(ctx.args, "dspId"), textArgument(ctx.args, nameKey));
    // An id and name that yield no path are treated like a missing file, so callers have one case
    // to handle.
    if (!file || !somethingAt(*file))
        return std::nullopt;
    return file;
}

// The file content of the block at "index" and its place: the block's
// effect id and the name (newName, or the block's module-preset name).
struct BlockPreset {
    // Null when there is no block at the address.
    Json::Value content;
    // Empty without a block or when id and name yield no path, so callers need to test only this
    // before writing.
    std::optional<fs::path> file;
};
BlockPreset blockPreset(const SigPathTarget& target, const NativeContext& ctx, const std::string* newName)
{
    const Json::Value block = target.model.serializeApToJson(getFxIndexWithKey(ctx.args, "index"));
    // Both levels are checked because the block sits inside the reply under "Fx".
    if (!block.isObject() || !block["Fx"].isObject())
        return {};
    BlockPreset preset{modulepreset::presetFromBlock(block["Fx"]), std::nullopt};
    // Has to come before the path is built, as the path takes its name from the content. With
    // "Warm" as the new name, the file and the name stored in it agree.
    if (newName != nullptr)
        preset.content["ModulePresetName"] = *newName;
    preset.file = modulepreset::presetFile(product_constant::docModulePresetsPath(),
                                           textArgument(preset.content, "dspId"),
                                           textArgument(preset.content, "ModulePresetName"));
    return preset;
}

} // namespace

void getModulePresetList(const SigPathTarget&, NativeContext& ctx)
{
    ctx.result = Json::Value(Json::arrayValue);
    // The names come from the files of one effect id; the result stays an empty array when there
    // are none.
    for (const std::string& name :
         modulepreset::presetNames(product_constant::docModulePresetsPath(), textArgument(ctx.args, "dspId")))
        ctx.result.append(name);
    nativecmdLogger.debug("list = {}", ctx.result.toStyledString());
}

void saveModulePreset(const SigPathTarget& target, NativeContext& ctx)
{
    const BlockPreset preset = blockPreset(target, ctx, nullptr);
    // Saving only overwrites: a block whose preset name has no file yet is refused and needs
    // saveAsModulePreset.
    if (!preset.file || !somethingAt(*preset.file)) {
        fail(ctx, "file not exist");
        return;
    }
    json::writeJsonToFile(preset.content, *preset.file);
}

void saveAsModulePreset(const SigPathTarget& target, NativeContext& ctx)
{
    const std::string newName = textArgument(ctx.args, "NewName");
    const BlockPreset preset = blockPreset(target, ctx, &newName);
    // With a new name given, this means no block at the address or a name that yields no path.
    if (!preset.file) {
        fail(ctx, "file not exist");
        return;
    }
    // The counterpart of the check in saveModulePreset: an existing preset is not overwritten
    // under a new name.
    if (somethingAt(*preset.file)) {
        fail(ctx, "file already exist");
        return;
    }
    json::writeJsonToFile(preset.content, *preset.file);
}

void loadModulePreset(const SigPathTarget& target, NativeContext& ctx)
{
    const std::optional<fs::path> file = existingFile(ctx, "ModulePresetName");
    if (!file) {
        fail(ctx, "file not exist");
        return;
    }
    // Read before the lock is taken, so edits of the chain do not wait for this file access.
    const Json::Value preset = modulepreset::readPreset(*file);
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    // Held over both steps, so the settings and the name end up on the same block.
    std::lock_guard edit(target.model.editMutex());
    modulepreset::applyPreset(target.core, at, preset);
    // Looked up only after the preset has been applied, and the name is skipped if there is no
    // block.
    if (CFx* fx = target.core.getFxFromSigPath(at))
        fx->setModulePresetName(textArgument(ctx.args, "ModulePresetName"));
}

void removeModulePreset(const SigPathTarget&, NativeContext& ctx)
{
    const std::optional<fs::path> file = existingFile(ctx, "ModulePresetName");
    if (!file) {
        fail(ctx, "file not exist");
        return;
    }
    std::error_code ec;
    // A failed removal ends up in ec instead of throwing.
    fs::remove(*file, ec);
}

void renameModulePreset(const SigPathTarget&, NativeContext& ctx)
{
    const std::optional<fs::path> from = existingFile(ctx, "oldModulePresetName");
    const auto to = modulepreset::presetFile(product_constant::docModulePresetsPath(), textArgument(ctx.args, "dspId"),
                                             textArgument(ctx.args, "newModulePresetName"));
    // The old name needs an existing file, the new one only has to yield a path.
    if (!from || !to) {
        fail(ctx, "file not exist");
        return;
    }
    std::error_code ec;
    fs::rename(*from, *to, ec);
}

void getModulePresetData(const SigPathTarget&, NativeContext& ctx)
{
    const std::optional<fs::path> file = existingFile(ctx, "ModulePresetName");
    if (!file) {
        fail(ctx, "file not exist");
        return;
    }
    // Replies with the preset as read from the file; no block is touched.
    ctx.result = modulepreset::readPreset(*file);
    nativecmdLogger.debug("result = {}", ctx.result.toStyledString());
}

} // namespace qv::livesigpath
