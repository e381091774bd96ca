/*
 * Keeps a model's values in a key map and moves them between callers, listeners and JSON. A write
 * goes from set to _innerSet, which stores the value and then triggers the change event, while a
 * read follows '/' paths from one sub-model into the next. JSON loading takes its target type from
 * the value already stored, so the defaults from init have to be in place first.
 */
#include "QvAudioSDK/QvModelBase/QvModel.h"

#include <fmt/format.h>

#include <sstream>

namespace {

// _get returns a reference, so a miss needs a null value that outlives the call.
const QvValue QvValueNull;

// Components the way a stream read with '/' as the line delimiter gives
// them: no component after a trailing '/', empty ones between two slashes.
std::vector<std::string> splitPath(const std::string& key)
{
    std::vector<std::string> parts;
    std::istringstream stream(key);
    std::string part;
    while (std::getline(stream, part, '/'))
        parts.push_back(part);
    return parts;
}

// JSON as text: strings unchanged, integers as their decimal text, other
// numbers with six decimals; empty for anything else.
std::string jsonToText(const Json::Value& json)
{
    if (json.isString())
        return json.asString();
    if (json.isInt())
        return std::to_string(json.asInt());
    // Reached by values above the signed range, such as 3000000000; beyond 32 bits the six-decimal
    // form below applies.
    if (json.isUInt())
        return std::to_string(json.asUInt());
    if (json.isNumeric())
        return fmt::format("{:.6f}", json.asDouble());
    return {};
}

} // namespace

QvModel* qvSubModel(const QvValue& value)
{
    if (!value || value->index() != kQvModel)
        return nullptr;
    return std::get<kQvModel>(*value).get();
}

namespace qv::detail {
QvValue QvDictionaryGet(const QvArguments& args, const std::string& key)
{
    const auto found = args.find(key);
    return found != args.end() ? found->second : QvValue();
}
} // namespace qv::detail

QvModel::~QvModel() = default;

void QvModel::init()
{
    m_properties = defaults();
}

QvValue QvModel::get(const std::string& key) const
{
    return _get(key);
}

const QvValue& QvModel::_get(const std::string& key) const
{
    const std::vector<std::string> parts = splitPath(key);
    if (parts.empty())
        return QvValueNull;
    const std::string& first = parts.size() == 1 ? key : parts.front();
    const auto found = m_properties.find(first);
    if (found == m_properties.end())
        return QvValueNull;
    if (parts.size() == 1)
        return found->second;
    const QvModel* sub = qvSubModel(found->second);
    if (sub == nullptr)
        return QvValueNull;
    // For "a/b/c" the sub-model is asked for "b/c", which it splits again in the same way.
    std::string rest = parts[1];
    for (size_t i = 2; i < parts.size(); ++i)
        rest += "/" + parts[i];
    return sub->_get(rest);
}

void QvModel::set(const std::string& key, QvValue value)
{
    const auto found = m_properties.find(key);
    // This copy is taken before the map entry is overwritten and keeps the old value alive until
    // the listeners have returned.
    const QvValue oldValue = found != m_properties.end() ? found->second : QvValue();
    _innerSet(key, oldValue, value);
}

void QvModel::_innerSet(const std::string& key, const QvValue& oldValue, const QvValue& newValue)
{
    // Stored before the event, so a listener calling _get already sees the new value; setting an
    // equal value fires too.
    m_properties[key] = newValue;
    trigger("change:" + key, {{"oldValue", oldValue}, {"newValue", newValue}});
}

void QvModel::trigger(const std::string& event, const QvArguments& args)
{
    const auto found = m_listeners.find(event);
    if (found == m_listeners.end())
        return;
    // Listeners added while this trigger runs are first called by the next.
    const std::vector<Listener> listeners = found->second;
    // Walking the copy also keeps the loop valid when a callback calls on() and the stored list
    // reallocates.
    for (const Listener& listener : listeners)
        listener.callback(event, listener.owner, args);
}

void QvModel::on(const std::string& event, void* owner, QvCallback callback)
{
    m_listeners[event].push_back({owner, std::move(callback)});
}

void QvModel::deserializeJson(const Json::Value& json)
{
    deserializePropertiesFromJson(json.getMemberNames(), json);
}

void QvModel::deserializePropertiesFromJson(const std::vector<std::string>& keys, const Json::Value& json)
{
    for (const std::string& key : keys) {
        const auto found = m_properties.find(key);
        // An unknown key or a null property has no type to convert to, so it is skipped.
        if (found == m_properties.end() || !found->second)
            continue;
        // A listed key absent from json reads as JSON null: a number becomes 0, a flag false, and
        // a text keeps its value.
        const Json::Value& member = json[key];
        switch (found->second->index()) {
        case kQvFloat:
            set(key, __QvValue__(static_cast<float>(member.asDouble())));
            break;
        case kQvText: {
            std::string text = jsonToText(member);
            if (!text.empty())
                set(key, __QvValue__(std::move(text)));
            break;
        }
        case kQvBool:
            set(key, __QvValue__(member.asBool()));
            break;
        case kQvInt:
            set(key, __QvValue__(static_cast<std::int32_t>(member.asInt())));
            break;
        case kQvUnsigned:
            set(key, __QvValue__(static_cast<std::uint32_t>(member.asUInt())));
            break;
        case kQvModel:
            // Loads into the existing sub-model, so the change events fire on it and not on this
            // model.
            std::get<kQvModel>(*found->second)->deserializeJson(member);
            break;
        }
    }
}

Json::Value QvModel::serializeToJson() const
{
    return Json::Value(Json::objectValue);
}

Json::Value QvModel::serializeJsonProperties(const std::vector<std::string>& keys) const
{
    Json::Value json(Json::objectValue);
    for (const std::string& key : keys) {
        // get is virtual and takes paths, so an override's answer is what gets written, and a path
        // "a/b" becomes one member of that name.
        const QvValue value = get(key);
        if (value)
            json[key] = qvValueToJson(value);
    }
    return json;
}

Json::Value qvValueToJson(const QvValue& value)
{
    if (!value)
        return Json::Value();
    switch (value->index()) {
    case kQvFloat:
        return Json::Value(static_cast<double>(std::get<kQvFloat>(*value)));
    case kQvText:
        return Json::Value(std::get<kQvText>(*value));
    case kQvBool:
        return Json::Value(std::get<kQvBool>(*value));
    case kQvInt:
        return Json::Value(static_cast<Json::Int>(std::get<kQvInt>(*value)));
    case kQvUnsigned:
        return Json::Value(static_cast<Json::UInt>(std::get<kQvUnsigned>(*value)));
    // Only the sub-model alternative is left here; a new alternative needs its own case, or
    // std::get throws.
    default: {
        const QvModel* sub = std::get<kQvModel>(*value).get();
        return sub != nullptr ? sub->serializeToJson() : Json::Value();
    }
    }
}
