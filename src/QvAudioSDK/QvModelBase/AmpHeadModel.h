#pragma once

// The model of an amplifier head built from block models. It keeps them in
// its "blocks" collection and mirrors every insertion, removal and swap into
// the amplifier's engine block list, so the collection's order is the
// engine's processing order. JSON: {"blocks": {"items": [block, ...]}}.
#include "QvAudioSDK/AudioProcessorManager/ISigPath.h"
#include "QvAudioSDK/QvModelBase/QvCollection.h"

#include <memory>

class AmpHeadModel : public QvModel {
public:
    // "blocks": an empty collection.
    PropertyMap defaults() override;
    ~AmpHeadModel() override = default;
    std::string description() const override { return "AmpHeadModel"; }
    // Properties to their defaults, no core, and the listeners that mirror
    // the collection into the core.
    void init() override;
    // Empties the collection (each removal reaches the engine), reads the
    // blocks with a fresh factory, then sets "selBlock" to the "id" of the
    // first block selected ("true") or null, and fires "didDeserializeJson".
    void deserializeJson(const Json::Value& json) override;
    Json::Value serializeToJson() const override;

    // A new factory of this head's block models.
    virtual std::unique_ptr<QvCollection::ItemFactory> getBlockModelFactory() = 0;

    // The "blocks" collection; std::bad_variant_access when the property
    // holds anything else.
    QvCollection& blocks() const;
    void setCore(qv::tarn::ISigPath* core) { m_core = core; }
    qv::tarn::ISigPath* core() const { return m_core; }

private:
    qv::tarn::ISigPath* m_core = nullptr;
};
