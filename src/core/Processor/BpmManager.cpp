/*
 * Decides which tempo reaches the audio core, the preset's or the host's, and reports each outcome
 * through a status callback. The mode methods set the mode first, then push a tempo through
 * setAndApplyBpm, then call notifyStatus, so the callback sees the finished state. Host tempos
 * arrive through updateHostBpm and are remembered in every mode, but drive the core only in host
 * mode. The free functions translate modes, errors and statuses to and from JSON.
 */
#include "core/Processor/BpmManager.h"

#include "base/Log.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/AudioProcessorManager/IAudioProcessorManager.h"

#include <cmath>
#include <stdexcept>

namespace {

const qv::log::Logger audioLogger{"audio"};
const qv::log::Logger presetLogger{"preset"};

bool unsupported(float bpm)
{
    // NaN needs its own test because both range comparisons are false for it. The limits
    // themselves, 40 and 400, are supported.
    return std::isnan(bpm) || bpm < BpmManager::kMinBpm || bpm > BpmManager::kMaxBpm;
}

void warnGlobalMode()
{
    audioLogger.warn("Global mode is only supported in standalone");
}

} // namespace

std::string modeText(BpmManager::Mode mode)
{
    switch (mode) {
    case BpmManager::Mode::host:
        return "host";
    case BpmManager::Mode::global:
        return "global";
    default:
        return "preset";
    }
}

BpmManager::Mode modeFromJson(const nlohmann::json& value)
{
    // The type is checked first because get_ref throws on a value that is not a string, and this
    // reader must fall back to preset instead.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "host")
            return BpmManager::Mode::host;
        if (text == "global")
            return BpmManager::Mode::global;
    }
    return BpmManager::Mode::preset;
}

void from_json(const nlohmann::json& json, BpmManager::Mode& mode)
{
    const auto& text = json.get_ref<const std::string&>();
    // Comparing against modeText keeps the accepted spellings identical to the written ones.
    for (const BpmManager::Mode candidate : {BpmManager::Mode::preset, BpmManager::Mode::host, BpmManager::Mode::global})
        if (text == modeText(candidate)) {
            mode = candidate;
            return;
        }
    throw std::invalid_argument("invalid BPM mode: " + text);
}

std::string errorText(BpmManager::Error error)
{
    return error == BpmManager::Error::HOST_BPM_UNAVAILABLE ? "HOST_BPM_UNAVAILABLE" : "UNSUPPORTED_BPM";
}

nlohmann::json toJson(const BpmManager::Status& status)
{
    nlohmann::json json;
    json["mode"] = modeText(status.mode);
    json["bpm"] = std::isnan(status.bpm) ? nlohmann::json(nullptr) : nlohmann::json(status.bpm);
    if (status.error)
        json["error"] = errorText(*status.error);
    return json;
}

void BpmManager::setAndApplyBpm(float newBpm, qv::tarn::IAudioProcessorManager* core)
{
    // The raw value is kept so that getStatus can still flag it. For 500, bpm stays 500 and the
    // status carries UNSUPPORTED_BPM, while the core is given 400; 20 is applied as 40.
    bpm = newBpm;
    float value = newBpm;
    if (unsupported(newBpm)) {
        if (unsupportedBpmReporter)
            unsupportedBpmReporter(newBpm);
        else
            audioLogger.warn("unsupported BPM: {}", newBpm);
        value = std::isnan(newBpm) ? 120.0f : (newBpm > kMaxBpm ? kMaxBpm : kMinBpm);
    }
    if (core != nullptr && !core->setBpm(static_cast<double>(value)))
        audioLogger.warn("Failed to set BPM to audio processor: BPM = {}", value);
}

BpmManager::Status BpmManager::getStatus() const
{
    Status status;
    status.mode = mode;
    if (mode == Mode::host)
        status.bpm = hostBpm.value_or(std::nanf(""));
    else
        status.bpm = bpm;
    // This test comes first: a missing host tempo is reported as NaN, which would otherwise be
    // classed as UNSUPPORTED_BPM.
    if (mode == Mode::host && !hostBpm)
        status.error = Error::HOST_BPM_UNAVAILABLE;
    else if (unsupported(status.bpm))
        status.error = Error::UNSUPPORTED_BPM;
    return status;
}

void BpmManager::notifyStatus()
{
    if (statusCallback)
        statusCallback(getStatus());
}

void BpmManager::updateHostBpm(std::optional<float> hostTempo, qv::tarn::IAudioProcessorManager* core)
{
    // Outside host mode the tempo is only remembered, so that a later switch to host mode can
    // apply it at once.
    if (mode != Mode::host) {
        hostBpm = hostTempo;
        return;
    }
    if (!hostTempo) {
        // The core keeps the tempo it last had. Since hostBpm is now empty, the next tempo counts
        // as a change even if equal: 120, none, 120 applies 120 twice.
        hostBpm.reset();
        return;
    }
    // NaN never equals anything, so a NaN on either side counts as a change.
    const bool changed = !hostBpm || !(*hostBpm == *hostTempo);
    // Stored before the notification, because getStatus reads hostBpm in host mode.
    hostBpm = hostTempo;
    if (changed) {
        setAndApplyBpm(*hostTempo, core);
        notifyStatus();
    }
}

void BpmManager::applyPresetBpm(qv::tarn::IAudioProcessorManager* core, LiveSigPathModel& liveModel)
{
    if (mode != Mode::preset)
        return;
    setAndApplyBpm(liveModel.getBpm(), core);
    notifyStatus();
}

void BpmManager::setHostMode(qv::tarn::IAudioProcessorManager* core)
{
    if (mode == Mode::host)
        return;
    mode = Mode::host;
    // Without a host tempo the core keeps its current one, and the status sent next carries
    // HOST_BPM_UNAVAILABLE.
    if (hostBpm)
        setAndApplyBpm(*hostBpm, core);
    notifyStatus();
}

void BpmManager::setPresetMode(qv::tarn::IAudioProcessorManager* core, LiveSigPathModel& liveModel,
                               std::optional<float> tempo)
{
    // Remembered before the mode changes, since it decides at the end whether an unusable tempo
    // still calls for a notification.
    const bool wasPreset = mode == Mode::preset;
    if (!wasPreset) {
        mode = Mode::preset;
        setAndApplyBpm(liveModel.getBpm(), core);
    }
    // A missing, out-of-range or NaN tempo is ignored here, so the live model is only ever given a
    // value within 40 to 400. If preset mode was already on, such a call changes nothing and
    // notifies nobody.
    if (tempo && *tempo >= kMinBpm && *tempo <= kMaxBpm) {
        setAndApplyBpm(*tempo, core);
        liveModel.setBpm(*tempo);
        notifyStatus();
        return;
    }
    if (!wasPreset)
        notifyStatus();
}

void BpmManager::setGlobalMode()
{
    warnGlobalMode();
}

nlohmann::json BpmManager::serialize() const
{
    nlohmann::json json;
    json["mode"] = modeText(mode);
    // Only global mode writes its tempo; on restore the preset tempo comes from the live model and
    // the host tempo from the host.
    if (mode == Mode::global)
        json["globalBpm"] = bpm;
    return json;
}

void BpmManager::deserialize(const nlohmann::json& json, qv::tarn::IAudioProcessorManager* core,
                             LiveSigPathModel& liveModel)
{
    if (!json.is_object() || !json.contains("mode")) {
        presetLogger.error("Failed to deserialize BPM mode");
        return;
    }
    // A refused global mode leaves mode and tempo as they were and sends no status. The other two
    // cases apply and notify even when the mode is unchanged, unlike setHostMode, which returns
    // early.
    switch (modeFromJson(json["mode"])) {
    case Mode::global:
        warnGlobalMode();
        return;
    case Mode::host:
        mode = Mode::host;
        if (hostBpm)
            setAndApplyBpm(*hostBpm, core);
        notifyStatus();
        return;
    default:
        mode = Mode::preset;
        setAndApplyBpm(liveModel.getBpm(), core);
        notifyStatus();
        return;
    }
}
