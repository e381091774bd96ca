#pragma once

// Helpers of the engine tests: trivial effects registered from the tests
// only, log capture, and blocks of channel buffers.
#include "QvAudioSDK/fundamental/AudioProcessor.h"
#include "QvAudioSDK/log/EngineLog.h"

#include "Common/AutoBuffer.h"
#include "Common/FxCommon.h"

#include <array>
#include <string>
#include <vector>

namespace enginetest {

// Keys of the test effects. "Test.Gain": stereo, out = in * 2 * param 0
// (default 0.5, unity) while powered on, a copy while off; param 1 stored
// (default 0.25). "Test.MonoGain": the same, one instance per channel.
// "Test.Pass": stereo, copies. "Test.Recorder": stereo copy that counts its
// blocks. "Test.Widen": writes channel 0 into both outputs of a stereo block.
// "EQ4", "GuitarModeling", "GlobalNoiseGate", "Doubler" are the gain effect
// when the library has none of its own (it has all four now).
inline const std::string kGain = "Test.Gain";
inline const std::string kMonoGain = "Test.MonoGain";
inline const std::string kPass = "Test.Pass";
inline const std::string kRecorder = "Test.Recorder";

void registerTestEffects();

// What a test effect instance has seen; read through realtime data id kProbeId.
struct Probe {
    int processCount = 0;
    int rateCalls = 0; // preparations: a rate, a longest block or both at once
    float rate = 0.0f;
    int powerOn = 0;
    float bpm = 0.0f;
    int maxBlock = 0;
    int resets = 0;
};
inline constexpr int kProbeId = 4242;

// The first instance's probe of an effect wrapper (anything with
// getRealtimeData and realtimeDataSize).
template <class Fx>
Probe probeOf(const Fx& fx)
{
    std::vector<Probe> probes(static_cast<size_t>(fx.realtimeDataSize(kProbeId)) / sizeof(Probe) + 1);
    fx.getRealtimeData(kProbeId, probes.data(), fx.realtimeDataSize(kProbeId));
    return probes[0];
}

// Records every engine log line while alive.
class LogCapture : public qv::engine::LogSink {
public:
    struct Line {
        qv::engine::LogLevel level;
        std::string category;
        std::string message;
    };
    LogCapture();
    ~LogCapture() override;
    void write(qv::engine::LogLevel level, std::string_view category, std::string_view file, int line,
               std::string_view message) override;
    int count(qv::engine::LogLevel level, std::string_view text) const;
    int count(qv::engine::LogLevel level) const;
    std::vector<Line> lines;

private:
    qv::engine::LogSink* previous_;
};

// A two-channel block of n samples with its own in, out and group-input
// buffers; in is filled by a generator.
struct Block {
    explicit Block(int n, int channels = 2, int outChannels = 2);
    void fill(float left, float right); // constant input
    void fillRamp();                    // in[c][i] = (c + 1) * (i + 1) / 1000
    qv::audioprocessor::ProcessParam param();
    std::vector<float> outCopy(int channel) const;

    int channels;
    int outChannels;
    std::array<AutoBuffer, 2> in, out, group;
};

} // namespace enginetest
