#pragma once

// The cabinet block: the chain wrapper of the two-microphone cabinet engine
// "DorvelCab", always two channels, with a user impulse response per
// microphone loaded from a WAV file, remembered by its path and saved in the
// preset's "fxConfig" as "mic0IRPath" and "mic1IRPath".
#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"

#include <array>
#include <filesystem>
#include <optional>

class FxAmpCab : public CFx {
public:
    enum MicPosition { kMic0 = 0, kMic1 = 1 };

    // Cabinet-engine parameters the block drives (raw values).
    enum Param {
        kCabinetModel = 0,  // selecting one switches both microphones to the built-in cabinet
        kMic0UserIR = 20,   // on above 0.5
        kMic0UserRate = 22, // Hz
        kMic0UserBypass = 23,
        kMic1UserIR = 24,
        kMic1UserRate = 26,
        kMic1UserBypass = 27,
    };

    explicit FxAmpCab(const IFxDescriptor* descriptor);
    ~FxAmpCab() override;

    // Active: the engine under the wrapper's lock; inactive: channels 0 and
    // 1 copied through. A block of another channel count passes on.
    bool Process(qv::audioprocessor::ProcessParam* p) override;
    // The engine stays at two channels.
    void setChannels(int n) override;
    // Parameter 0 also switches both microphones off their user responses.
    void setParameter(int index, float value) override;
    // The remembered paths, unless the position's bypass is exactly 1; null
    // with neither.
    Json::Value serializeConfig() const override;
    // Remembers and loads the string paths of "mic0IRPath" and "mic1IRPath".
    void applyConfig(const Json::Value& config) override;

    // Reads the file (off the audio thread) and hands its samples to the
    // engine; false, with a log line, when it cannot, and the engine and the
    // remembered file stay as they were.
    bool loadIRFile(MicPosition position, const std::filesystem::path& file);
    const std::optional<std::filesystem::path>& irFile(MicPosition position) const
    {
        return m_irFiles[static_cast<size_t>(position)];
    }

private:
    std::array<std::optional<std::filesystem::path>, 2> m_irFiles;
};
