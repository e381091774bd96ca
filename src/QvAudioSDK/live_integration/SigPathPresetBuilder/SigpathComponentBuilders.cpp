/*
 * Turns preset JSON into live signal path objects: single effect blocks, a mixer with the chain
 * behind it, and a splitter with its paths and middle effects. The builders share one
 * SigpathBuildingParam, which carries the delegate that creates blocks, the container that
 * receives them, and the splitter, mixer, selected block and amp flag found so far. All three
 * kinds of element get their effect blocks from createAndConfigureFx, which hands back a block
 * that the caller must place. Mixer and splitter may come in either order, as whichever is built
 * second links the two. Failures are logged and passed up as false or a null pointer.
 */
#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathComponentBuilders.h"

#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/log/EngineLog.h"

#include <exception>

namespace qv::detail {

using audioprocessor::SerialAudioProcessorGroup;
using engine::LogLevel;
namespace category = engine::category;

namespace {

// The error line gets a short description of the element, and the full JSON goes to the debug log
// alone.
void logException(const std::exception& e, std::string_view label, const Json::Value& value)
{
    engine::log(LogLevel::Error, category::kSigpath, "exception: {}, {}: {}", e.what(), label, describeElement(value));
    engine::log(LogLevel::Debug, category::kSigpath, "{}: {}", label, value);
}

// Blocks enter these groups through release(), so the group has to own them; dropping a half-built
// group then disposes of the blocks already in it.
std::unique_ptr<SerialAudioProcessorGroup> newOwningGroup()
{
    auto group = std::make_unique<SerialAudioProcessorGroup>();
    group->setOwnsElements(true);
    return group;
}

// The parameters, id, types and activation of one block.
bool applyCfxParameters(CFx& block, const Json::Value& element, const SigpathBuildingParam& param)
{
    try {
        engine::log(LogLevel::Debug, category::kSigpath, "dspId of applied cfx is: {}", element["dspId"].asString());
        if (param.delegate == nullptr) {
            engine::log(LogLevel::Error, category::kSigpath, "delegate cannot be nullptr");
            return false;
        }
        // The reset comes before the id, parameters and activation, so the element's values are
        // written onto a block that has already been reset.
        block.reset();
        // Null when the block is not a CFxMidiDeco. The id and parameter types are then logged and
        // left out, while values and activation are still applied.
        auto* deco = dynamic_cast<CFxMidiDeco*>(&block);
        if (element["id"].isString()) {
            if (deco != nullptr) {
                deco->setUniqueId(element["id"].asString());
            } else {
                engine::log(LogLevel::Error, category::kSigpath, "dynamic_cast to CFxMidiDeco failed");
                engine::log(LogLevel::Error, category::kSigpath, "setCFXUniqueId failed");
            }
        }
        for (const Json::Value& parameter : element["param"]) {
            const int index = parameter["id"].asInt();
            block.setParameter(index, parameter["value"].asFloat());
            // A missing or non-integer type becomes -1 and then 0, as does an explicit -1. A type
            // of -2 stays negative and is skipped, and 3 is passed on as 3. The parameter's value
            // has been set by then in each case.
            int type = parameter["type"].isInt() ? parameter["type"].asInt() : -1;
            if (type == -1)
                type = 0;
            if (type < 0)
                continue;
            if (deco != nullptr) {
                deco->setParamType(index, type);
            } else {
                engine::log(LogLevel::Error, category::kSigpath, "dynamic_cast to CFxMidiDeco failed");
                engine::log(LogLevel::Error, category::kSigpath, "setCFXType failed");
            }
        }
        // An element without "active" reads as false and leaves the block deactivated.
        if (element["active"].asBool())
            block.Activate(false);
        else
            block.Deactivate();
        return true;
    } catch (const std::exception& e) {
        logException(e, "fx", element);
        engine::log(LogLevel::Error, category::kSigpath, "ApplyParameter to Cfx failed");
        return false;
    }
}

} // namespace

// Until the final return the unique_ptr owns the block, so a failed step destroys it and the
// caller gets null. The name and configuration are applied before the parameters.
std::unique_ptr<CFx> SigpathCFXBuilder::createAndConfigureFx(const Json::Value& element, SigpathBuildingParam& param)
{
    try {
        if (param.delegate == nullptr) {
            engine::log(LogLevel::Error, category::kSigpath, "fxDelegate cannot be nullptr");
            return {};
        }
        std::unique_ptr<CFx> block = param.delegate->createFX(element);
        if (!block) {
            engine::log(LogLevel::Warn, category::kSigpath, "delegate create fx failed");
            return {};
        }
        if (element["ModulePresetName"].isString())
            block->setModulePresetName(element["ModulePresetName"].asString());
        if (!element["fxConfig"].isNull())
            block->applyConfig(element["fxConfig"]);
        if (!applyCfxParameters(*block, element, param)) {
            engine::log(LogLevel::Warn, category::kSigpath, "CFXParameterApplier() failed");
            return {};
        }
        // Recorded after the parameters were accepted, so a block rejected above does not become
        // the selection. The pointer does not own the block.
        if (element["selected"].isBool() && element["selected"].asBool())
            param.selected = block.get();
        // The flag is raised here and not lowered again in these builders; CreateAndApplySigpath
        // reads it when a path requires an amp.
        if (const auto* deco = dynamic_cast<const CFxMidiDeco*>(block.get()); deco != nullptr && deco->isAmp())
            param.amp = true;
        return block;
    } catch (const std::exception& e) {
        logException(e, "fx", element);
        return {};
    }
}

bool SigpathCFXBuilder::create(SigpathBuildingParam& param, const Json::Value& element) const
{
    try {
        std::unique_ptr<CFx> block = createAndConfigureFx(element, param);
        if (!block)
            return false;
        // release() hands the block over to the container, which keeps a raw pointer.
        param.container->PushBack(block.release());
        return true;
    } catch (const std::exception& e) {
        logException(e, "fx", element);
        return false;
    }
}

// The keys are pointers, so the map compares addresses and not text: find() with another string of
// the same content fails. Walk the map and dereference the key, as setupMixer does.
const std::unordered_map<const std::string*, int>& getAutomationKeyIndexMap()
{
    // Static, so that the addresses used as keys stay valid as long as the map.
    static const std::string gain1 = "automation_gain1", pan1 = "automation_pan1", gain2 = "automation_gain2",
                             pan2 = "automation_pan2";
    static const std::unordered_map<const std::string*, int> map = {{&gain1, 1}, {&pan1, 2}, {&gain2, 3}, {&pan2, 4}};
    return map;
}

namespace {

// On the mixer effect, parameters 1 and 2 are gain and pan of channel 0, and 3 and 4 are gain and
// pan of channel 1. The automation map uses the same numbers.
void setupMixer(Mixer& mixer, const Json::Value& element)
{
    for (const auto& [key, index] : getAutomationKeyIndexMap())
        if (element[*key].isInt())
            mixer.setAutomationForParam(element[*key].asInt(), index);
    DravikLib::MultiChannelFx& fx = *mixer.mixFx();
    // The link state must be settled before the channel loop, which asks mixer.linked() when it
    // writes gains. Linking also copies the gain of channel 0 to channel 1 at once.
    if (element["linked"].isBool()) {
        mixer.setLinked(element["linked"].asBool());
        if (mixer.linked())
            fx.setParameter(3, fx.getParameter(1));
    } else {
        mixer.setLinked(false);
    }
    for (const Json::Value& channel : element["channels"]) {
        const Json::Value& indexValue = channel["index"];
        // A missing or negative index is logged and the loop goes on; the tests for 0 or 1 below
        // keep it from setting anything. An index of 2 or more is passed over without a log line.
        int index = indexValue.isInt() ? indexValue.asInt() : -1;
        if (index < 0)
            engine::log(LogLevel::Error, category::kSigpath, "SetupMixer, wrong channel number: {}", index);
        // A missing pan becomes 0.5 and a missing gain 1.0. A value outside 0 to 1, such as 1.5,
        // is not clamped but skipped, so the parameter keeps what it had.
        const float pan = channel["pan"].isNumeric() ? channel["pan"].asFloat() : 0.5f;
        if ((index == 0 || index == 1) && pan >= 0.0f && pan <= 1.0f)
            fx.setParameter(index == 0 ? 2 : 4, pan);
        const float gain = channel["gain"].isNumeric() ? channel["gain"].asFloat() : 1.0f;
        if ((index == 0 || index == 1) && gain >= 0.0f && gain <= 1.0f) {
            fx.setParameter(index == 0 ? 1 : 3, gain);
            // When linked, the last valid channel decides: gains of 0.4 for channel 0 and then 0.8
            // for channel 1 leave both at 0.8. Pan is not linked.
            if (mixer.linked())
                fx.setParameter(index == 0 ? 3 : 1, gain);
        }
    }
}

// The chain after the mixer, from the element's "sigPath".
bool applyMixerChain(Mixer& mixer, const Json::Value& element, SigpathBuildingParam& param)
{
    const Json::Value& chain = element["sigPath"];
    // A mixer without a chain is valid, so this is a success and not an error.
    if (!chain.isArray())
        return true;
    if (param.delegate == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "delegate cannot be nullptr");
        return false;
    }
    // The group reaches the mixer after all members are built. If one fails, the group and the
    // blocks already in it are dropped, and the mixer gets no partial chain.
    auto group = newOwningGroup();
    for (const Json::Value& member : chain) {
        try {
            std::unique_ptr<CFx> block = SigpathCFXBuilder::createAndConfigureFx(member, param);
            if (!block) {
                engine::log(LogLevel::Error, category::kSigpath, "failed to create mixer element");
                return false;
            }
            group->PushBack(block.release());
        } catch (const std::exception& e) {
            logException(e, "fx", member);
            return false;
        }
    }
    group->Activate();
    mixer.PushBack(group.release());
    return true;
}

} // namespace

bool SigpathMixerBuilder::create(SigpathBuildingParam& param, const Json::Value& element) const
{
    // One param takes one mixer; a second Mixer element is refused before anything is created.
    if (param.mixer != nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "SigpathBuildingParam already has mixer");
        return false;
    }
    auto* mixer = new Mixer(param.splitter);
    mixer->Activate();
    // The mixer is registered and placed before it is configured, so when the chain fails below it
    // stays in the container and in param.mixer although the result is false.
    param.mixer = mixer;
    param.container->PushBack(mixer);
    // The splitter is null when the Mixer element comes first; SigpathSplitterBuilder then makes
    // the link from its side.
    if (param.splitter != nullptr)
        param.splitter->setMixer(mixer);
    setupMixer(*mixer, element);
    if (!applyMixerChain(*mixer, element, param)) {
        engine::log(LogLevel::Error, category::kSigpath, "MixerParameterApplier apply failed");
        return false;
    }
    return true;
}

std::unique_ptr<SerialAudioProcessorGroup> SplitterParameterApplier::CreateAndApplySigpath(const SigPathBuilderDelegate&,
                                                                                          const Json::Value& path,
                                                                                          bool requireAmp) const
{
    // Filled completely before it is returned: one failed block discards the whole path. A path
    // without "Fx" members gives an empty, activated group unless an amp is required.
    auto group = newOwningGroup();
    for (const Json::Value& member : path["Fx"]) {
        try {
            std::unique_ptr<CFx> block = SigpathCFXBuilder::createAndConfigureFx(member, m_param);
            if (!block)
                return {};
            group->PushBack(block.release());
        } catch (const std::exception& e) {
            logException(e, "fx", member);
            return {};
        }
    }
    // The flag belongs to the shared param and not to this path, so an amp built earlier, for
    // instance in the previous path, also meets the requirement.
    if (requireAmp && !m_param.amp) {
        engine::log(LogLevel::Warn, category::kSigpath, "no amp in splitter sigpath");
        return {};
    }
    group->Activate();
    return group;
}

bool SplitterParameterApplier::ApplySigpathIntoSplitter(std::unique_ptr<SerialAudioProcessorGroup> path,
                                                        const Json::Value& pathJson) const
{
    try {
        // createGroups passes its path on untested, so a path that failed to build is caught here.
        if (!path) {
            engine::log(LogLevel::Error, category::kSigpath, "SplitterParameterApplier::ApplySigpathIntoSplitter: sigpath nullptr");
            return false;
        }
        const Json::Value& indexValue = pathJson["index"];
        if (!indexValue.isInt() || indexValue.asInt() < 0) {
            engine::log(LogLevel::Error, category::kSigpath, "wrong channel number");
            return false;
        }
        const int index = indexValue.asInt();
        const bool enabled = pathJson["enabled"].isBool() ? pathJson["enabled"].asBool() : true;
        Splitter& splitter = *m_param.splitter;
        // Just channels 0 and 1 have an enabled state to set; a path with a higher index is
        // inserted without one. A missing "enabled" counts as true.
        if (index == 0 || index == 1)
            splitter.setPathEnabled(index, enabled);
        // The index is capped at the current size, so paths may be listed out of order: with an
        // empty splitter, index 1 goes to position 0, and a following index 0 is then inserted at
        // position 0 as well.
        splitter.Insert(std::min(index, splitter.size()), path.release());
        return true;
    } catch (const std::exception& e) {
        logException(e, "param", pathJson);
        return false;
    }
}

namespace {

// Builds the paths of one "dualPath" group into a middle splitter and appends it when all are
// ready. On failure the unfinished splitter is dropped with the paths it has.
bool createDualPathGroup(SigpathBuildingParam& param, const Json::Value& group)
{
    try {
        const SplitterParameterApplier applier(param);
        auto split = std::make_unique<detail::MiddleFxSplitter>();
        // Paths are numbered by their order in the array; an "index" member is not consulted here,
        // unlike in ApplySigpathIntoSplitter.
        int j = 0;
        for (const Json::Value& pathJson : group["sigPaths"]) {
            auto path = applier.CreateAndApplySigpath(*param.delegate, pathJson, false);
            if (!path)
                return false;
            split->ReplaceSigPath(j++, std::move(path));
        }
        return param.appendSplitterMiddleFx(std::move(split));
    } catch (const std::exception& e) {
        logException(e, "param", group);
        return false;
    }
}

bool createMiddleFxPathGroup(SigpathBuildingParam& param, const Json::Value& group)
{
    // The middle mixer goes in ahead of the group's effects, even if the group lists none.
    param.appendSplitterMiddleFx(std::make_unique<detail::MiddleFxMixer>());
    for (const Json::Value& member : group["Fx"]) {
        try {
            std::unique_ptr<CFx> block = SigpathCFXBuilder::createAndConfigureFx(member, param);
            if (!block)
                return false;
            // The factory gets a bare pointer while block keeps ownership, so a null result needs
            // no cleanup by hand.
            std::unique_ptr<MiddleFx> linked = MiddleFxFactory().Create(block.get());
            if (!linked)
                return false; // block is still ours and goes with it
            // Ownership passes on now that the wrapper exists. Releasing earlier would lose the
            // block if the factory returned null; keeping it would destroy a block the wrapper
            // still refers to.
            block.release();
            if (!param.appendSplitterMiddleFx(std::move(linked))) {
                engine::log(LogLevel::Error, category::kSigpath, "appendSplitterMiddleFx failed");
                return false;
            }
        } catch (const std::exception& e) {
            logException(e, "fx", member);
            return false;
        }
    }
    return true;
}

// Reads the grouped layout: group 0 supplies the splitter's main paths whatever its type, and the
// groups after it are appended in order as middle effects. No amp is demanded in this layout.
bool createGroups(SigpathBuildingParam& param, const Json::Value& element)
{
    const Json::Value& groups = element["sigPath"];
    try {
        if (param.delegate == nullptr) {
            engine::log(LogLevel::Error, category::kSigpath, "delegate cannot be nullptr");
            return false;
        }
        // At least one group is needed, because group 0 is read without a further check.
        if (!groups.isArray() || groups.empty()) {
            engine::log(LogLevel::Error, category::kSigpath, "invalid sigpath group parameter");
            return false;
        }
        const SplitterParameterApplier applier(param);
        for (const Json::Value& pathJson : groups[0]["sigPaths"]) {
            auto path = applier.CreateAndApplySigpath(*param.delegate, pathJson, false);
            if (!applier.ApplySigpathIntoSplitter(std::move(path), pathJson))
                return false;
        }
        // A group whose type is neither "dualPath" nor "middleFx" is passed over without an error.
        for (Json::ArrayIndex g = 1; g < groups.size(); ++g) {
            const Json::Value& group = groups[g];
            if (group["type"] == "dualPath" && !createDualPathGroup(param, group))
                return false;
            if (group["type"] == "middleFx" && !createMiddleFxPathGroup(param, group))
                return false;
        }
        return true;
    } catch (const std::exception& e) {
        logException(e, "group", groups);
        return false;
    }
}

// Chooses between two layouts: an array in "sigPaths" lists the paths directly, and otherwise
// createGroups reads groups from "sigPath".
bool applySplitter(SigpathBuildingParam& param, const Json::Value& element)
{
    try {
        const Json::Value& older = element["sigPaths"];
        if (!older.isArray())
            return createGroups(param, element);
        if (param.delegate == nullptr) {
            engine::log(LogLevel::Error, category::kSigpath, "delegate cannot be nullptr");
            return false;
        }
        const SplitterParameterApplier applier(param);
        for (const Json::Value& pathJson : older) {
            // In this layout a path is refused while no amp has been seen, which is what the last
            // argument asks for.
            auto path = applier.CreateAndApplySigpath(*param.delegate, pathJson, true);
            if (!path) {
                engine::log(LogLevel::Error, category::kSigpath, "failed to create splitter element");
                return false;
            }
            if (!applier.ApplySigpathIntoSplitter(std::move(path), pathJson)) {
                engine::log(LogLevel::Error, category::kSigpath, "ApplySigpathIntoSplitter failed");
                return false;
            }
        }
        return true;
    } catch (const std::exception& e) {
        logException(e, "fx", element);
        return false;
    }
}

} // namespace

bool SigpathSplitterBuilder::create(SigpathBuildingParam& param, const Json::Value& element) const
{
    if (param.splitter != nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "SigpathBuildingParam already has splitter");
        return false;
    }
    auto* splitter = new Splitter;
    splitter->Activate();
    // Must be set before applySplitter runs, since the path applier writes to *param.splitter.
    param.splitter = splitter;
    // A mixer built earlier was constructed with a null splitter, so both directions of the link
    // are set here.
    if (param.mixer != nullptr) {
        param.mixer->setSplitter(splitter);
        splitter->setMixer(param.mixer);
    }
    param.container->PushBack(splitter);
    // A bad parameter does not fail the splitter: the exception is logged, the parameters after it
    // are not set, and building goes on with the paths.
    try {
        for (const Json::Value& parameter : element["param"])
            splitter->setParameter(parameter["id"].asInt(), parameter["value"].asFloat());
    } catch (const std::exception& e) {
        logException(e, "fx", element);
    }
    if (!applySplitter(param, element)) {
        engine::log(LogLevel::Error, category::kSigpath, "SplitterParameterApplier apply failed");
        return false;
    }
    return true;
}

} // namespace qv::detail
