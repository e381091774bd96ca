#pragma once

// The user's neural amp models: the model files of the document folder's
// "nam_models" and loading one into a neural amplifier block.
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"

#include <filesystem>

namespace qv::livesigpath {

// <documents>/nam_models (nothing creates it).
std::filesystem::path neuralModelFolder();

// The names of the regular files directly in the folder (links followed,
// dot files too), in byte order; [] without the folder.
void getNamModels(const SigPathTarget& target, NativeContext& ctx);
// "index", "modelName": the model file loaded into the neural amplifier
// block at the address through the neural-model layer's loader, which
// installs it only when it loads. A failure (also for a name that is no
// single path component) replies {"result": false, "error message":
// "failed to load model file"}; success and any other block leave the
// reply null.
void loadNamModel(const SigPathTarget& target, NativeContext& ctx);

} // namespace qv::livesigpath
