#pragma once

// A model holding an ordered list of items instead of named properties. It
// fires "add" {"item", "index"} and "remove" {"item", "index"} on itself
// (and "exchange" {"index1", "index2"} when two items swap), so an owner can
// mirror the list into an engine object in the same order.
#include "QvAudioSDK/QvModelBase/QvModel.h"

#include "base/Result.h"

#include <memory>
#include <string>
#include <vector>

class QvCollection : public QvModel {
public:
    // Makes one item's model from its JSON, or gives an error text.
    class ItemFactory {
    public:
        virtual ~ItemFactory() = default;
        virtual qv::Result<std::unique_ptr<QvModel>, std::string> operator()(const Json::Value& item) = 0;
    };

    PropertyMap defaults() override { return {}; }
    ~QvCollection() override = default;
    std::string description() const override { return "QvCollection"; }
    // Appends one item per element of json["items"] (array or object), each
    // made by the factory and then loaded with its own deserializeJson. The
    // items already held stay. Needs a factory.
    void deserializeJson(const Json::Value& json) override;
    // {"items": [...]}, null items left out.
    Json::Value serializeToJson() const override;

    // Inserts at index (0 to count) and fires "add"; the very same value
    // already in the list, or a position outside, changes nothing.
    void add(QvValue item, int index);
    // Erases the item at index and fires "remove"; the item stays alive
    // until every listener has returned. A position outside does nothing.
    void remove(int index);
    // Swaps two items and fires "exchange".
    void exchange(int index1, int index2);

    int count() const { return static_cast<int>(m_items.size()); }
    const QvValue& item(int index) const { return m_items[static_cast<size_t>(index)]; }
    const std::vector<QvValue>& items() const { return m_items; }

    // Not owned: the owner keeps the factory alive while JSON is read.
    void setItemFactory(ItemFactory* factory) { m_itemFactory = factory; }

private:
    ItemFactory* m_itemFactory = nullptr;
    std::vector<QvValue> m_items;
};
