#pragma once

// A node of the engine's processor tree, the audio settings pushed down the
// tree and the description of one block.
#include "Common/AutoBuffer.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv::audioprocessor {

// Bits of SystemParam::changeMask: what differs from the settings a
// processor held before.
enum SystemParamChange {
    kSampleRateChanged = 1,
    kInChannelsChanged = 2,
    kOutChannelsChanged = 4,
    kBpmChanged = 8,
    kMaxBlockSizeChanged = 16,
};

// The audio settings of a processor. Tempos are compared and applied as
// max(40, bpm); the stored value is not clamped.
struct SystemParam {
    int sampleRate = 44100; // Hz
    int reserved = 0;
    int inChannels = 2;
    int outChannels = 2;
    int changeMask = 32; // the default record's mask, tested by nothing
    double bpm = 120.0;
    // The longest block the host will hand over; buffers of the tree and of
    // the effects are sized for it, so no block up to it allocates.
    int maxBlockSize = 4096;
};

// max(40, bpm); a tempo that is not a number counts as 40.
double clampedBpm(double bpm);

// One block for the tree. in, out and groupInput point to arrays of at least
// two channel buffers; the block length is the size of in[0].
struct ProcessParam {
    int channels = 0;    // 1 or 2; a processor may raise it to 2
    int outChannels = 0; // channels of the host's output bus
    AutoBuffer* in = nullptr;
    AutoBuffer* out = nullptr;
    AutoBuffer* groupInput = nullptr; // input of the nearest enclosing serial group
};

class AudioProcessor {
public:
    AudioProcessor() = default;
    AudioProcessor(const AudioProcessor&) = delete;
    AudioProcessor& operator=(const AudioProcessor&) = delete;
    virtual ~AudioProcessor() = default;

    // True when the output was written into p->out; false when the input is
    // the result, unchanged.
    virtual bool Process(ProcessParam* p) = 0;
    virtual std::string name() const = 0;
    virtual void Activate();
    virtual void Deactivate();
    virtual bool IsActive() const;
    virtual bool isSplitter() const { return false; }
    virtual bool isMixer() const { return false; }
    // Identity; the MIDI decorator also counts the effect it wraps as itself.
    virtual bool equals(const AudioProcessor& other) const { return this == &other; }
    bool operator==(const AudioProcessor& other) const { return equals(other); }
    virtual void onSystemParamChanged(const SystemParam& settings);

    const SystemParam& systemParam() const { return m_systemParam; }
    SystemParam& systemParam() { return m_systemParam; }

    // Callbacks run after every Activate() and Deactivate(), owners in key
    // order, each owner's callbacks in the order added.
    void addActivationListener(const void* owner, std::function<void()> callback);

protected:
    void setActiveFlag(bool active) { m_active.store(active, std::memory_order_release); }
    void notifyActivationListeners();

    SystemParam m_systemParam;

private:
    std::map<const void*, std::vector<std::function<void()>>> m_activationListeners;
    std::atomic<bool> m_active{false};
};

// Brings target to source's settings: computes what differs (rate, channel
// counts, clamped tempo, maximum block, or bit 8 of source's own mask), and
// when anything does, stores source's values with that mask in target and
// calls its onSystemParamChanged. Returns whether target was told.
bool applySystemParam(const SystemParam& source, AudioProcessor& target);

} // namespace qv::audioprocessor
