#pragma once

// Carries what the audio thread must not do itself (allocate, log, wait) to
// a thread of its own: each block's MIDI events, through a preallocated
// single-producer single-consumer ring, and the wake-ups for the tempo
// status, the unsupported-tempo warning and the fatal-output report. The
// audio side never allocates, locks or waits; its wake-up is a semaphore
// release.
//
// MIDI messages longer than three bytes (system exclusive) are not carried:
// the MIDI processor skips them anyway. A full ring drops the events that do
// not fit.
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <semaphore>
#include <thread>

class AudioThreadOutbox {
public:
    struct Handlers {
        // One block's events, in order.
        std::function<void(const juce::MidiBuffer&)> midi;
        std::function<void()> status;
        std::function<void(float bpm)> unsupportedBpm;
        std::function<void()> fatalOutput;
    };

    static constexpr int kCapacity = 2048;

    explicit AudioThreadOutbox(Handlers handlers);
    // Stops and joins the thread; what is still queued is dropped.
    ~AudioThreadOutbox();
    AudioThreadOutbox(const AudioThreadOutbox&) = delete;
    AudioThreadOutbox& operator=(const AudioThreadOutbox&) = delete;

    // Audio thread. False when the block had events the ring could not take.
    bool pushMidi(const juce::MidiBuffer& block);
    void postStatus();
    void postUnsupportedBpm(float bpm);
    void postFatalOutput();

    std::uint64_t droppedMidiEvents() const { return dropped_.load(); }

private:
    struct Event {
        std::uint32_t block;
        std::int32_t samplePosition;
        std::uint8_t size;
        std::array<std::uint8_t, 3> bytes;
    };

    void run();
    void drainMidi(juce::MidiBuffer& scratch);

    Handlers handlers_;
    juce::AbstractFifo fifo_{kCapacity};
    std::array<Event, kCapacity> events_{};
    std::uint32_t blockNumber_ = 0; // audio thread only
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<bool> statusPending_{false};
    std::atomic<bool> unsupportedPending_{false};
    std::atomic<float> unsupportedBpm_{0.0f};
    std::atomic<bool> fatalPending_{false};
    std::atomic<bool> stopping_{false};
    std::counting_semaphore<> wake_{0};
    std::thread thread_;
};
