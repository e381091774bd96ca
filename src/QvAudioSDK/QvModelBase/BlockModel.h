#pragma once

// The model of one engine block: its on/off state and its parameters as
// properties ("isActive", and "#<n>" for parameter n), so that setting a
// property drives the block, and the block's JSON:
// {"isActive", "selected", "id", "name", "params": [{"id", "value"}]}.
#include "QvAudioSDK/AudioProcessorManager/Block.h"
#include "QvAudioSDK/QvModelBase/QvModel.h"

#include <atomic>
#include <string>

class BlockModel : public QvModel {
public:
    // The sample rate of newly built amp stages; the top chain writes it.
    static inline std::atomic<float> initSampleRate_{44100.0f};

    PropertyMap defaults() override;
    ~BlockModel() override;
    // The "id" property's text.
    std::string description() const override;
    // Properties to their defaults, no core.
    void init() override;
    // A parameter key reads the core's value (null with an ERROR line outside
    // its range), "isActive" the core's state, other keys the stored value.
    QvValue get(const std::string& key) const override;
    // "params" first (each through setParamValueTo), then "isActive",
    // "selected", "id" and "name"; a missing "isActive" switches the block off.
    void deserializeJson(const Json::Value& json) override;
    Json::Value serializeToJson() const override;
    // A parameter key (float value) sets the core's parameter, "isActive"
    // (bool) switches the core when it differs; then stores and fires.
    void _innerSet(const std::string& key, const QvValue& oldValue, const QvValue& newValue) override;

    // Installs the core; an owned earlier core is deleted.
    virtual void setCore(qv::tarn::IBlock* core);
    virtual bool ownCore() const { return true; }

    qv::tarn::IBlock* core() const { return m_core; }
    void setParamValueTo(float value, int index);
    // The core's value; 0 (after the ERROR line) outside its range.
    float paramValueForIndex(int index) const;

    // "#" followed by the index.
    static std::string paramKey(int index);
    // Whether key addresses a parameter, and which (read as C's atoi does,
    // held to the int range).
    static bool isParamKey(const std::string& key);
    static int paramIndexOf(const std::string& key);

private:
    qv::tarn::IBlock* m_core = nullptr;
    bool m_ownsCore = false;
};
