#pragma once

// The observable property model every application model derives from: named
// properties holding small variants (a number, a text, a flag or an owned
// sub-model), "change:<key>" events to listeners, "/" paths into sub-models
// and conversion to and from JSON. Not thread-safe: one thread at a time.
#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class QvModel;

// The alternatives in this order; JSON conversions switch on the index.
using QvVariant = std::variant<float, std::string, bool, std::int32_t, std::uint32_t, std::unique_ptr<QvModel>>;

// A property value: copies share one variant. An empty pointer is the null
// value; a sub-model lives as long as the last copy holding it.
using QvValue = std::shared_ptr<QvVariant>;

enum QvValueIndex : std::size_t { kQvFloat, kQvText, kQvBool, kQvInt, kQvUnsigned, kQvModel };

// Event arguments, by key.
using QvArguments = std::map<std::string, QvValue>;

// Called with the event name, the owner given at registration and the
// event's arguments.
using QvCallback = std::function<void(std::string event, void* owner, const QvArguments& args)>;

// A new value of v's alternative; a string literal gives the text.
template <class T>
QvValue __QvValue__(T&& v)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*> || std::is_same_v<D, std::string>)
        return std::make_shared<QvVariant>(std::in_place_index<kQvText>, std::string(std::forward<T>(v)));
    else if constexpr (std::is_same_v<D, float>)
        return std::make_shared<QvVariant>(std::in_place_index<kQvFloat>, v);
    else if constexpr (std::is_same_v<D, bool>)
        return std::make_shared<QvVariant>(std::in_place_index<kQvBool>, v);
    else if constexpr (std::is_same_v<D, std::int32_t>)
        return std::make_shared<QvVariant>(std::in_place_index<kQvInt>, v);
    else if constexpr (std::is_same_v<D, std::uint32_t>)
        return std::make_shared<QvVariant>(std::in_place_index<kQvUnsigned>, v);
    else
        return std::make_shared<QvVariant>(std::in_place_index<kQvModel>, std::unique_ptr<QvModel>(std::move(v)));
}

// The alternative T held by value; std::bad_variant_access when the value is
// null or holds another alternative.
template <class T>
T& qvValueAs(const QvValue& value)
{
    if (!value)
        throw std::bad_variant_access();
    return std::get<T>(*value);
}

// The sub-model held by value, or null.
QvModel* qvSubModel(const QvValue& value);

namespace qv::detail {
// A copy of the entry, or the null value.
QvValue QvDictionaryGet(const QvArguments& args, const std::string& key);
} // namespace qv::detail

// The T held by the entry; std::bad_variant_access when it holds another
// alternative or is missing.
template <class T>
T dict_value(const QvArguments& args, const std::string& key)
{
    return qvValueAs<T>(qv::detail::QvDictionaryGet(args, key));
}

class QvModel {
public:
    using PropertyMap = std::map<std::string, QvValue>;

    struct Listener {
        void* owner;
        QvCallback callback;
    };

    QvModel() = default;
    QvModel(const QvModel&) = delete;
    QvModel& operator=(const QvModel&) = delete;

    virtual PropertyMap defaults() = 0;
    virtual ~QvModel() = 0;
    // Names the model in messages.
    virtual std::string description() const = 0;
    // Replaces every property with defaults(); fires nothing.
    virtual void init();
    // A copy of _get(key); derived models may answer from their engine objects.
    virtual QvValue get(const std::string& key) const;
    // Applies the object's own members that are properties of the model.
    virtual void deserializeJson(const Json::Value& json);
    // Applies the listed keys, each converted to the alternative its property
    // holds now, with set (so each fires its change event).
    virtual void deserializePropertiesFromJson(const std::vector<std::string>& keys, const Json::Value& json);
    virtual Json::Value serializeToJson() const;
    // Stores newValue under key, then fires "change:<key>" with "oldValue"
    // and "newValue".
    virtual void _innerSet(const std::string& key, const QvValue& oldValue, const QvValue& newValue);

    // The stored value of a key, or of a path "a/b" into sub-models; the
    // null value when there is none.
    const QvValue& _get(const std::string& key) const;
    // Stores under the literal key (never a path) through _innerSet.
    void set(const std::string& key, QvValue value);
    // Calls the event's listeners as registered when the trigger starts.
    void trigger(const std::string& event, const QvArguments& args);
    // Appends a listener; there is no removal.
    void on(const std::string& event, void* owner, QvCallback callback);
    // The listed properties through get; null ones are left out.
    Json::Value serializeJsonProperties(const std::vector<std::string>& keys) const;

protected:
    std::map<std::string, std::vector<Listener>> m_listeners;
    PropertyMap m_properties;
};

// A QvValue as JSON: a float widened to double, a text, a bool, an int, an
// unsigned, a sub-model's serializeToJson(); null for the null value.
Json::Value qvValueToJson(const QvValue& value);
