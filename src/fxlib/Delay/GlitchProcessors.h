#pragma once

#include "Common/AutoBuffer.h"
#include "Common/oscillators/Random31.h"
#include "Delay/DelayLine.h"

// The three small processors in front of the glitch delay: a modulated
// short delay, a stutter buffer that records a grain and replays it several
// times at another speed or backwards, and a swept filter with a resonant
// peak. Each works on one mono block, in place allowed, at the rate it was
// prepared for, and draws its random steps from its owner's generator.
namespace glitch {

// The shared low-frequency modulator: a cosine, square, random step, random
// line or ramp at a gliding rate.
struct Modulator {
    enum Shape { kCosine, kSquare, kRandomStep, kRandomLine, kRampDown, kRampUp };

    float rateTarget = 0.0f; // Hz
    float rate = 0.0f;
    int shape = kCosine;
    float value = 0.0f;
    int counter = 0;
    float random = 0.0f, previousRandom = 0.0f;

    // One sample: the rate moves 1 % toward its target, the value follows
    // the shape, and at each period's end a new random value is drawn.
    float step(float fs, Random31& random31);
    // Counter, rate and random values back to 0.
    void restart();
};

// A short modulated delay with feedback and a dry/wet mix.
class Delay {
public:
    void prepare(float fs);
    // Line, glide, last read and modulator back to rest.
    void clear();
    void process(const float* src, float* dst, int n, float fs, Random31& random);

    float baseDelayMs = 0.0f;
    float baseDelay = 0.0f; // samples
    float mix = 0.0f;
    float feedback = 0.0f;
    float depth = 0.0f;
    Modulator modulator;

private:
    DelayLine line_;
    float currentDelay_ = 0.0f;
    float last_ = 0.0f;
};

// Records a grain of the base length (heard live at speed 1), then replays
// it until the repeat limit, each replay lasting the grain length over the
// speed; a negative speed plays it backwards.
class Buffer {
public:
    // Storage for one second at fs.
    void prepare(float fs);
    // Recording starts again at the next sample.
    void restart();
    void clearStorage();
    void process(const float* src, float* dst, int n, Random31& random, float fs);

    int baseLength = 0;    // samples
    int currentLength = 0; // the grain being recorded or replayed
    int repeats = 0;       // R
    float speed = 1.0f;
    float speedDepth = 0.0f;
    float repeatDepth = 0.0f;
    Modulator modulator;

    int state() const { return state_; }

private:
    AutoBuffer storage_;
    int state_ = -1; // -1 while recording, else the number of the replay
    int recordPosition_ = 0;
    float replayCounter_ = 0.0f;
};

// A low- or high-pass section (Q 0.5) then a peaking section (Q 0.7) at a
// cutoff swept by the modulator, both designed anew every sample.
class Filter {
public:
    enum Type { kLowPass, kHighPass };

    // Settings and state back to the start: 1000 Hz, no peak, low-pass.
    void restart();
    void process(const float* src, float* dst, int n, float fs, Random31& random);

    float baseCutoff = 1000.0f; // Hz
    float cutoff = 1000.0f;
    float peakGainDb = 0.0f;
    int type = kLowPass;
    float depth = 0.0f;
    Modulator modulator;

private:
    float s1_[2] = {0.0f, 0.0f}, s2_[2] = {0.0f, 0.0f};
};

// One named setting of the three processors.
struct ModeSettings {
    const wchar_t* name;
    enum Order { kInputCopy, kDelayBufferFilter, kBufferDelayFilter, kBufferFilterDelay } order;
    struct {
        float ms, mix, feedback, rateHz, depth;
        int shape;
    } delay;
    struct {
        float grainMs, speed;
        int repeats;
        float rateHz;
        int shape;
        float speedDepth, repeatDepth;
    } buffer;
    struct {
        float cutoffHz, peakDb;
        int type;
        float rateHz;
        int shape;
        float depth;
    } filter;
    float gain;
};

inline constexpr int kModes = 8;
// Rows 0 ("Bypass") to 7 ("Space Piercer").
const ModeSettings& modeSettings(int mode);

} // namespace glitch
