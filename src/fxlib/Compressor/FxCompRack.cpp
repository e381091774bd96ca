/*
 * Compresses peaks in four passes over a block: Detector applies the input gain and follows the
 * envelope, the gain pass turns envelopes into gains, Output applies gain and output level, and
 * Meters measures both ends. The passes talk through gained_, envelope_ and glide_, which are
 * scratch for one block, while the glides, the envelope and the meter window carry over to the
 * next. The audio side publishes its readings in relaxed atomics, from which getRealtimeData
 * answers the page.
 */
#include "Compressor/FxCompRack.h"

#include "Common/DspMath.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Compressor/CompressorCommon.h"

#include <algorithm>
#include <cmath>

namespace {

float rackRatio(float v)
{
    // Written as a negated comparison so that a NaN also lands on 1:1. The limits lie halfway
    // between the stored steps 0, 0.001 ... 0.005, so rounding in a stored step can't move it to a
    // neighbour. Everything from 0.0045 up, and so most of the knob's 0..1 range, means 50:1.
    if (!(v >= 0.0005f))
        return 1.0f;
    if (v < 0.0015f)
        return 4.0f;
    if (v < 0.0025f)
        return 8.0f;
    if (v < 0.0035f)
        return 12.0f;
    if (v < 0.0045f)
        return 20.0f;
    return 50.0f;
}

int meterPositionOf(float v)
{
    // The limits lie midway between the listed choices 0, 0.1 and 0.2; values from 0.15 up to 1
    // all select the last position.
    return v < 0.05f ? 0 : (v < 0.15f ? 1 : 2);
}

float rackGain(float x)
{
    // 0.5 is unity gain; the ends are -15 and +15 dB.
    return dbToGain(30.0f * x - 15.0f);
}

std::wstring ratioText(float x)
{
    const float r = rackRatio(x);
    return r >= 50.0f ? L"ALL" : wstringWithFormat(L"%1.0f", r);
}

// Attack and release read 1..9 whichever way their times run.
std::wstring timeText(float x)
{
    return wstringWithFormat(L"%1.1f", 8.0f * x + 1.0f);
}

std::wstring thresholdText(float x)
{
    const float t = 60.0f * x - 60.0f;
    // Only the top of the knob reaches exactly 0, which would otherwise print as "0.0dB". Above
    // -10 dB one decimal is shown: 0.9 reads "-6.0dB", while the default 0.8 reads "-12dB".
    if (t == 0.0f)
        return L"0dB";
    return wstringWithFormat(t > -10.0f ? L"%1.1fdB" : L"%1.0fdB", t);
}

std::wstring meterText(float x)
{
    static const wchar_t* const names[] = {L"Preamp", L"GR", L"Output"};
    return names[meterPositionOf(x)];
}

constexpr float kRatioSteps[] = {0.0f, 0.001f, 0.002f, 0.003f, 0.004f, 0.005f};

constexpr FxParam kParams[] = {
    {.name = "Ratio", .defaultValue = 0.001f, .text = ratioText, .choices = kRatioSteps},
    {.name = "Attack", .defaultValue = 0.5f, .text = timeText},
    {.name = "Release", .defaultValue = 0.5f, .text = timeText},
    {.name = "Threshold", .defaultValue = 0.8f, .text = thresholdText},
    {.name = "Input", .defaultValue = 0.5f},
    {.name = "Output", .defaultValue = 0.5f},
    {.name = "Meter", .defaultValue = 0.1f, .text = meterText},
};

} // namespace

FxCompRack::FxCompRack() : BlockCompressor(kParams)
{
    reapplyAll();
    onSampleRateChanged();
}

void FxCompRack::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kRatio: ratio_ = rackRatio(x); break;
    case kAttack:
        // The knob is linear in milliseconds: 80 at x = 0, 40.1 at 0.5 and 0.2 at 1. The constant
        // term keeps the time above zero.
        attackS_ = ((1.0f - x) * 79.8f + 0.2f) / 1000.0f;
        attack_ = onePoleCoefficient(attackS_, rate());
        break;
    case kRelease:
        // 1100 ms at x = 0, 575 ms at 0.5 and 50 ms at 1.
        releaseS_ = ((1.0f - x) * 1050.0f + 50.0f) / 1000.0f;
        release_ = onePoleCoefficient(releaseS_, rate());
        break;
    case kThreshold: thresDb_ = 60.0f * x - 60.0f; break;
    case kInput: inputGain_ = rackGain(x); break;
    case kOutput: outputGain_ = rackGain(x); break;
    default: meterPosition_ = meterPositionOf(x); break;
    }
}

FxCommon::TypeAndValueList FxCompRack::getParameterTypeAndValueList(int index)
{
    if (index == kMeter)
        return {2, {0.0f, 0.1f, 0.2f}};
    return StudioFrame::getParameterTypeAndValueList(index);
}

void FxCompRack::onSampleRateChanged()
{
    // Only these two settings are derived from the sample rate; the other laws give the same
    // result at any rate.
    reapply({kAttack, kRelease});
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    // capacity() reports the size of gained_ alone, so the other two buffers must be resized with
    // it or a pass could run beyond their end.
    gained_.resize(size);
    envelope_.resize(size);
    glide_.resize(size);
}

// The input gain, the gliding threshold and the peak follower.
struct FxCompRack::Detector {
    explicit Detector(const compressor::Channel<FxCompRack>& c)
        : fx(*c.fx), x(c.x), gained(fx.gained_.data()), env(fx.envelope_.data()), glideOct(fx.glide_.data()),
          si(fx.smoothedInput_), glide(fx.glideDb_), e(fx.env_), inputTarget(fx.inputGain_), thres(fx.thresDb_),
          attack(fx.attack_), release(fx.release_), inputSettled(glide::settled(si, inputTarget, 0.01f)),
          glideSettled(glide::settled(glide, thres, 0.01f))
    {
    }
    void step(int k)
    {
        // Both settled flags are taken at the start of the block, before any glide moves, and hold
        // until its end.
        if (!inputSettled)
            si = si + 0.01f * (inputTarget - si);
        if (!glideSettled)
            glide = glide + 0.01f * (thres - glide);
        // Stored in octaves because the gain pass works on base-2 logarithms: -12 dB is about
        // -1.99 octaves.
        glideOct[k] = glide * fastmath::kOctavesPerDb;
        // Keeping the scaled sample lets Output and Meters reuse it, so the input gain is glided
        // and applied only here. The follower sees it too, so raising Input also drives the
        // compression harder.
        gained[k] = si * x[k];
        e = dynamics::followEnvelope(e, std::fabs(gained[k]), attack, release);
        env[k] = e;
    }
    void keep()
    {
        fx.smoothedInput_ = si;
        fx.glideDb_ = glide;
        fx.env_ = e;
    }

    FxCompRack& fx;
    const float* x;
    float *gained, *env, *glideOct;
    float si, glide, e;
    const float inputTarget, thres, attack, release;
    // These flags are initialised from si, glide, inputTarget and thres, and members are built in
    // declaration order, so they must stay below those four.
    const bool inputSettled, glideSettled;
};

// The gliding output gain.
struct FxCompRack::Output {
    explicit Output(const compressor::Channel<FxCompRack>& c)
        : fx(*c.fx), y(c.y), gained(fx.gained_.data()), gain(fx.envelope_.data()), so(fx.smoothedOutput_),
          target(fx.outputGain_), settled(glide::settled(so, target, 0.01f))
    {
    }
    void step(int k)
    {
        if (!settled)
            so = so + 0.01f * (target - so);
        y[k] = so * (gained[k] * gain[k]);
    }
    bool steady() const { return settled; }
    // Used when steady() holds, so its formula must match the one in step() apart from the glide.
    void runSteady(int n)
    {
        for (int k = 0; k < n; ++k)
            y[k] = so * (gained[k] * gain[k]);
    }
    void keep() { fx.smoothedOutput_ = so; }

    FxCompRack& fx;
    float* y;
    const float *gained, *gain;
    float so;
    const float target;
    const bool settled;
};

// Peaks over 50 ms windows; the sample after a full window refreshes the
// meters and is not measured.
struct FxCompRack::Meters {
    explicit Meters(const compressor::Channel<FxCompRack>& c)
        : fx(*c.fx), y(c.y), gained(fx.gained_.data()), window(0.05f * fx.rate()), count(fx.windowCount_),
          inPeak(fx.inputPeak_), outPeak(fx.outputPeak_)
    {
    }
    void step(int k)
    {
        // At 48 kHz the window is 2400 samples: counts 0 to 2399 are measured and the next sample
        // publishes and restarts. The count is kept between blocks, so windows don't depend on the
        // block size.
        if (static_cast<float>(count) < window) {
            inPeak = std::max(inPeak, std::fabs(gained[k]));
            outPeak = std::max(outPeak, std::fabs(y[k]));
            ++count;
        } else {
            // Each reading stands alone and orders no other data, so relaxed stores are enough.
            fx.inputMeter_.store(gainToDb(inPeak), std::memory_order_relaxed);
            fx.outputMeter_.store(gainToDb(outPeak), std::memory_order_relaxed);
            inPeak = 0.0f;
            outPeak = 0.0f;
            count = 0;
        }
    }
    void keep()
    {
        fx.windowCount_ = count;
        fx.inputPeak_ = inPeak;
        fx.outputPeak_ = outPeak;
    }

    FxCompRack& fx;
    const float* y;
    const float* gained;
    const float window;
    int count;
    float inPeak, outPeak;
};

template <class... Channels>
void FxCompRack::blocks(int n, const Channels&... channels)
{
    // The envelope recursion first, then the block's logarithms and powers
    // in vector lanes, then the output and the meters.
    compressor::runLanes<Detector>(n, channels...);
    for (FxCompRack* fx : {channels.fx...}) {
        float* gain = fx->envelope_.data();
        // The gliding threshold sets how much is cut, the fixed one where cutting begins. At 4:1
        // the exponent is -0.75, so 20 dB over the threshold gives -15 dB of gain; at 1:1 it is 0
        // and the gain stays 1.
        dynamics::thresholdGains(gain, fx->glide_.data(), fx->thresDb_ * fastmath::kOctavesPerDb,
                                 1.0f / fx->ratio_ - 1.0f, gain, n);
        fx->currentGain_.store(gain[n - 1], std::memory_order_relaxed);
    }
    compressor::runLanes<Output>(n, channels...);
    // Runs last because it measures the finished y.
    compressor::runLanes<Meters>(n, channels...);
}

float FxCompRack::getCurrentReducedGain() const
{
    return gainToDb(currentGain_.load(std::memory_order_relaxed));
}

int FxCompRack::realtimeDataSize(int dataId)
{
    // Each of the three items is one 4-byte value; 0 marks an unknown id.
    return dataId >= 0 && dataId < 3 ? 4 : 0;
}

bool FxCompRack::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    switch (dataId) {
    case 0: return compressor::writeMeter(buffer, bufferSize, compressor::clampedTo(inputMeterDb(), -20.0f, 3.0f));
    case 1:
        return compressor::writeMeter(buffer, bufferSize,
                                      compressor::clampedTo(getCurrentReducedGain(), -100.0f, 0.0f));
    case 2: return compressor::writeMeter(buffer, bufferSize, compressor::clampedTo(outputMeterDb(), -20.0f, 3.0f));
    default: return false;
    }
}
