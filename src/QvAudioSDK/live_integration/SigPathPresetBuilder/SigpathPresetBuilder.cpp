/*
 * Walks a preset's chain in order and hands each element to the registered component builders,
 * which work on one shared build state. The walk ends at the first Mixer: everything behind it is
 * packed into the mixer's own element, so the builder that accepts it receives the rest of the
 * chain. A build succeeds only if each step reports success and some block has set the amp flag;
 * otherwise the state is dropped and an empty result returned. Registration order decides which
 * builder gets an element that several accept.
 */
#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathPresetBuilder.h"

#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/log/EngineLog.h"

#include <algorithm>
#include <exception>

namespace qv {

using engine::LogLevel;
namespace category = engine::category;

namespace {

// The preset's name or id for log lines; never its body.
std::string presetName(const Json::Value& preset)
{
    // Looking up a key in a JSON string, number or array throws. This function also runs inside
    // the catch handler of create, where a second exception would escape to the caller.
    if (!preset.isObject())
        return "(not a preset object)";
    for (const char* key : {"name", "id", "uuid"}) {
        const Json::Value& value = preset[key];
        if (value.isString())
            return fmt::format("\"{}\"", value.asString());
        // Ids above the signed 64-bit range fail isInt64 and are printed as unsigned.
        if (value.isIntegral())
            return value.isInt64() ? std::to_string(value.asInt64()) : std::to_string(value.asUInt64());
    }
    return "(unnamed preset)";
}

} // namespace

std::string describeElement(const Json::Value& element)
{
    if (!element.isObject())
        return "(not an object)";
    const Json::Value& dspId = element["dspId"];
    const Json::Value& id = element["id"];
    std::string text = dspId.isString() ? fmt::format("dspId \"{}\"", dspId.asString()) : std::string("dspId (none)");
    if (id.isString())
        text += fmt::format(", id \"{}\"", id.asString());
    return text;
}

bool detail::SigpathBuildingParam::appendSplitterMiddleFx(std::unique_ptr<MiddleFx> middle)
{
    if (splitter == nullptr || !middle)
        return false;
    splitter->middleFxGroup().append(std::move(middle));
    return true;
}

void GenericSigpathPresetBuilder::appendComponentBuilder(std::unique_ptr<detail::SigpathComponentBuilder>&& builder)
{
    if (!builder)
        return;
    const auto present = std::find_if(m_builders.begin(), m_builders.end(), [&](const auto& b) { return b.get() == builder.get(); });
    if (present == m_builders.end())
        m_builders.push_back(std::move(builder));
}

// Returns what the first accepting builder returns. An element that no builder accepts is logged
// and counts as success, so the chain is built without it. An exception becomes false, which makes
// create give up the whole preset.
bool GenericSigpathPresetBuilder::buildComponent(detail::SigpathBuildingParam& param, const Json::Value& element) const
{
    try {
        const std::string dspId = element["dspId"].asString();
        for (const auto& builder : m_builders)
            if (builder->isAccept(dspId))
                return builder->create(param, element);
        engine::log(LogLevel::Warn, category::kSigpath, "dspId: {} not handled", dspId);
        return true;
    } catch (const std::exception& e) {
        engine::log(LogLevel::Error, category::kSigpath, "exception: {}, fx: {}", e.what(), describeElement(element));
        engine::log(LogLevel::Debug, category::kSigpath, "fx: {}", element);
        return false;
    }
}

SigpathPresetBuilder::BuildResult GenericSigpathPresetBuilder::create(const Json::Value& preset) const
{
    auto fail = [&](std::string_view reason) {
        engine::log(LogLevel::Error, category::kPreset, "sigPath of preset {} not built: {}", presetName(preset), reason);
        engine::log(LogLevel::Debug, category::kPreset, "preset: {}", preset);
        return BuildResult{};
    };
    try {
        detail::SigpathBuildingParam param;
        param.delegate = m_delegate;
        param.container = std::make_shared<audioprocessor::SerialAudioProcessorGroup>();
        param.container->setOwnsElements(true);
        const Json::Value& sigPath = preset["sigPath"];
        for (Json::ArrayIndex i = 0; i < sigPath.size(); ++i) {
            const Json::Value& element = sigPath[i];
            const std::string dspId = element["dspId"].asString();
            if (dspId != "Mixer") {
                if (!buildComponent(param, element)) {
                    engine::log(LogLevel::Error, category::kSigpath, "building fx failed");
                    return fail("building fx failed");
                }
                continue;
            }
            // In [amp, splitter, Mixer, delay, reverb] the Mixer is met at i = 2 and its copy gets
            // a sigPath of [delay, reverb]. The copy is needed because the preset is const; a
            // sigPath the element already had is replaced.
            Json::Value mixer = element;
            Json::Value rest(Json::arrayValue);
            for (Json::ArrayIndex j = i + 1; j < sigPath.size(); ++j)
                rest.append(sigPath[j]);
            mixer["sigPath"] = rest;
            if (!buildComponent(param, mixer)) {
                engine::log(LogLevel::Error, category::kSigpath, "building mixer failed");
                return fail("building mixer failed");
            }
            // The mixer now has the remaining elements, so going on would build them twice.
            break;
        }
        // Tested only after the walk, since the amp may come from any element, including those
        // handed to the mixer. A missing or empty sigPath also ends here, because the loop then
        // never runs.
        if (!param.amp) {
            engine::log(LogLevel::Error, category::kPreset, "no amp found in preset");
            return fail("no amp found in preset");
        }
        return {param.container, param.selected};
    } catch (const std::exception& e) {
        return fail(fmt::format("exception: {}", e.what()));
    }
}

} // namespace qv
