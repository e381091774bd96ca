/*
 * Connects the neural effects to their descriptors: two makers that build the effects, and a
 * loader that finds the neural amp behind a chain effect and passes the model on to it.
 */
#include "core/AudioSDKImpl/NeuralModels.h"

#include "core/AudioSDKImpl/NAMAmp.h"
#include "core/AudioSDKImpl/NAMBlock.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"

#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

using qv::engine::LogLevel;
namespace category = qv::engine::category;

namespace {

bool loadIntoAmp(CFx& fx, const std::filesystem::path& folder, const std::string& name)
{
    CFx* target = &fx;
    // A chain effect may be wrapped in a MIDI decorator, which the cast to NAMAmp would not see
    // through. One layer is unwrapped.
    if (auto* decorated = dynamic_cast<CFxMidiDeco*>(target))
        target = decorated->wrapped().get();
    auto* amp = dynamic_cast<NAMAmp*>(target);
    if (amp == nullptr) {
        qv::engine::log(LogLevel::Error, category::kSigpath, "{} is not a neural amp: {} not loaded",
                        qv::wstrToUtf8(fx.getName()), name);
        return false;
    }
    return amp->loadModel(folder, name);
}

} // namespace

void installNeuralModels()
{
    NAMBlockDescriptor::setMaker([](const IFxDescriptor& d) { return std::make_unique<NAMBlock>(&d); });
    NAMAmpDescriptor::setMaker([](const IFxDescriptor& d) { return std::make_unique<NAMAmp>(d); });
    NAMAmpDescriptor::setLoader(loadIntoAmp);
}
