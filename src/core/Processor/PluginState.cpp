/*
 * Turns the state bytes kept by the host into a Document of settings. parse cuts and parses the
 * text into a jsoncpp value, and read then picks out members by name and type. read reports no
 * failure: a root that is not an object is treated as having no members. The two converters cross
 * between the JSON libraries by writing text and parsing it again.
 */
#include "core/Processor/PluginState.h"

#include "core/JsonFile.h"

#include <json/json.h>

#include <string>

namespace pluginstate {

bool parse(const void* data, int sizeInBytes, Json::Value& state)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;
    std::string text(static_cast<const char*>(data), static_cast<std::size_t>(sizeInBytes));
    // The reader ignores what follows the NUL the writer puts at the end.
    if (const auto end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    // A separate value takes the parse, so a failure cannot leave state half overwritten.
    Json::Value parsed;
    if (!json::parseJsonText(text, parsed))
        return false;
    state = std::move(parsed);
    return true;
}

Document read(const Json::Value& state)
{
    Document document;
    const bool object = state.isObject();
    // The object test comes first because isMember rejects values such as arrays. The null is
    // static because a reference to it is returned.
    auto member = [&](const char* key) -> const Json::Value& {
        static const Json::Value null;
        return object && state.isMember(key) ? state[key] : null;
    };

    if (member("appMuteState").isBool())
        document.muted = member("appMuteState").asBool();

    const Json::Value& viewType = member("m_preset_view_type");
    document.presetViewType = viewType.isInt() ? viewType.asInt() : 0;

    const Json::Value& monoStereo = member("MonoStereo");
    if (monoStereo.isBool()) {
        int status = 0;
        if (monoStereo.asBool()) {
            // With MonoStereo true, a MonoChannel of 2 gives 2, an absent or null one gives 1, and
            // 3 or a text gives 0.
            const Json::Value& channel = member("MonoChannel");
            if (channel.isNull())
                status = 1;
            else if (channel.isInt() && (channel.asInt() == 1 || channel.asInt() == 2))
                status = channel.asInt();
        }
        document.monoStereoStatus = status;
    }

    document.appModel = member("appModel");
    // Tested with isMember rather than through member, so that an explicit null still counts as
    // present.
    if (object && state.isMember("bpm"))
        document.bpm = toNlohmann(state["bpm"]);

    // Height is read only alongside a width member: a width of the wrong type with height 600
    // leaves the width unset but sets the height to 600.
    if (object && state.isMember("windowWidth")) {
        const Json::Value& width = state["windowWidth"];
        const Json::Value& height = member("windowHeight");
        if (width.isInt())
            document.windowWidth = width.asInt();
        document.windowHeight = height.isInt() ? height.asInt() : 0;
    }

    if (member("inputMixingMode").isBool())
        document.inputMode = member("inputMixingMode").asBool() ? 0 : 1;

    document.frontendInstanceData = member("frontendInstanceData");
    return document;
}

nlohmann::json toNlohmann(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // The false argument turns off exceptions, so a failed parse comes back as a discarded value.
    nlohmann::json converted = nlohmann::json::parse(Json::writeString(writer, value), nullptr, false);
    return converted.is_discarded() ? nlohmann::json() : converted;
}

Json::Value toJsoncpp(const nlohmann::json& value)
{
    // Text that is not UTF-8 is carried over with replacement characters
    // rather than thrown on.
    Json::Value result;
    json::parseJsonText(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), result);
    return result;
}

} // namespace pluginstate
