/*
 * Lists the files of the user's model folder and loads one of them into a block on the live chain.
 * Both commands build on neuralModelFolder, so a name from the list is the file name the loader is
 * given. Loading replies only on failure.
 */
#include "core/NativeCommandHandler/LiveSigPath/NeuralModelCommands.h"

#include "core/NativeCommandHandler/LiveSigPath/PathComponent.h"

#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"
#include "core/ProductConstant.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace qv::livesigpath {

using native_command_handler::textArgument;

namespace {

const log::Logger sigpathLogger{"sigpath"};

} // namespace

fs::path neuralModelFolder()
{
    return product_constant::std_path::doc() / "nam_models";
}

void getNamModels(const SigPathTarget&, NativeContext& ctx)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(neuralModelFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (fs::is_regular_file(it->path(), typeError))
            names.push_back(it->path().filename().string());
    }
    // A directory is listed in no particular order, so sorting is what makes the reply the same
    // from call to call.
    std::sort(names.begin(), names.end());
    // Set before the loop, so that no files gives [] and not null.
    ctx.result = Json::Value(Json::arrayValue);
    for (const std::string& name : names)
        ctx.result.append(name);
}

void loadNamModel(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    const std::string name = textArgument(ctx.args, "modelName");
    // Held while the model loads: the block cannot go meanwhile.
    std::lock_guard edit(target.model.editMutex());
    auto* block = dynamic_cast<CFxMidiDeco*>(target.core.getFxFromSigPath(at));
    // The cast turns a null block into null too, so an empty address and another kind of block
    // leave here alike, before the name is looked at.
    if (block == nullptr || block->descriptor() == nullptr || block->descriptor()->name() != L"native.NAMAmp")
        return;
    // Stays false for a refused name and for an exception, so both reach the failure reply below.
    bool loaded = false;
    if (isPathComponent(name)) {
        try {
            loaded = NAMAmpDescriptor::loadModel(*block->wrapped(), neuralModelFolder(), name);
        } catch (const std::exception& e) {
            sigpathLogger.error("model {} not loaded: {}", name, e.what());
        }
    }
    if (loaded)
        return;
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["result"] = false;
    ctx.result["error message"] = "failed to load model file";
}

} // namespace qv::livesigpath
