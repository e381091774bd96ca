/*
 * Gates one channel with a single gain derived from three band gates, and can set its own
 * threshold from the level of the input. Parameter writes become stored values, coefficients and a
 * counted learning word; takeRequests picks up that word and the threshold at the head of each
 * block. While learning runs, block outputs silence and moves the threshold with the running mean
 * of the block RMS. Otherwise it filters the input into three bands, turns each band into a gain
 * curve and mixes the curves into one gain. onSampleRateChanged sizes the buffers and must have
 * run before process.
 */
#include "NoiseGate/fxGlobalNoiseGate.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Natural log of 1000, the number of time constants a one-pole needs to decay by 60 dB.
constexpr float kLn1000 = 6.9077554f;
// Growth of the RMS from one block to the next that counts as a jump, about 12 dB.
constexpr float kAttackRatio = 4.0f;

// Corner law of the attack and release parameters: fc = slope x + offset Hz.
struct TimeLaw {
    fxGlobalNoiseGate::Band band;
    bool attack;
    float slope, offset;
    // Wide format with exactly one float conversion, which receives the seconds from timeSeconds.
    const wchar_t* text;
};

// The default case is the high release and also catches any index without a time law, so callers
// must have ruled those out.
TimeLaw timeLaw(int index)
{
    switch (index) {
    case fxGlobalNoiseGate::kLowAttack: return {fxGlobalNoiseGate::kLow, true, 100.0f, 50.0f, L"atk (L) %.3f sec"};
    case fxGlobalNoiseGate::kMidAttack: return {fxGlobalNoiseGate::kMid, true, 200.0f, 100.0f, L"atk (M) %.3f sec"};
    case fxGlobalNoiseGate::kHighAttack: return {fxGlobalNoiseGate::kHigh, true, 400.0f, 200.0f, L"atk (H) %.3f sec"};
    case fxGlobalNoiseGate::kLowRelease: return {fxGlobalNoiseGate::kLow, false, 20.0f, 0.53f, L"rls (L) %.3f sec"};
    case fxGlobalNoiseGate::kMidRelease: return {fxGlobalNoiseGate::kMid, false, 30.0f, 0.53f, L"rls (M) %.3f sec"};
    default: return {fxGlobalNoiseGate::kHigh, false, 60.0f, 0.53f, L"rls (H) %.3f sec"};
    }
}

// Time for a one-pole with this corner to fall by 60 dB. The low attack at 1 has a corner of 150
// Hz, which gives 6.9078 / (2 pi 150), about 0.0073 s.
float timeSeconds(const TimeLaw& law, float x)
{
    return kLn1000 / (2.0f * LibCommon::pi * (law.slope * x + law.offset));
}

// Ratio of the lower to the upper threshold: 0.75 means 45 dB down, a factor of 0.0056234.
float offsetFactor(float x)
{
    return std::pow(10.0f, -60.0f * x / 20.0f);
}

// Needs n of at least 1, since 0 samples would divide 0 by 0. Summing in double keeps small
// squares from being lost in a long block.
double rms(const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
    return std::sqrt(sum / static_cast<double>(n));
}

// Set from the application's thread while the audio thread reads them; the
// audio thread rewrites the threshold pair and the learning switch.
constexpr FxParam kParams[] = {
    {.name = "Threshold", .defaultValue = 0.01f},
    {.name = "Threshold dB", .defaultValue = 96.0f * 0.01f - 96.0f},
    {.name = "Low Attack", .defaultValue = 1.0f},
    {.name = "Mid Attack", .defaultValue = 1.0f},
    {.name = "High Attack", .defaultValue = 1.0f},
    {.name = "Low Release", .defaultValue = 0.62f},
    {.name = "Mid Release", .defaultValue = 0.7f},
    {.name = "High Release", .defaultValue = 0.74f},
    {.name = "Offset", .defaultValue = 0.75f},
    {.name = "Expansion", .defaultValue = 0.1667f},
    {.name = "Variance Scalar", .defaultValue = 0.0f},
    {.name = "Learning", .defaultValue = 0.0f, .choices = kSwitchValues},
    {.name = "Attack Detect", .defaultValue = 0.0f, .choices = kSwitchValues},
};

} // namespace

// Count in the upper 32 bits, the float's bits in the lower, so one atomic exchange changes both
// and a reader can't pair a new count with an old value.
std::uint64_t fxGlobalNoiseGate::packLearning(std::uint32_t count, float value)
{
    return (static_cast<std::uint64_t>(count) << 32) | std::bit_cast<std::uint32_t>(value);
}

float fxGlobalNoiseGate::learningValue(std::uint64_t word)
{
    return std::bit_cast<float>(static_cast<std::uint32_t>(word & 0xffffffffu));
}

fxGlobalNoiseGate::fxGlobalNoiseGate()
    : FxFrame(kParams, Storage::Shared)
{
    // The threshold in dB follows from the threshold.
    setParameter(kThreshold, 0.01f);
    setParameter(kLowAttack, 1.0f);
    setParameter(kMidAttack, 1.0f);
    setParameter(kHighAttack, 1.0f);
    setParameter(kLowRelease, 0.62f);
    setParameter(kMidRelease, 0.7f);
    setParameter(kHighRelease, 0.74f);
    setParameter(kOffset, 0.75f);
    setParameter(kExpansion, 0.1667f);
    setParameter(kVarianceScalar, 0.0f);
    setParameter(kLearning, 0.0f);
    setParameter(kAttackDetect, 0.0f);
    onSampleRateChanged();
}

void fxGlobalNoiseGate::applyParameter(int index, float value)
{
    switch (index) {
    case kThreshold:
        // The pair is stored together; the audio thread derives the linear
        // threshold from it at its next block.
        storeValue(kThresholdDb, 96.0f * finiteOr(value, 0.0f) - 96.0f);
        break;
    // The inverse of the case above: -48 dB is stored as 0.5.
    case kThresholdDb:
        storeValue(kThreshold, (value + 96.0f) / 96.0f);
        break;
    case kLearning: {
        std::uint64_t word = learningWord_.load(std::memory_order_relaxed);
        // Raising the count with every write makes a repeated 1 a fresh request. The release order
        // pairs with the acquire load in takeRequests.
        while (!learningWord_.compare_exchange_weak(word, packLearning(static_cast<std::uint32_t>(word >> 32) + 1u, value),
                                                    std::memory_order_release, std::memory_order_relaxed)) {
        }
        // Stored again after the word: a clearing by the audio thread in
        // between does not stand.
        storeValue(kLearning, value);
        break;
    }
    case kOffset:
        offset_ = boundedValue(offsetFactor(value), 0.0f, 1.0f, 0.0056234f);
        break;
    // The default 0.1667 gives an exponent of about 1.5.
    case kExpansion:
        exponent_ = boundedValue(3.0f * value + 1.0f, 0.1f, 40.0f, 1.5f);
        break;
    case kVarianceScalar:
        variance_ = boundedValue(10.0f * value, 0.0f, 10.0f);
        break;
    case kAttackDetect:
        attackDetect_ = value > 0.5f;
        break;
    default:
        applyTimes(index, value);
        break;
    }
}

// Turns the knob into a time and the time into a per-sample smoothing coefficient, with t as the
// time constant. At 48000 Hz a t of 0.00733 s spans about 352 samples and gives c of about 0.0028.
void fxGlobalNoiseGate::applyTimes(int index, float value)
{
    const TimeLaw law = timeLaw(index);
    const float t = timeSeconds(law, value);
    const float wholeRate = static_cast<float>(static_cast<int>(rate()));
    // A corner at or below 0 Hz (values below the range) would give a
    // coefficient outside 0..1, and a gain that runs away.
    const float c = boundedValue(1.0f - std::exp(-1.0f / (wholeRate * t)), 0.0f, 1.0f, 1.0f);
    BandGate& b = bands_[law.band];
    if (law.attack) {
        b.attack = c;
        b.attackTime = t;
    } else {
        b.release = c;
        b.releaseTime = t;
    }
}

// The threshold pair is bounded on reading because the store can hold values outside the range:
// learning from pure silence takes the log of 0 and stores minus infinity. The learning switch is
// read from the word, which decides between the application's write and the audio thread's
// clearing.
float fxGlobalNoiseGate::getParameter(int index)
{
    const float v = value(index);
    if (index == kThreshold)
        return boundedUnit(v);
    if (index == kThresholdDb)
        return boundedValue(v, -96.0f, 0.0f);
    if (index == kLearning)
        return learningValue(learningWord_.load(std::memory_order_acquire));
    return v;
}

std::wstring fxGlobalNoiseGate::getParameterText(int index)
{
    // Without this check an unknown index would end in the default case below and be worded as a
    // high release.
    if (!validIndex(index))
        return FxFrame::getParameterText(index);
    const float v = value(index);
    switch (index) {
    case kThreshold:
        return wstringWithFormat(L"%0.4f", v);
    case kThresholdDb:
        return wstringWithFormat(L"%2.2fdB", v);
    case kOffset:
        return wstringWithFormat(L"Thresh Offset: %.1fdB", -20.0f * std::log10(offsetFactor(v)));
    case kExpansion:
        return wstringWithFormat(L"Expansion: %.1f", 3.0f * v + 1.0f);
    case kVarianceScalar:
        return wstringWithFormat(L"Var Scalar: %.1f", 10.0f * v);
    case kLearning:
        return getParameter(kLearning) > 0.5f ? L"learning" : L"finish";
    case kAttackDetect:
        return wstringWithFormat(L"%s", v > 0.5f ? "atk detect on" : "atk detect off");
    default: {
        const TimeLaw law = timeLaw(index);
        return wstringWithFormat(law.text, timeSeconds(law, v));
    }
    }
}

void fxGlobalNoiseGate::onSampleRateChanged()
{
    const float fs = rate();
    humCut_.setPK(-18.0f, 60.0f, 8.0f, fs);
    detectHigh_.setHS(-72.0f, 7350.0f, 4.0f, fs);
    detectMid_.setHS(-72.0f, 1230.0f, 4.0f, fs);
    reapply({kThreshold, kThresholdDb, kOffset, kExpansion, kVarianceScalar, kLowRelease, kMidRelease, kHighRelease,
             kLowAttack, kMidAttack, kHighAttack, kLearning, kAttackDetect});
    // The distance to the target shrinks to 0.001 in half a second, which is also where block
    // snaps to the target, so a full fade takes about 0.5 s.
    fadeCoefficient_ = 1.0f - std::pow(0.001f, 1.0f / (0.5f * fs));
    const int n = maxBlockSize();
    for (AutoBuffer* b : {&x_, &highBand_, &midBand_, &lowBand_, &d_, &e_})
        b->resizeTo(n);
    // Comes last because the band records copy offset_ and exponent_, which have to be up to date
    // by then.
    takeRequests();
}

void fxGlobalNoiseGate::reset()
{
    for (FiltBiquad* f : {&humCut_, &detectHigh_, &detectMid_})
        f->clearHistory();
}

// Compares only the counts, so several writes between two blocks collapse into the last one. A new
// request drops a half-finished mean. Starting to learn sets the fade gain to 0, so the sound
// fades in from silence once learning ends, whether by itself or by a stop.
void fxGlobalNoiseGate::takeRequests()
{
    const std::uint64_t word = learningWord_.load(std::memory_order_acquire);
    const auto count = static_cast<std::uint32_t>(word >> 32);
    if (count != learningSeen_) {
        learningSeen_ = count;
        learned_ = 0;
        rmsTotal_ = 0.0f;
        fadeTarget_ = 1.0f;
        learning_ = learningValue(word) > 0.5f;
        if (learning_)
            fadeGain_ = 0.0f;
    }
    updateBandThresholds();
}

// Runs at every block, so changes to the offset and the exponent reach the bands here as well, not
// just the threshold.
void fxGlobalNoiseGate::updateBandThresholds()
{
    threshold_ = std::pow(10.0f, value(kThresholdDb) / 20.0f);
    for (BandGate& b : bands_) {
        b.upper = threshold_;
        b.lower = threshold_ * offset_;
        b.exponent = exponent_;
    }
}

// Stores both forms itself, then updates the bands at once instead of waiting for the next block.
void fxGlobalNoiseGate::storeThreshold(float value)
{
    storeValue(kThreshold, value);
    storeValue(kThresholdDb, 96.0f * value - 96.0f);
    updateBandThresholds();
}

void fxGlobalNoiseGate::endLearning()
{
    learning_ = false;
    learned_ = 0;
    rmsTotal_ = 0.0f;
    fadeTarget_ = 1.0f;
    // Clears the stored 1 unless the application wrote parameter 11 again
    // meanwhile: then its write stands and is taken up at the next block.
    std::uint64_t word = learningWord_.load(std::memory_order_acquire);
    // The cleared word keeps the same count, so takeRequests does not mistake it for a new
    // request.
    if (static_cast<std::uint32_t>(word >> 32) == learningSeen_
        && learningWord_.compare_exchange_strong(word, packLearning(learningSeen_, 0.0f), std::memory_order_acq_rel))
        storeValue(kLearning, 0.0f);
}

// Half a second in blocks, rounded up: 48000 Hz with blocks of 512 gives 46.875, so 47.
int fxGlobalNoiseGate::learningBlocks(float rate, int blockLength)
{
    return static_cast<int>(std::ceil(0.5f * rate / static_cast<float>(blockLength)));
}

float fxGlobalNoiseGate::calculateEnergyDistribution(float low, float mid, float high, float& wLow, float& wMid,
                                                     float& wHigh)
{
    const float sum = high + mid + low;
    // Near silence the shares would be noise or 0 / 0, so they are set even and the deviation to
    // 0.
    if (sum < 0.000001f) {
        wLow = wMid = wHigh = 1.0f / 3.0f;
        return 0.0f;
    }
    wHigh = high / sum;
    wMid = mid / sum;
    wLow = low / sum;
    const float third = 1.0f / 3.0f;
    // Ranges from 0 for equal bands to 2/3 when one band holds everything: 4/9 + 1/9 + 1/9.
    return (wHigh - third) * (wHigh - third) + (wMid - third) * (wMid - third) + (wLow - third) * (wLow - third);
}

void fxGlobalNoiseGate::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        const int longest = maxBlockSize();
        // The work buffers hold maxBlockSize() samples, so longer input is cut up: 1200 samples
        // with a limit of 512 run as 512, 512 and 176.
        for (int done = 0; done < param.iNumSamples; done += longest) {
            const int n = std::min(longest, param.iNumSamples - done);
            block(param.inputs[0] + done, param.outputs[0] + done, n);
        }
    });
}

void fxGlobalNoiseGate::block(const float* in, float* out, int n)
{
    takeRequests();
    float* x0 = const_cast<float*>(in); // the fade-in scales the input in place

    if (learning_ || attackDetect_) {
        const auto r = static_cast<float>(rms(x0, n));
        // After a block of RMS 0, anything above 0 is a jump; this also avoids dividing by 0.
        const bool jump = previousRms_ == 0.0f ? r > 0.0f : r / previousRms_ > kAttackRatio;
        // Ending here, before the RMS is added, keeps the attack out of the mean and lets this
        // same block pass through the gate.
        if (attackDetect_ && learning_ && jump)
            endLearning();
        previousRms_ = r;
        if (learning_) {
            if (learned_ < learningBlocks(rate(), n)) {
                ++learned_;
                rmsTotal_ += r;
                const float mean = rmsTotal_ / static_cast<float>(learned_);
                // The threshold sits at 6 times the mean RMS, about 15.6 dB above it. A mean of
                // 0.001 gives -44.4 dB, stored as about 0.537.
                const float db = 20.0f * std::log10(6.0f * mean);
                storeThreshold((db + 96.0f) / 96.0f);
                std::fill_n(out, n, 0.0f);
                return;
            }
            // Enough blocks are in, so this one is already gated with the learned threshold.
            endLearning();
        }
    }

    if (fadeGain_ < 1.0f) {
        float g = fadeGain_;
        for (int i = 0; i < n; ++i) {
            if (std::fabs(fadeTarget_ - g) <= 0.001f)
                g = fadeTarget_;
            else
                g += (fadeTarget_ - g) * fadeCoefficient_;
            x0[i] *= g;
        }
        fadeGain_ = g;
    }

    float* x = x_.data;
    float* high = highBand_.data;
    float* mid = midBand_.data;
    float* low = lowBand_.data;
    float* dd = d_.data;
    float* ee = e_.data;
    // The output pair has the detection pair's settings and input from the
    // start, so its outputs D and E are the detection pair's A and C, value
    // for value: one pair serves both. The three filters run in one loop
    // (each with its block form's arithmetic), so their recursions overlap.
    FiltBiquad::Sampler hum = humCut_.sampler();
    FiltBiquad::Sampler shelfHigh = detectHigh_.sampler();
    FiltBiquad::Sampler shelfMid = detectMid_.sampler();
    for (int i = 0; i < n; ++i) {
        const float xi = hum.step(x0[i]);
        const float a = shelfHigh.step(xi); // A = D
        const float c = shelfMid.step(xi);  // C = E
        x[i] = xi;
        dd[i] = a;
        ee[i] = c;
        // Each shelf takes 72 dB off above its corner and so acts as a low-pass. The differences
        // make the bands, which add up to xi again.
        high[i] = xi - a;
        mid[i] = a - c;
        low[i] = c;
    }
    // The samplers are working copies; without writing their state back, the next block would not
    // continue from this one.
    humCut_.keepState(hum);
    detectHigh_.keepState(shelfHigh);
    detectMid_.keepState(shelfMid);

    for (int b = 0; b < kNumBands; ++b) {
        BandGate& gate = bands_[static_cast<size_t>(b)];
        float* band = b == kHigh ? high : (b == kMid ? mid : low);
        const float upper = gate.upper, lower = gate.lower, span = gate.upper - gate.lower;
        const float a = gate.attack, d = gate.release;
        float g = gate.gain;
        for (int i = 0; i < n; ++i) {
            const float v = std::fabs(band[i]);
            // At or above the upper threshold the gain heads for 1 at the attack rate. Between the
            // thresholds it heads for a power of the position, at the release rate: with 0.0001
            // and 0.01, a level of 0.00505 lies halfway and aims at 0.5^1.5, about 0.354. Below,
            // it decays to 0. With an offset of 0 both thresholds coincide, the middle branch is
            // never taken and span is not divided by.
            if (v >= upper)
                g = std::min(g + a * (1.0f - g), 1.0f);
            else if (v >= lower)
                g = d * std::pow((v - lower) / span, gate.exponent) + (1.0f - d) * g;
            else
                g = (1.0f - d) * g;
            // The band's samples are replaced by its gains, which is why the sums and the output
            // below rebuild the bands from x, dd and ee.
            band[i] = g;
        }
        gate.gain = g;
    }

    double sumH = 0.0, sumM = 0.0, sumL = 0.0;
    for (int i = 0; i < n; ++i) {
        const float h = x[i] - dd[i], m = dd[i] - ee[i], l = ee[i];
        sumH += static_cast<double>(h) * h;
        sumM += static_cast<double>(m) * m;
        sumL += static_cast<double>(l) * l;
    }
    const auto count = static_cast<double>(n);
    float wLow = 0.0f, wMid = 0.0f, wHigh = 0.0f;
    const float deviation = calculateEnergyDistribution(static_cast<float>(std::sqrt(sumL / count)),
                                                        static_cast<float>(std::sqrt(sumM / count)),
                                                        static_cast<float>(std::sqrt(sumH / count)), wLow, wMid, wHigh);
    // Share of the energy-weighted mix, at most 0.9 so the plain mean of the gains keeps a tenth.
    // A variance scalar of 0 leaves the plain mean alone.
    const float m = std::min(deviation * variance_, 0.9f);
    for (int i = 0; i < n; ++i) {
        const float g = m * (wHigh * high[i] + wMid * mid[i] + wLow * low[i])
                        + (1.0f - m) * ((high[i] + mid[i] + low[i]) / 3.0f);
        // The three terms add up to g times x, so all bands get the same gain.
        out[i] = g * (x[i] - dd[i]) + g * (dd[i] - ee[i]) + g * ee[i];
    }
}
