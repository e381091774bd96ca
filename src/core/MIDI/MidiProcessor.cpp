/*
 * Feeds the host's MIDI buffer to the mapping one message at a time.
 */
#include "core/MIDI/MidiProcessor.h"

void MidiProcessor::ProcessMidi(const juce::MidiBuffer& buffer)
{
    const std::int64_t now = wallClockMs();
    // Taken before the mapping's mutex and held for the whole buffer, so the listener cannot be
    // replaced midway.
    std::lock_guard listenerLock(listenerMutex_);
    auto walk = buffer.begin();
    juce::MidiMessage message;
    handleMessages(
        now,
        [&](const std::uint8_t*& data, int& size) {
            if (walk == buffer.end())
                return false;
            // Kept outside the lambda because the mapping reads its raw bytes until the next call.
            message = (*walk).getMessage();
            ++walk;
            data = message.getRawData();
            size = message.getRawDataSize();
            return true;
        },
        [&](int) {
            if (learnListener_)
                learnListener_(message);
        });
}

void MidiProcessor::setLearnListener(LearnListener listener)
{
    std::lock_guard lock(listenerMutex_);
    learnListener_ = std::move(listener);
}
