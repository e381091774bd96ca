#pragma once

#include "Common/AutoBuffer.h"
#include "Common/IFxCommon.h"
#include "Common/LibCommon.h"
#include "Common/PowerSwitch.h"

#include <algorithm>
#include <functional>

// Common base of every effect model: tempo, the power switch with its 3 ms
// fades and the reset between them, the bypass copy, and the defaults of the
// effect interface. getNumParameters() stays pure.
class FxCommon : public LibCommon, public DravikLib::IFxCommon {
public:
    using ProcessParam = DravikLib::IFxCommon::ProcessParam;

    FxCommon();
    ~FxCommon() override = default;

    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;
    std::wstring getParameterName(int index) override;
    void reset() override;
    // The older mono entry: one block of one channel.
    virtual void process(float** in, float** out, int numSamples);
    // Stores the rate (and, when it is accepted, the library-wide one) and
    // the bounded maximum, then fxOnSampleRateChanged() once.
    void prepare(float rate, int maxBlock) override;
    void fxOnSampleRateChanged() override;
    void process(const ProcessParam& param) override;
    void setSampleRate(float rate) override;
    void powerOn(bool on) override;
    float bpm() override;
    // Stores a finite tempo above 0 and calls onBpmChanged(); any other
    // value is ignored.
    void setBpm(float bpm) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;
    bool getBinaryData(int dataId, void* buffer, int bufferSize) override;
    int getBinaryDataSize(int dataId) override;
    bool setBinaryData(int dataId, void* data, int size) override;
    void onBpmChanged() override;
    void capability(DravikLib::FxCapability& cap) override;
    // Prepares the effect again when the maximum changes, so every buffer
    // sized from maxBlockSize() follows.
    void setMaxBlockSize(int samples) override;
    int maxBlockSize() override { return m_iMaxBlockSize; }

    // This instance's own sample rate. Designs that run while audio runs read
    // it, never the library-wide value another instance may be changing.
    float rate() const { return m_fRate; }

    // Runs one block of the effect with the power switch applied. body is the
    // effect's own loop over the block; it reads in and writes out itself.
    void processWithFade(const ProcessParam& param, std::function<void()> body);
    void processWithFade(float** in, float** out, int numSamples, int channels, std::function<void()> body);

    // The same without std::function, so a capturing block function costs no
    // allocation on the audio thread. Effects call these.
    template <class Body>
        requires std::invocable<Body&>
    void processWithFade(const ProcessParam& param, Body&& body)
    {
        processWithFade(param.inputs, param.outputs, param.iNumSamples, param.iChannels, body);
    }
    template <class Body>
        requires std::invocable<Body&>
    void processWithFade(float** in, float** out, int numSamples, int channels, Body&& body)
    {
        if (bypassOrFadeInput(in, out, numSamples, channels))
            body();
        fadeOutThenInIfNeed(out, out, numSamples, channels);
    }

    // Calls piece(offset, length) over a host block in pieces no longer than
    // the prepared maximum, for effects whose work buffers are sized to it.
    template <class Piece>
    void forEachPiece(int numSamples, Piece&& piece) const
    {
        const int most = std::max(1, m_iMaxBlockSize);
        for (int done = 0; done < numSamples; done += most)
            piece(done, std::min(most, numSamples - done));
    }
    // The same with one or two channels' pointers moved to each piece:
    // piece(ins, outs, length), the second pointer null in mono.
    template <class Piece>
    void forEachPiece(float** in, float** out, int channels, int numSamples, Piece&& piece) const
    {
        forEachPiece(numSamples, [&](int done, int n) {
            float* ins[2] = {in[0] + done, channels > 1 ? in[1] + done : nullptr};
            float* outs[2] = {out[0] + done, channels > 1 ? out[1] + done : nullptr};
            piece(ins, outs, n);
        });
    }

    // Output side of the power switch.
    void fadeOutThenInIfNeed(float** src, float** dst, int numSamples, int channels);

protected:
    float m_fRate = 44100.0f;
    int m_iMaxBlockSize = DravikLib::kDefaultMaxBlockSize;
    float m_fBpm = 60.0f;
    // The power switch with its fades and the reset between them.
    PowerSwitch power_;

private:
    // Copies the dry signal while bypassed (returns false: no body), otherwise
    // applies a running input fade-in and returns true.
    bool bypassOrFadeInput(float** in, float** out, int numSamples, int channels);
};
