/*
 * Hands events and notices from the audio thread to a worker that sleeps on a semaphore. Posting
 * stores the data or sets a flag, then releases the semaphore; each wake drains the MIDI ring
 * first and then looks at every flag. Handlers run on the worker, and repeated posts of one notice
 * before it is handled merge into one call.
 */
#include "core/Processor/AudioThreadOutbox.h"

AudioThreadOutbox::AudioThreadOutbox(Handlers handlers)
    : handlers_(std::move(handlers))
{
    // Started in the body, when the members run() uses are already initialised.
    thread_ = std::thread([this] { run(); });
}

AudioThreadOutbox::~AudioThreadOutbox()
{
    // Set before the release, so the wake-up finds it; otherwise the worker could sleep again and
    // join() would hang.
    stopping_ = true;
    wake_.release();
    if (thread_.joinable())
        thread_.join();
}

bool AudioThreadOutbox::pushMidi(const juce::MidiBuffer& block)
{
    const std::uint32_t number = ++blockNumber_;
    bool complete = true;
    bool pushed = false;
    for (const auto metadata : block) {
        // Skipped messages do not make the block incomplete.
        if (metadata.numBytes < 1 || metadata.numBytes > 3)
            continue;
        // The scope publishes the slot when it ends, after the event is filled in. The ring keeps
        // one slot free, so 2047 events fit.
        const auto scope = fifo_.write(1);
        if (scope.blockSize1 + scope.blockSize2 < 1) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            complete = false;
            continue;
        }
        Event& event = events_[static_cast<std::size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        event.block = number;
        event.samplePosition = metadata.samplePosition;
        event.size = static_cast<std::uint8_t>(metadata.numBytes);
        for (int i = 0; i < 3; ++i)
            event.bytes[static_cast<std::size_t>(i)] = i < metadata.numBytes ? metadata.data[i] : 0;
        pushed = true;
    }
    if (pushed)
        wake_.release();
    return complete;
}

void AudioThreadOutbox::postStatus()
{
    statusPending_ = true;
    wake_.release();
}

void AudioThreadOutbox::postUnsupportedBpm(float bpm)
{
    // Stored before the flag, so a worker that sees the flag reads this tempo or a newer one.
    unsupportedBpm_ = bpm;
    unsupportedPending_ = true;
    wake_.release();
}

void AudioThreadOutbox::postFatalOutput()
{
    fatalPending_ = true;
    wake_.release();
}

void AudioThreadOutbox::run()
{
    juce::MidiBuffer scratch;
    scratch.ensureSize(kCapacity * 8);
    for (;;) {
        // A wake whose work an earlier pass already did finds nothing and sleeps again.
        wake_.acquire();
        if (stopping_)
            return;
        drainMidi(scratch);
        // The flag is cleared before the handler runs, so a post during the call is kept for the
        // next wake.
        if (unsupportedPending_.exchange(false) && handlers_.unsupportedBpm)
            handlers_.unsupportedBpm(unsupportedBpm_.load());
        if (statusPending_.exchange(false) && handlers_.status)
            handlers_.status();
        if (fatalPending_.exchange(false) && handlers_.fatalOutput)
            handlers_.fatalOutput();
    }
}

void AudioThreadOutbox::drainMidi(juce::MidiBuffer& scratch)
{
    // Events of one block go out together, so each MIDI job sees one block
    // as the host delivered it.
    std::uint32_t currentBlock = 0;
    auto flush = [&] {
        if (!scratch.isEmpty() && handlers_.midi)
            handlers_.midi(scratch);
        scratch.clear();
    };
    for (;;) {
        const auto scope = fifo_.read(1);
        if (scope.blockSize1 + scope.blockSize2 < 1)
            break;
        const Event& event = events_[static_cast<std::size_t>(scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
        // Events numbered 7, 7, 8 give two calls, with two events and then one. Numbering starts
        // at 1, so the initial 0 only flushes an empty buffer.
        if (event.block != currentBlock) {
            flush();
            currentBlock = event.block;
        }
        // Copies the bytes before the read scope ends and frees the slot for the audio thread.
        scratch.addEvent(event.bytes.data(), event.size, event.samplePosition);
    }
    flush();
}
