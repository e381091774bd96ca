/*
 * Turns property reads and writes into calls on one engine block. A write arrives in _innerSet,
 * which drives the core first and then lets QvModel store the value, while get() answers
 * parameters and "isActive" from the core and not from the store. Loading and saving use those
 * same paths, so parameters reach or leave the core by way of their "#<n>" keys or its indexes.
 */
#include "QvAudioSDK/QvModelBase/BlockModel.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <climits>
#include <cstdlib>

using qv::engine::LogLevel;
namespace category = qv::engine::category;

namespace {
const QvValue QvValueNull;
const std::vector<std::string> kBlockKeys = {"isActive", "selected", "id", "name"};
} // namespace

QvModel::PropertyMap BlockModel::defaults()
{
    return {{"isActive", __QvValue__(false)},
            {"selected", __QvValue__("false")},
            {"id", __QvValue__("")},
            {"name", __QvValue__("Untitled")}};
}

BlockModel::~BlockModel()
{
    // Uses the stored flag because a virtual ownCore() called from this destructor would no longer
    // reach a subclass's override.
    if (m_ownsCore)
        delete m_core;
}

std::string BlockModel::description() const
{
    const QvValue& id = _get("id");
    return id && id->index() == kQvText ? std::get<kQvText>(*id) : std::string();
}

void BlockModel::init()
{
    QvModel::init();
    setCore(nullptr);
}

void BlockModel::setCore(qv::tarn::IBlock* core)
{
    // The old core is judged by the flag recorded when it was installed, so the flag may be
    // renewed only after this test. Installing the same pointer again deletes nothing.
    if (m_core != nullptr && m_ownsCore && m_core != core)
        delete m_core;
    m_ownsCore = ownCore();
    m_core = core;
}

std::string BlockModel::paramKey(int index)
{
    return "#" + std::to_string(index);
}

bool BlockModel::isParamKey(const std::string& key)
{
    return !key.empty() && key.front() == '#';
}

// The key must have passed isParamKey, as its first character is skipped unchecked. "#12" gives
// 12, "#" or "#x" gives 0, and "#-1" gives -1, which get() refuses.
int BlockModel::paramIndexOf(const std::string& key)
{
    // atoi's reading without its undefined overflow.
    const long n = std::strtol(key.c_str() + 1, nullptr, 10);
    return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
}

QvValue BlockModel::get(const std::string& key) const
{
    if (isParamKey(key)) {
        const int n = paramIndexOf(key);
        if (m_core != nullptr && n >= 0 && n < m_core->paramCount())
            return __QvValue__(m_core->paramValue(n));
        qv::engine::log(LogLevel::Error, category::kSigpath, "accessing param index {} out of bound", n);
        return QvValueNull;
    }
    if (key == "isActive")
        return __QvValue__(m_core != nullptr && m_core->isActive());
    return _get(key);
}

void BlockModel::_innerSet(const std::string& key, const QvValue& oldValue, const QvValue& newValue)
{
    if (isParamKey(key)) {
        // Converted before the core is touched, so a value of the wrong type throws without
        // changing the parameter.
        const float value = qvValueAs<float>(newValue);
        if (m_core != nullptr)
            m_core->setParam(paramIndexOf(key), value);
    } else if (key == "isActive") {
        const bool on = qvValueAs<bool>(newValue);
        // Asks the core through get() and not oldValue, so activate() and deactivate() are called
        // only on a real change of the block's state.
        const bool current = qvValueAs<bool>(get("isActive"));
        if (m_core != nullptr && on && !current)
            m_core->activate();
        else if (m_core != nullptr && !on && current)
            m_core->deactivate();
    }
    QvModel::_innerSet(key, oldValue, newValue);
}

void BlockModel::setParamValueTo(float value, int index)
{
    set(paramKey(index), __QvValue__(value));
}

float BlockModel::paramValueForIndex(int index) const
{
    const QvValue value = get(paramKey(index));
    return value && value->index() == kQvFloat ? std::get<kQvFloat>(*value) : 0.0f;
}

void BlockModel::deserializeJson(const Json::Value& json)
{
    const Json::Value& params = json["params"];
    if (params.isArray() || params.isObject()) {
        for (const Json::Value& entry : params) {
            // An entry without "value" writes 0, and one without "id" addresses parameter 0.
            const auto value = static_cast<float>(entry.get("value", Json::Value(0.0)).asDouble());
            const int index = entry.get("id", Json::Value(0)).asInt();
            setParamValueTo(value, index);
        }
    }
    deserializePropertiesFromJson(kBlockKeys, json);
}

Json::Value BlockModel::serializeToJson() const
{
    Json::Value json = serializeJsonProperties(kBlockKeys);
    Json::Value params(Json::arrayValue);
    // Without a core the list is written empty; otherwise ids run from 0 to count - 1, the indexes
    // deserializeJson writes back to.
    const int count = m_core != nullptr ? m_core->paramCount() : 0;
    for (int n = 0; n < count; ++n) {
        Json::Value entry(Json::objectValue);
        entry["id"] = n;
        entry["value"] = static_cast<double>(m_core->paramValue(n));
        params.append(entry);
    }
    json["params"] = params;
    return json;
}
