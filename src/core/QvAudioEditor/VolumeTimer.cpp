#include "core/QvAudioEditor/VolumeTimer.h"

#include "core/Processor/PageScript.h"
#include "core/Processor/QvAudioProcessor.h"

namespace util {
namespace {

// Realtime data 2 and 3 of a gain block: its left and right output level,
// 0 (-60 dB or less) to 1 (0 dB or more); the right one is 0 when the block
// ran on one channel.
float level(qv::tarn::IBlock* block, int id)
{
    float value = 0.0f;
    if (block != nullptr)
        block->getRealtimeData(id, &value, 4);
    return value;
}

nlohmann::json meter(qv::tarn::IBlock* block, int busChannels)
{
    return {{"isMono", busChannels != 2},
            {"left", static_cast<double>(level(block, 2))},
            {"right", static_cast<double>(level(block, 3))}};
}

} // namespace

VolumeTimer::VolumeTimer(QvAudioProcessor* p, int intervalMs) : processor(p), interval(intervalMs) {}

VolumeTimer::~VolumeTimer()
{
    stopTimer();
}

nlohmann::json VolumeTimer::currentValue() const
{
    auto* engine = processor->engine();
    return {{"input", meter(engine != nullptr ? engine->input() : nullptr, processor->getChannelCountOfBus(true, 0))},
            {"output",
             meter(engine != nullptr ? engine->output() : nullptr, processor->getChannelCountOfBus(false, 0))}};
}

void VolumeTimer::timerCallback()
{
    const nlohmann::json value = currentValue();
    IProcessorEditor* editor = processor->editor();
    if (editor != nullptr && editor->hasWebview())
        editor->evaluateScript(getNotifyScript("VolumeTimer.update", value));
}

} // namespace util
