#pragma once

#include <string>
#include <utility>
#include <vector>

namespace DravikLib {

// The longest block an effect is prepared for unless its host says otherwise.
inline constexpr int kDefaultMaxBlockSize = 4096;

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
    virtual void fxOnSampleRateChanged() = 0;
    virtual void setSampleRate(float rate) = 0;
    virtual TypeAndValueList getParameterTypeAndValueList(int index) = 0;
    virtual void process(const ProcessParam& param) = 0;
    virtual void powerOn(bool on) = 0;
    virtual float bpm() = 0;
    virtual void setBpm(float bpm) = 0;
    virtual void onBpmChanged() = 0;
    virtual void capability(FxCapability& cap) = 0;
    virtual bool getRealtimeData(int dataId, void* buffer, int bufferSize) = 0;
    virtual int realtimeDataSize(int dataId) = 0;
    virtual bool getBinaryData(int dataId, void* buffer, int bufferSize) = 0;
    virtual int getBinaryDataSize(int dataId) = 0;
    virtual bool setBinaryData(int dataId, void* data, int size) = 0;

    // The longest block process() will be handed. Buffers are sized for it
    // when the effect is prepared (here and on a rate change), so a host that
    // varies its block length never makes the audio thread allocate.
    virtual void setMaxBlockSize(int samples) = 0;
    virtual int maxBlockSize() = 0;
};

} // namespace DravikLib
