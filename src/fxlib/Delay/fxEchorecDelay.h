#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxCommon.h"
#include "Common/oscillators/Random31.h"
#include "Common/FxFrame.h"
#include "Common/ControlSteps.h"
#include "Delay/DelayLine.h"
#include "Delay/GlidingDelay.h"
#include "Delay/TapeLoops.h"

#include <array>
#include <atomic>

// A magnetic-drum echo with four playback heads ("EchorecDelay"). Each path
// (left on channel 0, right on channel 1) drives its input through a level,
// a tube stage and a treble pre-emphasis into four recirculating lines, one
// per head, at 1/4, 2/4, 3/4 and 4/4 of the echo time; the selected heads are
// summed, tilted by a tone control and added to the dry signal. ECHO gives
// single echoes, REP repeats, SWELL repeats from all four heads. The time is
// in milliseconds or a tempo note; a random wander bends the drum speed. The
// paths share heads, timing and mode; level, swell, tone and echo level are
// per path or linked. Offers the left output's peak to the page.
class fxEchorecDelay : public FxFrame {
public:
    // One head: a recirculating line whose read glides toward its target
    // plus the wander, its output darkened, thinned and given a small
    // presence peak before it is fed back.
    class TapeDelayLine {
    public:
        void prepare(float rate);
        void setFilters(float lowPassHz, float highPassHz, float rate);
        void clear();
        void setTarget(float samples) { m_delay.setTarget(m_line.clampDelay(samples)); }
        float target() const { return m_delay.target(); }
        void setOffset(float samples) { m_delay.setOffset(samples); }
        void jumpToTarget() { m_delay.jumpToTarget(); }
        void setCurrentClamped(double samples) { m_delay.setCurrent(m_line.clampDelay(static_cast<float>(samples))); }
        double currentDelay() const { return m_delay.current(); }
        int length() const { return m_line.length(); }

        float feedback = 0.0f;

        float tick(float x)
        {
            const float d = m_line.clampDelay(m_delay.step());
            // Swell reaches 1.1 over the head peak: the limiter (exact up to
            // full scale) keeps a runaway loop bounded.
            m_line.push(limitFeedback(x + feedback * m_last));
            float y = m_line.read(d);
            auto lp = m_lowPass.lowPassSampler();
            y = lp.step(y);
            m_lowPass.keepState(lp);
            auto hp = m_highPass.highPassSampler();
            y = hp.step(y);
            m_highPass.keepState(hp);
            y = m_peak.tick(y);
            m_last = y;
            return y;
        }

        // The loop's parts for tapeloops::run (one section), out[i] being
        // tick(in[i]), written into l field by field: a loop built apart and
        // copied in whole is read back in wider pieces than it was written,
        // which stalls the copy.
        void setLoop(tapeloops::Loop& l, const float* in, float* out)
        {
            l.delay = &m_delay;
            l.line = &m_line;
            l.lowPass = &m_lowPass;
            l.highPass = &m_highPass;
            l.sections[0] = &m_peak;
            l.sections[1] = nullptr;
            l.sections[2] = nullptr;
            l.last = &m_last;
            l.feedback = &feedback;
            l.feedbackTarget = 0.0f;
            l.in = in;
            l.out = out;
        }

    private:
        GlidingDelay m_delay{1e-5, 1e-5};
        float m_last = 0.0f;
        DelayLine m_line;
        FiltOnePole m_lowPass, m_highPass;
        FiltBiquad m_peak;
    };

    enum Param {
        kLeftLevel,      // input gain L(v) = 2 T(v)
        kLeftSwell,      // feedback F(s) = 1.1 f(s); s is 0 in ECHO
        kLeftTone,       // low shelf -12 v dB and high shelf +12 v dB at 250 Hz
        kLeftEchoLevel,  // 0.4 v
        kRightLevel,
        kRightSwell,
        kRightTone,
        kRightEchoLevel,
        kLinkLevel,      // both paths
        kLinkSwell,
        kLinkTone,
        kLinkEchoLevel,
        kLeftButton,     // above 0.5: per-path values, left
        kRightButton,    // above 0.5: per-path values, right
        kLinkButton,     // above 0.5: linked values
        kDivision,       // round(1000 v): straight, dotted, triplet
        kTempoSwitch,    // above 0.5: tempo notes
        kTimeSwitch,     // above 0.5: milliseconds (sets the tempo switch)
        kTime,           // 10 + 580 v ms to 300 ms at 0.5, then to 1000 ms; or one of six notes
        kWander,         // (0.0001 + 0.002 v) to (0.0003 + 0.004 v) s of drum-speed wander
        kEchoMode,       // round(1000 v): ECHO, REP, SWELL
        kHeadSet,        // round(1000 v): a row of the head-set table
        kNumParams
    };
    enum RealtimeItem { kLeftPeak }; // one float, 0 .. 1
    enum LinkMode { kLinkLeft, kLinkRight, kLinked };

    static constexpr int kHeads = 4;

    fxEchorecDelay();

    // The stored levels, swells, tones and echo levels read both paths (or
    // the linked value), the buttons the link mode, the time the delay or
    // note in use.
    std::wstring getParameterText(int index) override;
    std::wstring getParameterText(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;
    void onBpmChanged() override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override;
    bool getRealtimeData(int dataId, void* buffer, int bufferSize) override;
    int realtimeDataSize(int dataId) override;

    const TapeDelayLine& line(int path, int head) const
    {
        return m_paths[static_cast<size_t>(path)].lines[static_cast<size_t>(head)];
    }
    bool headOn(int path, int head) const
    {
        return m_paths[static_cast<size_t>(path)].flags[static_cast<size_t>(head)];
    }
    float pathFeedback(int path) const { return m_paths[static_cast<size_t>(path)].feedback; }
    int linkMode() const { return m_linkMode; }
    int echoMode() const { return m_echoMode; }
    float tempoKnobPosition() const { return m_tempoPosition; }

private:
    struct Path {
        float inputGain = 0.0f, inputTarget = 0.0f;
        float echoLevel = 0.0f, echoTarget = 0.0f;
        float wander = 0.0f, wanderMin = 0.0f, wanderMax = 0.0f;
        AutoBuffer work; // the input, then what goes into the heads
        AutoBuffer echo; // the heard heads' sum, then the toned echo
        FiltOnePole inputHighPass;
        AudioNonLinearCurve tube;
        FiltBiquad toneLow, toneHigh, preEmphasis;
        std::array<TapeDelayLine, kHeads> lines;
        std::array<AutoBuffer, kHeads> heads;
        std::array<bool, kHeads> flags{false, false, false, true};
        float feedback = 0.0f;
    };

    void applyParameter(int index, float given) override;
    // One of a set's four knobs (as the left set's indices) on one path.
    void applyKnob(size_t path, int knob, float v);
    void applySwell(size_t path, float s);
    void applyTone(size_t path, float v);
    void applyTime();
    void applyHeadSet();
    float swellOf(float v) const { return m_echoMode == 0 ? 0.0f : v; }
    // Room for the longest piece of the prepared block length.
    void reserveBuffers();
    void clearLines();
    void runPaths(int paths, const float* const* ins, float* const* outs, int n, bool stepStarts);

    std::array<Path, 2> m_paths;
    int m_linkMode = kLinked;
    std::array<float, 12> m_shown{}; // the values behind the texts of indices 0 to 11
    float m_tempoSwitch = 0.0f;
    float m_tempoPosition = 0.0f;
    int m_division = 0;
    int m_headSet = 0;
    int m_echoMode = 1;
    float m_delayRate = 0.0f; // the rate the current delays count samples at
    Random31 m_random;
    ControlSteps m_steps;
    tapeloops::Scratch m_loopScratch;
    std::array<tapeloops::Loop, 2 * kHeads> m_loops; // refilled for every piece
    bool m_linesClear = false; // nothing has run since the lines and heads were zeroed

    int m_meterCount = 0;
    float m_runningPeak = 0.00001f;
    std::atomic<float> m_heldPeak{0.00001f};
};
