#pragma once

// The amp block's model: its head model (the stages, as block models over
// chain blocks) and its control layout, loaded once from an amp preset's
// data and layout documents.
#include "core/AudioSDKImpl/AmpControlLayout.h"
#include "core/AudioSDKImpl/AmpPresetSource.h"

#include "QvAudioSDK/QvModelBase/AmpHeadModel.h"
#include "QvAudioSDK/QvModelBase/BlockModel.h"

#include <memory>
#include <string>

// Makes the block model of one stage: a chain block of the stage id's
// effect, owned by the model.
class TarnAmpBlockModelFactory : public QvCollection::ItemFactory {
public:
    // Errors "invalid block params {}" (not an object with a string "id")
    // and "failed to create amp block with id {}".
    qv::Result<std::unique_ptr<QvModel>, std::string> operator()(const Json::Value& item) override;
    // Null (logged) for an id outside the block ids or without an effect.
    static std::unique_ptr<BlockModel> createTarnAmpBlock(const std::string& id);
};

class TarnAmpHeadModel : public AmpHeadModel {
public:
    ~TarnAmpHeadModel() override = default;
    std::unique_ptr<QvCollection::ItemFactory> getBlockModelFactory() override;
};

class TarnAmpModel : public QvModel {
public:
    explicit TarnAmpModel(const AmpPresetSource& presets) : m_presets(presets) {}
    ~TarnAmpModel() override;

    // "TarnAmpHeadModel": a new, initialised head model.
    PropertyMap defaults() override;
    std::string description() const override { return "TarnAmpModel"; }

    AmpHeadModel* head() const;
    // The instanceOrder-th stage (0 = first in chain order) with this id, or
    // null.
    BlockModel* block(const std::string& id, int instanceOrder) const;
    // Builds the stages and the controls of the preset; every failure is
    // logged and leaves what was built so far.
    void loadWithUUID(const std::string& id);

    // Null until a preset's layout loaded.
    const qv::tarn_amp::param::Layout* layout() const { return m_layout.get(); }

private:
    const AmpPresetSource& m_presets;
    std::unique_ptr<qv::tarn_amp::param::Layout> m_layout;
};
