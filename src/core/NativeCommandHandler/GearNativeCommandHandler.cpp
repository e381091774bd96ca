/*
 * Answers the page's questions about amps, cabs and effects, and stores single properties of them.
 * A list command walks one catalogue table and merges stored properties with the default favourite
 * mark. The property commands first turn the loose JSON arguments into a checked request, then
 * make one catalogue call chosen by gear type, and last translate its outcome into the page's
 * words. JSON changes library on the way, since the page side uses jsoncpp and the catalogue
 * nlohmann.
 */
#include "core/NativeCommandHandler/GearNativeCommandHandler.h"

#include "core/Processor/PluginState.h"

#include <optional>
#include <type_traits>

namespace {

enum class GearType { amp, cab, fx };

// Built by readRequest alone, and only when type, id and property were all present as texts, so
// its users need no further checks.
struct PropertyRequest {
    GearType type;
    std::string id;
    std::string property;
};

// "Amp", "Cab" or "Fx" exactly; nothing for any other value or arguments
// that are no object.
std::optional<GearType> extractGearType(const Json::Value& args)
{
    // The object test comes first because jsoncpp refuses a lookup by name in a text, number or
    // array.
    if (!args.isObject() || !args["type"].isString())
        return std::nullopt;
    const std::string type = args["type"].asString();
    if (type == "Amp")
        return GearType::amp;
    if (type == "Cab")
        return GearType::cab;
    if (type == "Fx")
        return GearType::fx;
    return std::nullopt;
}

std::optional<PropertyRequest> readRequest(const Json::Value& args)
{
    const std::optional<GearType> type = extractGearType(args);
    // A type that was found also proves that the arguments are an object, so the two lookups after
    // it are allowed.
    if (!type || !args["id"].isString() || !args["property"].isString())
        return std::nullopt;
    return PropertyRequest{*type, args["id"].asString(), args["property"].asString()};
}

// The returned texts are literals, so the pointer stays valid after the error object is gone.
const char* errorKey(GearManager::PropertyError error)
{
    switch (error) {
    case GearManager::PropertyError::IdNotFound:
        return "ID_NOT_FOUND";
    case GearManager::PropertyError::PropertyNotFound:
        return "PROPERTY_NOT_FOUND";
    default:
        return "INVALID_VALUE";
    }
}

// Each gear of the list with its properties, every property it has no
// stored value for at its default.
template <typename T>
Json::Value listOf(const GearManager::GearData<T>& data)
{
    Json::Value reply(Json::objectValue);
    for (const auto& [id, record] : data.gearList.value.value) {
        nlohmann::json entry = nlohmann::json::object();
        // Only a cab's record has content of its own to show; amps and effects start from an empty
        // entry.
        if constexpr (std::is_same_v<T, gear::Cab>)
            entry = record;
        nlohmann::json properties = nlohmann::json::object();
        if (const auto stored = data.properties.value.find(id); stored != data.properties.value.end())
            for (const auto& [name, value] : stored->second)
                properties[name] = value;
        // Stored values are collected first and the default fills a gap only, so a stored false is
        // not overwritten.
        if (!properties.contains("isFavorite"))
            properties["isFavorite"] = *gear::Gear<T>::getPropertyDefault("isFavorite");
        // Properties go in last and win over a field of the same name in the cab's record.
        for (const auto& [name, value] : properties.items())
            entry[name] = value;
        reply[id] = pluginstate::toJsoncpp(entry);
    }
    return reply;
}

} // namespace

// The command table is built before m_catalogue is bound. That works because the lambdas capture
// this and touch the member only when a command runs.
GearNativeCommandHandler::GearNativeCommandHandler(qv::MutexGuarded<GearManager>& catalogue)
    : NativeCommandHandler({
          {"GetAmpList", [this](NativeContext& ctx) { ctx.result = listOf(m_catalogue.lock()->ampData); }},
          {"GetCabList", [this](NativeContext& ctx) { ctx.result = listOf(m_catalogue.lock()->cabData); }},
          {"GetFxList", [this](NativeContext& ctx) { ctx.result = listOf(m_catalogue.lock()->fxData); }},
          {"SetGearProperty", [this](NativeContext& ctx) { setGearProperty(ctx); }},
          {"GetGearProperty", [this](NativeContext& ctx) { getGearProperty(ctx); }},
      })
    , m_catalogue(catalogue)
{
}

void GearNativeCommandHandler::setGearProperty(NativeContext& ctx)
{
    const std::optional<PropertyRequest> request = readRequest(ctx.args);
    // isMember tests for presence, so an explicit null counts as a value and is left to the
    // catalogue to judge.
    if (!request || !ctx.args.isMember("value")) {
        ctx.result = "INVALID_PARAMETERS";
        return;
    }
    const nlohmann::json value = pluginstate::toNlohmann(ctx.args["value"]);
    qv::Result<void, GearManager::PropertyError> outcome;
    {
        // The lock lives to the end of this block; the arguments are converted before it and the
        // reply is written after it.
        auto catalogue = m_catalogue.lock();
        switch (request->type) {
        case GearType::amp:
            outcome = catalogue->setAmpProperty(request->id, request->property, value);
            break;
        case GearType::cab:
            outcome = catalogue->setCabProperty(request->id, request->property, value);
            break;
        case GearType::fx:
            outcome = catalogue->setFxProperty(request->id, request->property, value);
            break;
        }
    }
    ctx.result = outcome.hasError() ? errorKey(outcome.error()) : "SUCCESS";
}

void GearNativeCommandHandler::getGearProperty(NativeContext& ctx)
{
    const std::optional<PropertyRequest> request = readRequest(ctx.args);
    if (!request) {
        ctx.result = "INVALID_PARAMETERS";
        return;
    }
    // The optional lets the result be built inside the locked block and read after it. The switch
    // covers each GearType, so it is filled by then.
    std::optional<qv::Result<nlohmann::json, GearManager::PropertyError>> found;
    {
        auto catalogue = m_catalogue.lock();
        switch (request->type) {
        case GearType::amp:
            found.emplace(catalogue->getAmpProperty(request->id, request->property));
            break;
        case GearType::cab:
            found.emplace(catalogue->getCabProperty(request->id, request->property));
            break;
        case GearType::fx:
            found.emplace(catalogue->getFxProperty(request->id, request->property));
            break;
        }
    }
    // The reply holds either "error" or "value", never both.
    ctx.result = Json::Value(Json::objectValue);
    if (found->hasError())
        ctx.result["error"] = errorKey(found->error());
    else
        ctx.result["value"] = pluginstate::toJsoncpp(found->value());
}
