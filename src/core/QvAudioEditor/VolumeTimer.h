#pragma once

// Feeds the page's input and output level meters: every 160 ms it reads the
// levels the engine's input and output gain blocks measured in the last
// audio block, and whether the host's buses are mono, and sends them as the
// page event "VolumeTimer.update". It runs for the editor's whole life,
// window or not, page loaded or not.
#include <juce_events/juce_events.h>

#include <nlohmann/json.hpp>

class QvAudioProcessor;

namespace util {

class VolumeTimer : public juce::Timer {
public:
    static constexpr int kIntervalMs = 160;

    VolumeTimer(QvAudioProcessor* processor, int intervalMs);
    ~VolumeTimer() override;

    void start() { startTimer(interval); }
    void timerCallback() override;

    // {"input": {"isMono", "left", "right"}, "output": {...}} as of now.
    nlohmann::json currentValue() const;

private:
    QvAudioProcessor* processor;
    int interval;
};

} // namespace util
