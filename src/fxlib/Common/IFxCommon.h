#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DravikLib {

// The longest block an effect is prepared for unless its host says otherwise.
inline constexpr int kDefaultMaxBlockSize = 4096;

// The longest block any effect prepares for. A host asking for more gets this
// (its longer blocks run in pieces), so a hostile value never sizes buffers
// by the gigabyte.
inline constexpr int kLargestMaxBlockSize = 16384;

// The sample rates the effects are designed for. A rate outside (or one that
// is not a number) is refused and the previous rate stays: no effect is
// built for it, and a fade ramp or delay line sized from it would not fit.
inline constexpr float kMinSampleRate = 8000.0f;
inline constexpr float kMaxSampleRate = 768000.0f;

inline bool isUsableSampleRate(float hz)
{
    return std::isfinite(hz) && hz >= kMinSampleRate && hz <= kMaxSampleRate;
}

// Channel capability of an effect model.
struct FxCapability {
    int channelMode = 1; // 1: one instance per channel; 2: one instance takes every channel
    // The effect joins or splits the two paths of a dual-path section: it
    // also reads or writes path B's channels, in channel slots 2 and 3.
    bool bothPaths = false;
};

// The interface every effect model implements. Parameters are floats
// addressed by index; a discrete choice is its index divided by 1000.
class IFxCommon {
public:
    // One block for one effect; filled by the caller, never owned by the effect.
    struct ProcessParam {
        int iChannels = 0;
        int iNumSamples = 0;
        float** inputs = nullptr;
        float** outputs = nullptr;
        float** groupInputs = nullptr; // signal at the input of the enclosing group; no effect reads it
    };

    // Type 0: continuous, the list holds the range {0, 1}; type 1: discrete,
    // the list holds every value the parameter can take.
    using TypeAndValueList = std::pair<int, std::vector<float>>;

    virtual ~IFxCommon() = default;
    virtual void setParameter(int index, float value) = 0;
    virtual float getParameter(int index) = 0;
    virtual std::wstring getParameterText(int index) = 0;
    virtual std::wstring getParameterText(int index, float value) = 0;
    virtual int getNumParameters() = 0;
    virtual void reset() = 0;
    virtual std::wstring getParameterName(int index) = 0;
    // Prepares the effect for a sample rate and the longest block process()
    // will be handed, in one pass: every rate-dependent design and every
    // buffer sized for the block, so the audio thread never allocates after.
    // A rate outside isUsableSampleRate is refused (the previous rate stays,
    // the effect is prepared again at it); a block below 1 keeps the previous
    // maximum and one above kLargestMaxBlockSize is bounded to it.
    virtual void prepare(float rate, int maxBlock) = 0;
    // Designs again for the rate and block already set; prepare() runs it.
    virtual void fxOnSampleRateChanged() = 0;
    // Stores the rate prepare() uses, for a following fxOnSampleRateChanged();
    // ignored unless isUsableSampleRate(rate).
    virtual void setSampleRate(float rate) = 0;
    virtual TypeAndValueList getParameterTypeAndValueList(int index) = 0;
    virtual void process(const ProcessParam& param) = 0;
    virtual void powerOn(bool on) = 0;
    virtual float bpm() = 0;
    virtual void setBpm(float bpm) = 0;
    virtual void onBpmChanged() = 0;
    virtual void capability(FxCapability& cap) = 0;
    // Data calls. A getter copies its item only into a buffer that is not
    // null and holds at least the item's size (some want it exact);
    // otherwise it writes nothing and answers false. It never writes more
    // than the item's size.
    // Real-time items (meters, detector states) are read from the control
    // side while process() runs, without the effect's lock: what they hand
    // out is atomic or a copy the audio thread publishes once per block.
    virtual bool getRealtimeData(int dataId, void* buffer, int bufferSize) = 0;
    virtual int realtimeDataSize(int dataId) = 0;
    virtual bool getBinaryData(int dataId, void* buffer, int bufferSize) = 0;
    virtual int getBinaryDataSize(int dataId) = 0;
    // Loads an item; false (the current item kept) for null data, a size it
    // cannot take or content it cannot use.
    virtual bool setBinaryData(int dataId, void* data, int size) = 0;

    // A change whose preparation takes long (a response resampled and turned
    // into filters) in two halves, so that an owner that guards the effect
    // with a lock holds it only for the second: a stage call does all the
    // work without touching what process() reads (it reads the settings, so
    // it runs on the thread that changes them); installStaged then puts the
    // result in place by pointer swaps, and the staged object holds what it
    // replaced, for the caller to free after the lock. A stage call answers
    // null when it has nothing to stage (the plain call then does it all,
    // cheaply); installStaged answers false when it could not install (the
    // plain call then does it).
    struct Staged {
        virtual ~Staged() = default;
    };
    virtual std::unique_ptr<Staged> stageParameter(int, float) { return nullptr; }
    virtual std::unique_ptr<Staged> stageBinaryData(int, const void*, int) { return nullptr; }
    virtual bool installStaged(std::unique_ptr<Staged>&) { return false; }

    // The longest block process() will be handed. Buffers are sized for it
    // when the effect is prepared, so a host that varies its block length
    // never makes the audio thread allocate. prepare() at the current rate
    // when the (bounded) maximum changes; a value below 1 is ignored.
    virtual void setMaxBlockSize(int samples) = 0;
    virtual int maxBlockSize() = 0;
};

} // namespace DravikLib
