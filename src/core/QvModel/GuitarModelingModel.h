#pragma once

// The block model of the guitar-modelling block, with the temporary
// guitar-modelling preset its manager keeps. Restoring it from the plug-in
// state also gives the block the measured response of the chosen
// instrument and pickup. The block belongs to the engine's chain.
#include "core/QvModel/GuitarModelingMgr.h"

#include "QvAudioSDK/QvModelBase/BlockModel.h"

#include <atomic>

class GuitarModelingModel : public BlockModel {
public:
    PropertyMap defaults() override { return {{"isActive", __QvValue__(true)}}; }
    std::string description() const override { return "GuitarModelingModel"; }
    bool ownCore() const override { return false; }
    // {"currentPresetId", "currentPresetData"} back into the manager and
    // the block; nothing without "currentPresetId".
    void deserializeJson(const Json::Value& json) override;
    Json::Value serializeToJson() const override;

    // [{"id": i, "value": the block's parameter i}] for every parameter.
    Json::Value serializeParams() const;
    // Sets every {"id", "value"} entry of params (an array) on the block;
    // entries of another shape are skipped.
    void applyParams(const Json::Value& params);
    // Gives the block a stored response (an array of numbers) as the
    // response of the slot's pickup: slot, or slot - 3 for the default slots
    // 3 to 5. True when the block took it.
    bool loadResponse(int slot, const Json::Value& response);
    // Applies the preset's parameters, then gives the block the profiling
    // data of its instrument and slot; true when the data was found and the
    // block took it.
    bool LoadTempPreset(const Json::Value& data);

    GuitarModelingMgr& manager() { return m_manager; }
    const GuitarModelingMgr& manager() const { return m_manager; }
    bool parametersReady() const { return m_parametersReady.load(); }
    void setParametersReady(bool ready) { m_parametersReady.store(ready); }

private:
    GuitarModelingMgr m_manager;
    std::atomic<bool> m_parametersReady{false};
};
