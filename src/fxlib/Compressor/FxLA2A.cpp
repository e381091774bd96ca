/*
 * Models an optical leveller: Cell follows the peaks with a release that changes speed, the gain
 * pass turns the envelope into gains, Output applies them with the gain knob and a high-pass, a
 * tube curve shapes the result and Meter measures it. envelope_ carries the envelope from Cell and
 * then the gain to Output, which fixes the order of the passes. Each pass copies its running state
 * from the object, works on the copy and hands it back in keep(). The realtime calls report what
 * the passes published.
 */
#include "Compressor/FxLA2A.h"

#include "Common/DspMath.h"
#include "Common/dynamics/Dynamics.h"
#include "Common/FastMath.h"
#include "Common/Glide.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace {

int meterPositionOf(float v)
{
    // The listed choices 0, 0.5 and 1 each fall well inside their own band.
    return v < 0.3f ? 0 : (v < 0.7f ? 1 : 2);
}

std::wstring percentText(float x)
{
    return wstringWithFormat(L"%1.0f", 100.0f * x);
}

std::wstring meterText(float x)
{
    static const wchar_t* const names[] = {L"Output +10", L"GR", L"Output +4"};
    return names[meterPositionOf(x)];
}

constexpr const wchar_t* kModeLabels[] = {L"COMPRESS", L"LIMIT"};

constexpr FxParam kParams[] = {
    switchParam("Mode", 0.0f, kModeLabels, LabelRule::FromHalf),
    {.name = "Gain", .defaultValue = 0.0f, .text = percentText},
    {.name = "PeakReduction", .defaultValue = 0.5f, .text = percentText},
    {.name = "Meter", .defaultValue = 0.0f, .text = meterText},
};

} // namespace

fxLA2AComp::fxLA2AComp() : BlockCompressor(kParams)
{
    tube_.setPreGain(0.5f);
    tube_.setPostGain(1.0f);
    tube_.setBias(0.0f);
    tube_.poly4SetCurve(0);
    // The tube is set up first, and kMode comes before kPeakReduction because the ratio law
    // depends on it.
    reapply({kMode, kPeakReduction, kGain, kMeter});
    onSampleRateChanged();
}

void fxLA2AComp::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kMode:
        limit_ = x >= 0.5f;
        // The same knob value means another ratio in the other mode, so the ratio is derived again
        // once limit_ holds the new mode.
        reapply({kPeakReduction});
        break;
    // The gain runs from 1 to 10, that is 0 to 20 dB; the middle gives about 3.16, or 10 dB.
    case kGain: gain_ = std::pow(10.0f, x); break;
    case kPeakReduction:
        // One knob moves both settings. At x = 0.5 the threshold is -20 dB with a ratio of 2 in
        // COMPRESS or 95 in LIMIT. At x = 0 COMPRESS has a ratio of 1, which leaves the gain at 1.
        thresDb_ = (1.0f - x) * 40.0f - 40.0f;
        ratio_ = limit_ ? 10.0f * x + 90.0f : 2.0f * x + 1.0f;
        break;
    default: meterPosition_ = meterPositionOf(x); break;
    }
}

FxCommon::TypeAndValueList fxLA2AComp::getParameterTypeAndValueList(int index)
{
    if (index == kMeter)
        return {2, {0.0f, 0.5f, 1.0f}};
    return StudioFrame::getParameterTypeAndValueList(index);
}

void fxLA2AComp::onSampleRateChanged()
{
    const float fs = rate();
    // The filter and all three time constants depend on the rate, so they are set here and no knob
    // touches them.
    highPass_.setHPF(20.0f, fs);
    attack_ = onePoleCoefficient(0.01f, fs);
    fastRelease_ = onePoleCoefficient(0.06f, fs);
    slowRelease_ = onePoleCoefficient(2.5f, fs);
    const auto size = static_cast<size_t>(std::max(maxBlockSize(), 1));
    envelope_.resize(size);
    glide_.resize(size);
}

// The optical cell: the gliding threshold and the two-speed envelope.
struct fxLA2AComp::Cell {
    explicit Cell(const compressor::Channel<fxLA2AComp>& c)
        : fx(*c.fx), x(c.x), env(fx.envelope_.data()), glideOct(fx.glide_.data()), glide(fx.glideDb_), e(fx.env_),
          half(fx.halfPeak_), thres(fx.thresDb_), attack(fx.attack_), fast(fx.fastRelease_), slow(fx.slowRelease_),
          glideSettled(glide::settled(glide, thres, 0.01f))
    {
    }
    void step(int k)
    {
        if (!glideSettled)
            glide = glide + 0.01f * (thres - glide);
        glideOct[k] = glide * fastmath::kOctavesPerDb;
        // Both releases at once, so that the comparison with half runs beside
        // them rather than ahead of them.
        const float slowDecay = e - slow * e, fastDecay = e - fast * e;
        // half is 0.5 of the envelope at its last attack. After a peak that took e to 0.8, the
        // release runs fast down to 0.4 and slowly from there on.
        e = e <= half ? slowDecay : fastDecay;
        const float magnitude = std::fabs(x[k]);
        // The input is compared with the envelope after its decay, so a steady level is topped up
        // again and again. Each attack also renews half: a small rise from 0.2 puts half near 0.1,
        // and the next release starts fast again.
        if (magnitude > e) {
            e = e + attack * (magnitude - e);
            half = 0.5f * e;
        }
        env[k] = e;
    }
    void keep()
    {
        fx.glideDb_ = glide;
        fx.env_ = e;
        fx.halfPeak_ = half;
    }

    fxLA2AComp& fx;
    const float* x;
    float *env, *glideOct;
    float glide, e, half;
    const float thres, attack, fast, slow;
    const bool glideSettled;
};

// The output gain and the high-pass.
struct fxLA2AComp::Output {
    explicit Output(const compressor::Channel<fxLA2AComp>& c)
        : fx(*c.fx), x(c.x), y(c.y), gain(fx.envelope_.data()), sG(fx.smoothedGain_), target(fx.gain_),
          gainSettled(glide::settled(sG, target, 0.01f)), highPass(fx.highPass_.highPassSampler())
    {
    }
    void step(int k)
    {
        // When the gain has settled sG is left alone, but the high-pass still needs its previous
        // sample, so this pass has no separate steady loop.
        if (!gainSettled)
            sG = sG + 0.01f * (target - sG);
        y[k] = highPass.step(gain[k] * x[k] * sG);
    }
    void keep()
    {
        fx.smoothedGain_ = sG;
        // The sampler has run on state of its own, which must go back into the filter for the next
        // block to continue it.
        fx.highPass_.keepState(highPass);
    }

    fxLA2AComp& fx;
    const float* x;
    float* y;
    const float* gain;
    float sG;
    const float target;
    const bool gainSettled;
    FiltOnePole::HighPassSampler highPass;
};

// Output peaks over 50 ms windows; the sample after a full window moves the
// meter 40 % toward the window's peak and is not measured.
struct fxLA2AComp::Meter {
    explicit Meter(const compressor::Channel<fxLA2AComp>& c)
        : fx(*c.fx), y(c.y), window(0.05f * fx.rate()), count(fx.meterCount_), peak(fx.meterPeak_),
          meter(fx.outputMeter_.load(std::memory_order_relaxed))
    {
    }
    void step(int k)
    {
        if (static_cast<float>(count) < window) {
            peak = std::max(peak, std::fabs(y[k]));
            ++count;
        } else {
            // From a reading of 0 dB, a window peak of 0.1 (-20 dB) moves the meter to -8 dB and
            // the next equal one to -12.8 dB. The floor of 0.00001 holds silence at -100 dB, where
            // a zero peak would have no finite logarithm.
            meter = meter + 0.4f * (gainToDb(std::max(peak, 0.00001f)) - meter);
            peak = 0.00001f;
            count = 0;
        }
    }
    void keep()
    {
        fx.meterCount_ = count;
        fx.meterPeak_ = peak;
        // Stored once per block whether or not a window ended; the constructor reads it back as
        // the starting point, so nothing else should write it.
        fx.outputMeter_.store(meter, std::memory_order_relaxed);
    }

    fxLA2AComp& fx;
    const float* y;
    const float window;
    int count;
    float peak, meter;
};

template <class... Channels>
void fxLA2AComp::blocks(int n, const Channels&... channels)
{
    // The optical cell's recursion first, then the block's logarithms and
    // powers in vector lanes, then the output's recursions, the tube curve
    // in vector lanes and the meter.
    compressor::runLanes<Cell>(n, channels...);
    for (fxLA2AComp* fx : {channels.fx...}) {
        float* gain = fx->envelope_.data();
        // LIMIT at 95:1 gives an exponent of about -0.99, which holds the level almost at the
        // threshold; COMPRESS at 2:1 gives -0.5, so 10 dB over becomes 5.
        dynamics::thresholdGains(gain, fx->glide_.data(), fx->thresDb_ * fastmath::kOctavesPerDb,
                                 1.0f / fx->ratio_ - 1.0f, gain, n);
        fx->reduction_.publish(gain[n - 1]);
    }
    compressor::runLanes<Output>(n, channels...);
    // Runs in place between Output and Meter, so the curve is driven by the gain knob and the
    // meter includes its effect.
    for (const auto& c : {channels...})
        c.fx->tube_.poly4BiasProcess(c.y, c.y, static_cast<unsigned>(n));
    compressor::runLanes<Meter>(n, channels...);
}

int fxLA2AComp::realtimeDataSize(int dataId)
{
    return dataId >= 0 && dataId < 3 ? 4 : 0;
}

bool fxLA2AComp::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    // Tested before the switch because reading the reduction moves that meter; a call with an
    // unusable buffer leaves it where it was.
    if (buffer == nullptr || bufferSize < 4)
        return false;
    switch (dataId) {
    // Items 0 and 2 show one reading against two references: -6 dB reads -16 here and -10 in item
    // 2.
    case 0: return compressor::writeMeter(buffer, bufferSize, compressor::clampedTo(outputMeterDb() - 10.0f, -20.0f, 3.0f));
    case 1: return compressor::writeMeter(buffer, bufferSize, compressor::clampedTo(reduction_.read(), -100.0f, 0.0f));
    case 2: return compressor::writeMeter(buffer, bufferSize, compressor::clampedTo(outputMeterDb() - 4.0f, -20.0f, 3.0f));
    default: return false;
    }
}
