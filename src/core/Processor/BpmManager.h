#pragma once

// Which tempo the engine's tempo-synced effects follow: the current preset's,
// the host's, or a global one (standalone applications only, refused in the
// plug-in). One manager per processor, inside a qv::MutexGuarded (the tempo
// lock): every operation runs with that lock held, and the status callback
// is called while it is held. Callers that pass the live model hold its edit
// mutex before they take the tempo lock (a preset load applies its tempo
// with the edit mutex held), so the two are always taken in that order.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

class LiveSigPathModel;
namespace qv::tarn {
class IAudioProcessorManager;
}

class BpmManager {
public:
    enum class Mode : int { preset = 0, host = 1, global = 2 };
    enum class Error : int { UNSUPPORTED_BPM = 0, HOST_BPM_UNAVAILABLE = 1 };

    struct Status {
        Mode mode = Mode::preset;
        float bpm = 120.0f;
        std::optional<Error> error;
    };

    static constexpr float kMinBpm = 40.0f;
    static constexpr float kMaxBpm = 400.0f;

    using StatusCallback = std::function<void(const Status&)>;
    // Reports a tempo outside 40..400 (or NaN) that was applied clamped. The
    // default logs a warning at once; the processor replaces it so that the
    // audio thread never logs.
    using UnsupportedBpmReporter = std::function<void(float bpm)>;

    // Stores bpm unclamped and applies it clamped to 40..400 (NaN as 120).
    void setAndApplyBpm(float bpm, qv::tarn::IAudioProcessorManager* core);
    Status getStatus() const;
    void notifyStatus();

    // The play head's tempo of one block, or none.
    void updateHostBpm(std::optional<float> hostTempo, qv::tarn::IAudioProcessorManager* core);
    void applyPresetBpm(qv::tarn::IAudioProcessorManager* core, LiveSigPathModel& liveModel);
    void setHostMode(qv::tarn::IAudioProcessorManager* core);
    void setPresetMode(qv::tarn::IAudioProcessorManager* core, LiveSigPathModel& liveModel,
                       std::optional<float> tempo);
    void setGlobalMode();

    // {"mode"}, plus "globalBpm" in global mode.
    nlohmann::json serialize() const;
    // json is the state's "bpm" object.
    void deserialize(const nlohmann::json& json, qv::tarn::IAudioProcessorManager* core, LiveSigPathModel& liveModel);

    Mode mode = Mode::preset;
    float bpm = 120.0f;
    std::optional<float> hostBpm;
    StatusCallback statusCallback;
    UnsupportedBpmReporter unsupportedBpmReporter;
};

// "preset", "host", "global"; a value outside the table writes "preset".
std::string modeText(BpmManager::Mode mode);
// "host" and "global" read as such; every other value (any text, number,
// null) reads as preset. The state restore reads modes this way.
BpmManager::Mode modeFromJson(const nlohmann::json& value);
// The page's strict reading: exactly "preset", "host" or "global"; any
// other value throws (a value that is no text as the JSON library's type
// error), so qv::json::to<BpmManager::Mode> reports it.
void from_json(const nlohmann::json& json, BpmManager::Mode& mode);
// "UNSUPPORTED_BPM", "HOST_BPM_UNAVAILABLE"; a value outside the table
// writes "UNSUPPORTED_BPM".
std::string errorText(BpmManager::Error error);
// {"mode", "bpm"} plus "error" when present; a NaN tempo is null.
nlohmann::json toJson(const BpmManager::Status& status);
