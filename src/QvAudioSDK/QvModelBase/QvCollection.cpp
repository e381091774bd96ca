/*
 * Holds an ordered list of items and announces each change by an event carrying the indexes. The
 * list is changed before the event fires, so a listener already sees the new order. Calls with an
 * index out of range return silently, without an event. Loading builds models through a factory
 * that must have been set beforehand, and appends them through add().
 */
#include "QvAudioSDK/QvModelBase/QvCollection.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <algorithm>

using qv::engine::LogLevel;
namespace category = qv::engine::category;

void QvCollection::add(QvValue item, int index)
{
    // An index equal to count() is allowed and appends.
    if (index < 0 || index > count())
        return;
    // An item equal to one already held is not added again and fires no event.
    if (std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        return;
    m_items.insert(m_items.begin() + index, item);
    trigger("add", {{"item", item}, {"index", __QvValue__(index)}});
}

void QvCollection::remove(int index)
{
    if (index < 0 || index >= count())
        return;
    // Kept so that listeners can still be handed the item after it has left the list.
    const QvValue removed = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    trigger("remove", {{"item", removed}, {"index", __QvValue__(index)}});
}

void QvCollection::exchange(int index1, int index2)
{
    if (index1 < 0 || index1 >= count() || index2 < 0 || index2 >= count())
        return;
    std::swap(m_items[static_cast<size_t>(index1)], m_items[static_cast<size_t>(index2)]);
    trigger("exchange", {{"index1", __QvValue__(index1)}, {"index2", __QvValue__(index2)}});
}

void QvCollection::deserializeJson(const Json::Value& json)
{
    if (m_itemFactory == nullptr) {
        qv::engine::log(LogLevel::Error, category::kSigpath, "{} read without an item factory", description());
        return;
    }
    const Json::Value& items = json["items"];
    std::string added;
    if (items.isArray() || items.isObject()) {
        for (const Json::Value& element : items) {
            auto made = (*m_itemFactory)(element);
            if (made.hasError()) {
                qv::engine::log(LogLevel::Error, category::kSigpath, "item creation failed, item: {}, reason: {}",
                                element, made.error());
                // A failed element leaves no gap: the next good one takes its position.
                continue;
            }
            std::unique_ptr<QvModel> model = std::move(made).value();
            // The model reads its JSON before it is added, so "add" listeners receive it already
            // loaded.
            model->deserializeJson(element);
            add(__QvValue__(std::move(model)), count());
            added += (element.isObject() ? element.get("id", Json::Value()).asString() : std::string()) + ", ";
        }
    }
    // Drops the final separator: "a, b, " becomes "a, b". The test guards the subtraction when
    // nothing was added.
    if (added.size() >= 2)
        added.resize(added.size() - 2);
    qv::engine::log(LogLevel::Debug, category::kSigpath, "blocks added: {}", added);
}

Json::Value QvCollection::serializeToJson() const
{
    Json::Value list(Json::arrayValue);
    for (const QvValue& item : m_items)
        if (item)
            list.append(qvValueToJson(item));
    Json::Value json(Json::objectValue);
    json["items"] = list;
    return json;
}
