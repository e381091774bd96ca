/*
 * Turns each block into a mono signal, sends it side by side through a recirculating spring line
 * and a reverb network, then mixes, shapes and adds both to the dry input. setParameter keeps the
 * raw knob values and derives gains, delay and filter designs from them, so a rate change can
 * redesign by sending stored values again. process cuts the host's buffer into pieces for block,
 * which calls runSpring for the internal-rate samples. write_, loopPos_ and phase_ carry the line,
 * the loop memory and the half-rate pairing across blocks, so they must move only with the samples
 * actually run.
 */
#include "Reverb/SpringReverb/springrevb.h"

#include "Common/DspMath.h"
#include "Common/FilterSeries.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Reverb/SpringReverb/DispersionCascade.h"

#include <algorithm>
#include <cstring>

namespace {

// The dB laws of the level and shelf knobs: 30 v - 15 dB.
float knobDb(float v)
{
    return 30.0f * v - 15.0f;
}

std::wstring dbText(float v)
{
    return wstringWithFormat(L"%1.0fdB", knobDb(v));
}

bool isDbParam(int index)
{
    switch (index) {
    case springrevb::kSpringLevel:
    case springrevb::kCoreLevel:
    case springrevb::kShelfALow:
    case springrevb::kShelfAHigh:
    case springrevb::kShelfBLow:
    case springrevb::kShelfBHigh:
    case springrevb::kCoreShelfLow:
    case springrevb::kCoreShelfHigh:
        return true;
    default:
        return false;
    }
}

} // namespace

springrevb::springrevb()
{
    for (int i : {kSpringLevel, kCoreLevel, kFeedback, kWet, kDelay})
        setParameter(i, 0.5f);
    setParameter(kToneType, 0.0f);
    setParameter(kToneHz, 0.1f);
    line_.assign(kLineLength, 0.0f);
    for (int k = 0; k < kSpringRevbInputFilters; ++k) {
        const float* c = springrevbInputFilterCoeffs[k];
        inputFilters_[static_cast<size_t>(k)].clear();
        inputFilters_[static_cast<size_t>(k)].setCoeffs(c[0], c[1], c[2], c[3], c[4]);
    }
    tone_.clear();
    setParameter(kToneHz, 0.1f);
    for (int k = 0; k < kSpringRevbAllpassRows; ++k) {
        const float* c = APBiQuadFenderRev12[k];
        sprAllPassLive& ap = allpasses_[static_cast<size_t>(k)];
        // clear leaves a gain of 3, so the row must be loaded straight after it: one section left
        // that way would lift a loop gain of 0.775 to about 2.3, and the echoes would grow.
        ap.clear();
        ap.setCoeffs(c[0], c[1], c[2], c[3], c[4]);
    }
    for (int i = kShelfALow; i <= kCoreShelfHz; ++i)
        setParameter(i, 0.5f);
    core_.mute();
    for (int i = kCoreRoomSize; i <= kCoreDry; ++i)
        setParameter(i, 0.5f);
    // Tuned for this instance's rate (the owner prepares it again for its own).
    onSampleRateChanged();
}

// Silences the line, the loop and the network, because samples stored at one rate have the wrong
// spacing at another. Sending just the frequency parameters again is enough for the filters: each
// shelf's frequency case rebuilds the whole shelf with its gains, and kToneHz covers the tone
// type.
void springrevb::onSampleRateChanged()
{
    const int most = std::max(1, maxBlockSize());
    // Decided before loopSpan() is asked for below, since the size of the loop memory depends on
    // it. The limit lies just under 88200, so that rate already runs the spring at half, 44.1 kHz.
    halfRate_ = rate() >= kHalfRateFrom;
    std::fill(line_.begin(), line_.end(), 0.0f);
    write_ = 0;
    for (AutoBuffer* b : {&mono_, &coreOut_, &wetSignal_, &springIn_, &feedbackSignal_, &springOut_}) {
        b->reserve(std::max(most, kLoopSpan));
        std::fill(b->data, b->data + b->size, 0.0f);
    }
    // The loop span follows the rate: its memory starts silent.
    loopMemory_.assign(static_cast<size_t>(loopSpan()), 0.0f);
    loopPos_ = 0;
    phase_ = 0;
    core_.reserveBlock(most);
    core_.mute();
    core_.setSampleRate(static_cast<int>(rate()));
    // The shelves and the tone filter follow the new rate.
    for (int i : {kShelfAHz, kShelfBHz, kCoreShelfHz, kToneHz})
        setParameter(i, params_[static_cast<size_t>(i)]);
}

// The loop memory stays, so up to one span of earlier output still comes back through the
// allpasses, and part of the tail can outlast a clear.
void springrevb::clear()
{
    std::fill(line_.begin(), line_.end(), 0.0f);
    for (AutoBuffer* b : {&mono_, &coreOut_, &wetSignal_})
        std::fill(b->data, b->data + b->size, 0.0f);
    core_.mute();
}

void springrevb::setRevmodelCoefExchange(bool exchange)
{
    core_.setExchangeFiltCoef(exchange);
}

void springrevb::designShelf(FiltBiquad& f, const Shelf& s)
{
    f.setSH(s.low, s.high, clampBelowNyquist(s.hz, rate()), rate());
}

void springrevb::designTone()
{
    const float hz = clampBelowNyquist(toneHz_, rate());
    if (toneHighPass_ != 0)
        tone_.setHP(0.0f, hz, 1.0f, rate());
    else
        tone_.setLP(0.0f, hz, 1.0f, rate());
}

void springrevb::setParameter(int index, float value)
{
    // Negative indices too: a stray index never writes outside the store.
    if (index < 0 || index >= kNumParams)
        return;
    // Kept as given and not bounded, so getParameter returns what was set: 1.2 reads back as 1.2,
    // while the feedback law treats it as 1 and yields 0.95.
    params_[static_cast<size_t>(index)] = value;
    // Every law reads the value within the knob's travel: the delay then
    // stays within 0 .. 5000 samples of the 8820-sample line and the loop
    // gain at most 0.95, where beyond it the loop would grow without bound.
    const float v = boundedUnit(value);
    switch (index) {
    case kSpringLevel:
        springGain_ = dbToGain(knobDb(v));
        break;
    case kCoreLevel:
        coreGain_ = dbToGain(knobDb(v));
        break;
    case kFeedback:
        feedback_ = 0.35f * v + 0.6f;
        break;
    case kDelay:
        delay_ = std::clamp(static_cast<int>(5000.0f * v), 0, kLongestDelay);
        break;
    case kToneType:
        toneType_ = value;
        toneHighPass_ = v > 0.5f ? 1 : 0;
        setParameter(kToneHz, params_[kToneHz]);
        break;
    case kWet:
        wet_ = v;
        break;
    case kShelfALow:
    case kShelfAHigh:
    case kShelfAHz:
        // Read from the store rather than from v, because v may be any of the three and the design
        // needs them together. With all at 0.5 the shelf has both gains at 1 and sits at 550 Hz.
        shelfAGains_ = {dbToGain(knobDb(boundedUnit(params_[kShelfALow]))),
                        dbToGain(knobDb(boundedUnit(params_[kShelfAHigh]))),
                        900.0f * boundedUnit(params_[kShelfAHz]) + 100.0f};
        designShelf(shelfA_, shelfAGains_);
        break;
    case kShelfBLow:
    case kShelfBHigh:
    case kShelfBHz:
        shelfBGains_ = {dbToGain(knobDb(boundedUnit(params_[kShelfBLow]))),
                        dbToGain(knobDb(boundedUnit(params_[kShelfBHigh]))),
                        5000.0f * boundedUnit(params_[kShelfBHz]) + 3000.0f};
        designShelf(shelfB_, shelfBGains_);
        break;
    case kCoreShelfLow:
    case kCoreShelfHigh:
    case kCoreShelfHz:
        coreShelfGains_ = {dbToGain(knobDb(boundedUnit(params_[kCoreShelfLow]))),
                           dbToGain(knobDb(boundedUnit(params_[kCoreShelfHigh]))),
                           5000.0f * boundedUnit(params_[kCoreShelfHz]) + 3000.0f};
        designShelf(coreShelf_, coreShelfGains_);
        break;
    case kToneHz:
        toneHz_ = 10000.0f * v + 1000.0f;
        designTone();
        break;
    case kCoreRoomSize:
        core_.setroomsize(v);
        break;
    case kCoreDamping:
        core_.setdamp(v);
        break;
    case kCoreWidth:
        core_.setwidth(v);
        break;
    case kCoreWet:
        core_.setwet(v);
        break;
    case kCoreDry:
        core_.setdry(v);
        break;
    default:
        break;
    }
}

float springrevb::getParameter(int index)
{
    return index >= 0 && index < kNumParams ? params_[static_cast<size_t>(index)] : 0.0f;
}

std::wstring springrevb::getParameterText(int index)
{
    const float v = getParameter(index);
    if (isDbParam(index))
        return dbText(v);
    switch (index) {
    case kFeedback:
        return wstringWithFormat(L"%1.2f", 0.35f * v + 0.6f);
    case kDelay:
        return wstringWithFormat(L"%d", delay_);
    case kToneType:
        return v >= 0.5f ? L"Fender Reverb" : L"Reverb Twin";
    case kWet:
        return wstringWithFormat(L"%1.0f%%", 100.0f * v);
    case kShelfAHz:
        return wstringWithFormat(L"%1.0fHz", 900.0f * v + 100.0f);
    case kShelfBHz:
    case kCoreShelfHz:
        return wstringWithFormat(L"%1.0fHz", 5000.0f * v + 3000.0f);
    case kToneHz:
        return wstringWithFormat(L"%1.0fHz", 10000.0f * v + 1000.0f);
    case kCoreRoomSize:
        return wstringWithFormat(L"%1.2f", 0.28f * v + 0.7f);
    case kCoreDamping:
        return wstringWithFormat(L"%1.0f", 100.0f * core_.getdamp());
    case kCoreWidth:
        return wstringWithFormat(L"%1.0f", 100.0f * core_.getwidth());
    case kCoreWet:
        return wstringWithFormat(L"%1.0fdB", gainToDb(3.0f * core_.getwet()));
    case kCoreDry:
        return wstringWithFormat(L"%1.0fdB", gainToDb(2.0f * core_.getdry()));
    default:
        return FxCommon::getParameterText(index);
    }
}

void springrevb::process(const ProcessParam& param)
{
    const int channels = std::min(param.iChannels, 2);
    const int n = param.iNumSamples;
    if (channels < 1 || n <= 0)
        return;
    const int most = std::max(1, maxBlockSize());
    for (int done = 0; done < n; done += most) {
        const int piece = std::min(most, n - done);
        block(param.inputs[0] + done, channels > 1 ? param.inputs[1] + done : nullptr, param.outputs[0] + done,
              channels > 1 ? param.outputs[1] + done : nullptr, piece);
    }
}

int springrevb::delayInUse() const
{
    // At half rate the wet sample before a pair's second input is read ahead
    // of it; a delay of 1 would read that very input, so it reads one more.
    return halfRate_ && delay_ == 1 ? 2 : delay_;
}

// Does runSpring's index arithmetic one step early: runSpring writes, advances and then reads at w
// - d. This works only if the slot read is already written, which is why delayInUse turns 1 into
// 2, where the newest stored sample is read.
float springrevb::peekNext() const
{
    const int w = write_ == kLineLength ? 0 : write_;
    int r = w + 1 - delayInUse();
    if (r < 0)
        r += kLineLength;
    if (r >= kLineLength)
        r -= kLineLength;
    return line_[static_cast<size_t>(r)];
}

void springrevb::runSpring(const float* s, float* y, int c)
{
    const int span = loopSpan();
    const int d = delayInUse();
    const float g = feedback_;
    float* memory = loopMemory_.data();
    float* line = line_.data();
    float* f = feedbackSignal_.data;
    for (int start = 0; start < c;) {
        // A run is at most one span long because its feedback is read as a whole before its first
        // output is stored: a longer run would need outputs it has not made yet. With a span of
        // 512, 700 samples go as runs of 512 and 188.
        const int run = std::min(c - start, span);
        int p = loopPos_;
        for (int i = 0; i < run; ++i) {
            f[i] = g * memory[p];
            p = p + 1 == span ? 0 : p + 1;
        }
        {
            // Dispersion acts on the feedback alone, so a sound leaves the line undispersed the
            // first time and gains one more pass through the allpasses with each round.
            std::array<FiltBiquad*, kSpringRevbAllpassRows> cascade;
            for (size_t k = 0; k < cascade.size(); ++k)
                cascade[k] = &allpasses_[k].section();
            runDispersionCascade(cascade, f, f, run);
        }
        int w = write_;
        p = loopPos_;
        for (int i = 0; i < run; ++i) {
            // write_ may rest at kLineLength between runs, so the wrap comes before the write, and
            // peekNext repeats it.
            if (w == kLineLength)
                w = 0;
            line[w] = s[start + i] + f[i];
            ++w;
            // Reading after the advance makes the lag d - 1 samples. For d = 2500 and a write to
            // slot 0, r becomes 1 - 2500 + 8820 = 6321, written 2499 samples earlier. With a span
            // of 512 an echo then repeats about every 3011 samples, before what the allpasses add.
            int r = w - d;
            if (r < 0)
                r += kLineLength;
            if (r >= kLineLength)
                r -= kLineLength;
            const float out = line[r];
            memory[p] = out;
            p = p + 1 == span ? 0 : p + 1;
            y[start + i] = out;
        }
        write_ = w;
        loopPos_ = p;
        start += run;
    }
}

void springrevb::block(const float* in0, const float* in1, float* out0, float* out1, int n)
{
    float* m = mono_.resizeTo(n);
    float* q = coreOut_.resizeTo(n);
    float* wet = wetSignal_.resizeTo(n);
    if (in1 == nullptr)
        std::memcpy(m, in0, sizeof(float) * static_cast<size_t>(n));
    else
        for (int t = 0; t < n; ++t)
            m[t] = 0.5f * (in0[t] + in1[t]);

    // The spring's share of the block at its own rate.
    float* s = springIn_.resizeTo(n);
    int c = 0;
    if (halfRate_) {
        for (int t = 0, ph = phase_; t < n; ++t, ph ^= 1)
            if (ph == 1)
                s[c++] = m[t];
    } else {
        // Copied because the input filters work in place, while the network still needs the
        // unfiltered mono signal.
        std::memcpy(s, m, sizeof(float) * static_cast<size_t>(n));
        c = n;
    }
    lastInternal_ = c;
    if (c > 0) {
        FilterSeries inputs;
        for (FiltBiquad& f : inputFilters_)
            inputs.add(f);
        inputs.process(s, s, c);
    }
    float* y = springOut_.resizeTo(n);
    feedbackSignal_.resizeTo(std::min(n, loopSpan()));
    runSpring(s, y, c);

    if (halfRate_) {
        // Each spring sample is held for the pair of host samples it ends;
        // a pair cut by the block's end starts on what the line will give.
        int j = 0;
        // Five samples from phase 0 feed the spring m[1] and m[3] and put out y[0], y[0], y[1],
        // y[1] and the peeked value. The next block starts in phase 1, and its y[0] is that same
        // value if the delay has not changed.
        for (int t = 0; t < n; ++t) {
            if (phase_ == 1) {
                wet[t] = y[j++];
            } else {
                wet[t] = j < c ? y[j] : peekNext();
            }
            phase_ ^= 1;
        }
    } else {
        std::memcpy(wet, y, sizeof(float) * static_cast<size_t>(n));
    }

    float* coreIn[1] = {m};
    float* coreOutput[1] = {q};
    core_.vDSP_process(coreIn, coreOutput, 1, n);
    coreShelf_.vDSP_process(q, q, static_cast<unsigned>(n));
    const float gs = springGain_, gc = coreGain_;
    for (int t = 0; t < n; ++t)
        wet[t] = gs * wet[t] + gc * q[t];
    {
        FilterSeries output;
        output.add(shelfA_);
        output.add(shelfB_);
        output.add(tone_);
        output.process(wet, wet, n);
    }
    const float a = wet_;
    // The outputs are written last, so a channel may be processed in place. out0 must not be in1's
    // buffer, though, as in1 is read after out0 is written.
    for (int t = 0; t < n; ++t)
        out0[t] = a * wet[t] + in0[t];
    if (out1 != nullptr)
        for (int t = 0; t < n; ++t)
            out1[t] = a * wet[t] + in1[t];
}
