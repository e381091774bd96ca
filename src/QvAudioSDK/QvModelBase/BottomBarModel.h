#pragma once

// The models of the page's bottom bar: the input and output levels (each a
// level model with its own dB mapping), the input-level lock flag, the
// doubler and the global noise gate with its threshold learning. Each drives
// one block of the engine's top chain; the processor attaches the blocks
// after building the models. No page notification comes from here.
#include "QvAudioSDK/AudioProcessorManager/Block.h"
#include "QvAudioSDK/QvModelBase/QvModel.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// dB to the input gain block's level: 0 below -12 dB, then a straight line
// to 1 at +12 dB and above.
float inputLevelDbToValue(float db);
// dB to the output gain block's level: clamped to [-60, 12] (NaN gives 0),
// then linear within the segments -60/-36/-24/-12/-6/12 dB ->
// 0/0.2/0.3/0.5/0.7/1.0.
float outputLevelDbToValue(float db);

// A gain block's level: "level" is the block's parameter 2, "levelInDb" a
// level in dB mapped before it reaches the block, "db" (read only) the
// block's own text of parameter 2 read as a number.
class LevelControlModel : public QvModel {
public:
    using DbMapping = std::function<float(float)>;

    explicit LevelControlModel(DbMapping mapping = {}) : dBValueToDspValue_(std::move(mapping)) {}

    PropertyMap defaults() override { return {{"level", __QvValue__(0.85f)}}; }
    std::string description() const override { return "LevelControlModel"; }
    // "level" and "db" answer from the block once one is attached.
    QvValue get(const std::string& key) const override;
    // "level" or "levelInDb" with a non-float value throws
    // std::bad_variant_access before the block is touched.
    void _innerSet(const std::string& key, const QvValue& oldValue, const QvValue& newValue) override;
    // "level", then "levelInDb"; a null JSON changes nothing.
    void deserializeJson(const Json::Value& json) override;
    // "level" and "db".
    Json::Value serializeToJson() const override;

    void setCore(qv::tarn::IBlock* core);
    qv::tarn::IBlock* core() const { return m_core.load(); }

private:
    static constexpr int kLevelParam = 2;
    // Shared by every level model: attaching a block takes it, reading one
    // does not.
    static std::recursive_mutex _core_lock;

    std::atomic<qv::tarn::IBlock*> m_core{nullptr};
    DbMapping dBValueToDspValue_;
};

// The global noise gate: off, on, or learning its threshold from the input.
class NoiseGateModel {
public:
    enum class State : int { Off = 0, On = 1, Learning = 2 };
    // Called on the learning job's thread with the learned threshold, or
    // with none after the 3 s timeout.
    using LearningCallback = std::function<void(std::optional<float>)>;

    static constexpr int kThresholdParam = 0;
    static constexpr int kLearnParam = 11;
    static constexpr float kDefaultThreshold = 0.21875f;

    NoiseGateModel() = default;
    // Waits for a running learning job.
    ~NoiseGateModel();
    NoiseGateModel(const NoiseGateModel&) = delete;
    NoiseGateModel& operator=(const NoiseGateModel&) = delete;

    // Learning becomes On, the block follows the state, and the model's
    // threshold is pushed into the block.
    void setCore(qv::tarn::IBlock* core);
    // 0 <= x <= 1: the block takes it and the model keeps what the block
    // reports back; anything else is logged and ignored.
    void setThresholdParam(float x);
    // Enabling from the bottom bar's JSON: Off -> On, On/Learning -> Off.
    void setEnabled(bool enable);
    // In On starts learning in the block; in any state starts the job that
    // waits for the block to finish (blocking while an earlier job runs).
    void startLearning(LearningCallback callback);
    // Ends a running learning job early (it reports no threshold) and waits
    // for it: the block's owner calls it before the block goes.
    void stopLearning();

    State state() const;
    float threshold() const { return m_threshold.load(); }
    qv::tarn::IBlock* core() const { return m_core.load(); }
    // "off", "on", "learning"; "off" for a value outside the table.
    static std::string stateText(State state);

private:
    std::optional<float> waitForLearning();

    mutable std::mutex m_lock; // the state and the block's activation
    State m_state = State::Off;
    std::atomic<float> m_threshold{kDefaultThreshold};
    std::atomic<qv::tarn::IBlock*> m_core{nullptr};
    std::mutex m_jobLock; // the learning job's future
    std::future<void> m_learningJob;
    std::mutex m_wakeLock; // the job's polling sleep and its stop request
    std::condition_variable m_wake;
    bool m_stopLearning = false;
};

// The doubler: enabled (cleared when the input routing does not allow it)
// and switched on by the user; the block runs only while both hold.
class DoublerModel {
public:
    static constexpr float kMinDelayMs = 3.0f;
    static constexpr float kMaxDelayMs = 20.0f;

    // {"enabled", "isActive", "param" (the delay in ms), "min", "max"}.
    Json::Value serialize() const;
    // Null changes nothing; otherwise applies the JSON-bool flags and a
    // number "param" (3 to 20 ms, else logged and left), then switches the
    // block to match the flags.
    void deserialize(const Json::Value& json);
    // t in ms, 3 to 20: the block's parameter 0 becomes (t - 3) / 17.
    void setDelayTime(float ms);

    void setCore(qv::tarn::IBlock* core) { m_core.store(core); }
    qv::tarn::IBlock* core() const { return m_core.load(); }
    bool enabled() const { return m_enabled.load(); }
    bool isActive() const { return m_isActive.load(); }
    // Store the flag and switch the block to match.
    void setEnabled(bool enabled);
    void setActive(bool active);

private:
    void applyActivation();

    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_isActive{false};
    std::atomic<qv::tarn::IBlock*> m_core{nullptr};
};

class BottomBarModel : public QvModel {
public:
    PropertyMap defaults() override;
    std::string description() const override { return "BottomBarModel"; }
    // The properties, then "doubler", then "noiseGate" ("enabled" if a JSON
    // bool, then "threshold" if a number).
    void deserializeJson(const Json::Value& json) override;
    Json::Value serializeToJson() const override;
    static std::vector<std::string> propertiesForJsonSerialization();

    // std::bad_variant_access when the property holds no sub-model.
    LevelControlModel* inputLevel();
    LevelControlModel* outputLevel();
    NoiseGateModel& noiseGate() { return m_noiseGate; }
    DoublerModel& doubler() { return m_doubler; }

private:
    LevelControlModel* level(const std::string& key);

    NoiseGateModel m_noiseGate;
    DoublerModel m_doubler;
};
