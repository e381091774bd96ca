#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxCommon.h"
#include "Common/IFxCommon.h"
#include "Reverb/SpringReverb/sprAllPassLive.h"
#include "Reverb/SpringReverb/springrevbTables.h"
#include "Reverb/revmodel.h"

#include <array>
#include <vector>

// A mono spring engine driven from a table of allpass sections: the input
// (both channels averaged) passes four fixed filters into a recirculating
// line whose feedback disperses through 30 second-order allpasses; beside it
// a Freeverb-style network takes the same input. The two are mixed, shaped
// by three first-order shelves and a tone filter, and added at the wet
// amount to the unchanged dry input. From 88.2 kHz the spring runs at half
// the rate (every second sample, each output held twice).
//
// The loop feeds back the line output of K internal samples earlier (512,
// or 256 at half rate), in runs of at most K, so the echo spacing and the
// output do not depend on how the host cuts its blocks.
//
// A plain block, no effect: no registry key, no power fade and no rate but
// the one its owner prepares it at. The dual spring owns two and calls them
// directly.
class springrevb {
public:
    using ProcessParam = DravikLib::IFxCommon::ProcessParam;

    enum Param {
        kSpringLevel,   // 30 v - 15 dB
        kCoreLevel,     // 30 v - 15 dB
        kFeedback,      // g = 0.35 v + 0.6
        kDelay,         // d = int(5000 v) samples at the internal rate
        kToneType,      // high-pass above 0.5, else low-pass
        kWet,           // wet amount v
        kShelfALow,     // 30 v - 15 dB
        kShelfAHigh,    // 30 v - 15 dB
        kShelfAHz,      // 900 v + 100 Hz
        kShelfBLow,     // 30 v - 15 dB
        kShelfBHigh,    // 30 v - 15 dB
        kShelfBHz,      // 5000 v + 3000 Hz
        kCoreShelfLow,  // 30 v - 15 dB
        kCoreShelfHigh, // 30 v - 15 dB
        kCoreShelfHz,   // 5000 v + 3000 Hz
        kToneHz,        // 10000 v + 1000 Hz, Q 1
        kCoreRoomSize,  // revmodel room size v
        kCoreDamping,   // revmodel damping v
        kCoreWidth,     // revmodel width v
        kCoreWet,       // revmodel wet v
        kCoreDry,       // revmodel dry v (the mono core run adds no dry signal)
        kNumParams
    };
    static constexpr int kLineLength = 8820;
    static constexpr int kLongestDelay = 5000;
    static constexpr float kHalfRateFrom = 88199.0f;
    static constexpr int kLoopSpan = 512;     // K below 88.2 kHz
    static constexpr int kHalfLoopSpan = 256; // K from 88.2 kHz

    springrevb();

    void setParameter(int index, float value);
    float getParameter(int index) const;
    std::wstring getParameterText(int index) const;
    // One or two channels (the first two of param), in pieces of at most the
    // prepared longest block.
    void process(const ProcessParam& param);

    // The owner's rate and longest block: sizes every buffer, retunes the
    // network and redesigns the filters (a rate change also silences the
    // line and the network).
    void prepare(float rate, int maxBlock);
    // The line, the host-rate buffers and the network to silence; the loop's
    // feedback memory, the sections and the filters keep their state.
    void clear();
    void setRevmodelCoefExchange(bool exchange);

    int delaySamples() const { return delay_; }
    float feedbackFactor() const { return feedback_; }
    bool toneIsHighPass() const { return toneHighPass_ != 0; }
    float toneHz() const { return toneHz_; }
    int loopSpan() const { return halfRate_ ? kHalfLoopSpan : kLoopSpan; }
    // Internal samples the spring ran in the last block.
    int lastInternalCount() const { return lastInternal_; }
    const revmodel& core() const { return core_; }
    const FiltBiquad& toneFilter() const { return tone_; }

    float rate() const { return rate_; }

private:
    struct Shelf {
        float low = 1.0f, high = 1.0f, hz = 1000.0f;
    };
    // Sizes the buffers and retunes for the rate prepared.
    void retune();
    void designShelf(FiltBiquad& f, const Shelf& s);
    void designTone();
    // One piece of at most maxBlockSize() samples.
    void block(const float* in0, const float* in1, float* out0, float* out1, int n);
    // The loop over c internal samples: spring input s, line output to y.
    void runSpring(const float* s, float* y, int c);
    // The line output of the next internal sample, before its input is known.
    float peekNext() const;
    int delayInUse() const;

    float rate_ = 44100.0f;
    int maxBlock_ = DravikLib::kDefaultMaxBlockSize;
    std::array<float, kNumParams> params_{};
    float springGain_ = 1.0f, coreGain_ = 1.0f, feedback_ = 0.775f, toneType_ = 0.0f;
    float toneHz_ = 2000.0f, wet_ = 0.5f;
    int delay_ = 2500;
    int toneHighPass_ = 0;

    std::vector<float> line_;
    int write_ = 0;
    std::array<FiltBiquad, kSpringRevbInputFilters> inputFilters_;
    FiltBiquad shelfA_, shelfB_, coreShelf_, tone_;
    Shelf shelfAGains_, shelfBGains_, coreShelfGains_;
    std::array<sprAllPassLive, kSpringRevbAllpassRows> allpasses_;
    revmodel core_;

    bool halfRate_ = false;
    // Half rate: 1 when the next host sample is the second of a pair (the one
    // the spring takes).
    int phase_ = 0;
    // The loop's memory: the line outputs of the last K internal samples.
    std::vector<float> loopMemory_;
    int loopPos_ = 0;
    int lastInternal_ = 0;

    // Host rate: mono input, network output, wet signal.
    AutoBuffer mono_, coreOut_, wetSignal_;
    // Internal rate: spring input, feedback, line output.
    AutoBuffer springIn_, feedbackSignal_, springOut_;
};
