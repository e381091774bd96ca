/*
 * Builds a driven spring reverb from a clipping preamp, a spring engine, early taps, an echo and a
 * network tail. The preamp's output feeds the spring, and both together feed the early taps, whose
 * output feeds the echo; the tail takes the mix and the echo. The wet sum is filtered, ducked
 * under the untouched input and blended with it. Size, decay and hold depend on each other, so
 * changing one recomputes the others' results. Line lengths must be set before the size is
 * applied, because the taps are clamped to them.
 */
#include "Reverb/SpringReverb/FxLoFiSpringReverb.h"

#include "Common/filters/ChannelSeries.h"
#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/LaneMath.h"
#include "Common/ParamBounds.h"
#include "Reverb/ReverbCore/TapEcho.h"
#include "Reverb/ReverbCore/TapRing.h"
#include "Reverb/ReverbCore/WetDucking.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Weights of the early taps and the tail in the wet sum, where the spring's own output is added at
// unity.
constexpr float kEarlyLevel = 3.0f;
constexpr float kTailLevel = 0.25f;
constexpr float kWetOutput = 0.5f;
// This is -8 dB: 10 to the power -0.4.
constexpr float kDuckInputGain = 0.39810717f;
// The spring's share in the signal that feeds the early taps and the tail, apart from its direct
// place in the wet sum.
constexpr float kSpringLevel = 1.0f;
constexpr int kOversampling = 2;
// Far beyond anything a played signal leaves in the tail (full scale is 1).
constexpr float kOverload = 1000.0f;

// One gain for each early tap, in the order of kEarlyTapBase.
constexpr float kEarlyGains[6] = {0.1319f, 0.05215757f, 0.05201564f, 0.05070284f, 0.04931906f, 0.04516774f};

float below(float hz, float rate)
{
    return clampBelowNyquist(hz, rate);
}

// Zeroes the samples but keeps the length, so tap lengths clamped to it stay valid.
void clearLine(std::vector<float>& v)
{
    std::fill(v.begin(), v.end(), 0.0f);
}

// The tone and hold switches offer the host a continuous range, not their
// two values: kept, hosts and stored automation read them that way.
constexpr const wchar_t* kToneLabels[] = {L"Tone Dark", L"Tone Bright"};
constexpr const wchar_t* kHoldLabels[] = {L"Hold OFF", L"Hold ON"};
constexpr FxParam kParams[] = {
    {.name = "Decay", .defaultValue = 0.68f},
    {.name = "Size", .defaultValue = 0.68f},
    {.name = "Tone", .defaultValue = 1.0f, .labels = kToneLabels, .labelRule = LabelRule::FromHalf},
    {.name = "Mix", .defaultValue = 0.55f},
    {.name = "Drive", .defaultValue = 0.4f},
    {.name = "Hold", .defaultValue = 0.0f, .labels = kHoldLabels},
};

// The clipper's curve: a soft knee above l and below o, straight between.
struct ClipCurve {
    // l and o are where the upper and lower knees begin. At distance d past l the output is l + ka
    // d / (kc d + kb); kd, ke and kf do the same below o with the sign turned. The members' order
    // matters, since preampProcess fills them by position.
    float l, o, ka, kb, kc, kd, ke, kf;
};

// The gain and the clipper over the oversampled block, a register of the
// set's width at a time: both knees are computed in every lane and the one
// the scalar branches would take is kept, each lane with the branches' own
// float operations (a played signal crosses the knees too often for the
// branches to be predicted). The rest one by one through the same steps.
template <platform::Isa isa>
[[gnu::always_inline]] inline void clipLanes(float* x, int n, float gain, const ClipCurve& k)
{
    using V = platform::FloatsOf<isa>;
    constexpr int width = platform::lanesOf(isa);
    int i = 0;
    for (; i + width <= n; i += width) {
        const V y = platform::loadFloats<isa>(x + i) * gain;
        // Both knees are computed even where they do not apply, and there a divisor can reach
        // zero, as at y = l - kb with kc = 1. The infinity or NaN that results is dropped by the
        // select below.
        const V above = k.l + k.ka * (y - k.l) / ((y - k.l) * k.kc + k.kb);
        const V below = k.o + k.kd * (y - k.o) / (-(y - k.o) * k.kf + k.ke);
        // A NaN fails both comparisons and passes through as it is, as in the scalar loop.
        const V v = lanes::select<V>(y > k.l, above, lanes::select<V>(y < k.o, below, y));
        platform::storeFloats<isa>(x + i, v);
    }
    // Fewer samples than a register are left here, and they must follow the same formulas, or the
    // sound would depend on the block length.
    for (; i < n; ++i) {
        const float y = x[i] * gain;
        if (y > k.l)
            x[i] = k.l + k.ka * (y - k.l) / ((y - k.l) * k.kc + k.kb);
        else if (y < k.o)
            x[i] = k.o + k.kd * (y - k.o) / (-(y - k.o) * k.kf + k.ke);
        else
            x[i] = y;
    }
}

[[gnu::flatten]] void clipBaseline(float* x, int n, float gain, const ClipCurve& k)
{
    clipLanes<platform::Isa::Baseline>(x, n, gain, k);
}
[[gnu::target("avx2"), gnu::flatten]] void clipAvx2(float* x, int n, float gain, const ClipCurve& k)
{
    clipLanes<platform::Isa::Avx2>(x, n, gain, k);
}
[[gnu::target("avx512f"), gnu::flatten]] void clipAvx512(float* x, int n, float gain, const ClipCurve& k)
{
    clipLanes<platform::Isa::Avx512>(x, n, gain, k);
}

const platform::Kernel<void(float*, int, float, const ClipCurve&)> clipKernel("LoFiSpring.clip", clipBaseline,
                                                                              clipAvx2, clipAvx512);

} // namespace

FxLoFiSpringReverb::FxLoFiSpringReverb()
    : StereoFrame(kParams, Storage::AsGiven)
    , spring_(SpringCore::Tail::Network, 200.0f, 1.0f)
{
    initSpring();
    initPreamp();
    // Sizes the delay lines and then applies the parameters; applySize takes its tap limits from
    // those sizes.
    onSampleRateChanged();
}

void FxLoFiSpringReverb::initSpring()
{
    spring_.prepare(rate(), maxBlockSize());
    spring_.setBareOutput();
    spring_.setSpringEqExtension(true);
    // 1323 samples are 60 ms at the spring's internal 22050 Hz.
    spring_.setTargetDelay(1323.0f);
    spring_.setFeedback(0.65f);
    spring_.setWeights(3.5f, 3.0f);
    // Gives the network the loop gain that applyDecay last computed.
    spring_.network().setParameter(2, springLoop_);
    spring_.restartLine();
}

void FxLoFiSpringReverb::initPreamp()
{
    const float fs = rate();
    for (int c = 0; c < 2; ++c) {
        const auto side = static_cast<size_t>(c);
        for (FiltAliasing* f : {&upFilter_[side], &downFilter_[side]}) {
            // The up and down filters need the same factor as the buffer reserved below and the
            // clip length in preampProcess.
            f->setUpSampleFactor(kOversampling, fs);
            f->reserveBlock(maxBlockSize());
        }
        inHighPass_[side].setHPF(5.0f, fs);
        outHighPass_[side].setHPF(5.0f, fs);
        driveLowShelf_[side].setLS(0.0f, 480.0f, 1.5f, fs);
        driveHighShelf_[side].setHS(0.0f, below(4000.0f, fs), 3.0f, fs);
    }
    oversampled_.reserve(kOversampling * maxBlockSize());
    // A neutral start: these limits and knees are what applyDrive gives for a drive of 0, and the
    // shelves above stand at 0 dB.
    hi_ = 10.0f;
    lo_ = -10.0f;
    l_ = 9.9f;
    o_ = -9.9f;
}

// Turns the decay into the echo gain, the loop gains of both networks and the ducking depth. It
// reads the last size and the hold flag, so applySize calls it again after either changes.
void FxLoFiSpringReverb::applyDecay(float vd)
{
    const float vs = lastSize_;
    // Below 0.3 everything that recirculates is scaled down towards zero: a decay of 0.15 gives b
    // = 0.5. Hold overrides this.
    float b = static_cast<double>(vd) < 0.3 ? vd / 0.3f : 1.0f;
    if (hold_)
        b = 1.0f;
    // The control reaches 0.75 at most, and hold goes beyond it to 0.95 whatever the decay says.
    const float x = hold_ ? 0.95f : 0.75f * vd;
    duckDepth_ = 0.8f * x + 0.2f;
    // A decay of 0.68 gives x = 0.51 and e of about 0.712, hence an echo gain near 0.797 and, at
    // size 0.68, a tail loop near 0.754. Under hold e is about 0.981 and the same tail loop about
    // 0.974, still under 1.
    const float e = -0.2210745f * x * x * x * x + 0.9410628f * x * x * x - 1.8343599f * x * x + 2.1152706f * x;
    echoGain_ = (0.699f * e + 0.3f) * b;
    tailLoop_ = ((0.99f - 0.25f * vs) * e + 0.25f * vs) * b;
    tail_.setParameter(2, tailLoop_);
    // The spring's loop follows only b, so it stays at 0.3 for any decay from 0.3 up.
    springLoop_ = 0.3f * b;
    spring_.network().setParameter(2, springLoop_);
}

// Sets the tap lengths, the drive level and the networks' damping from the size, then has the
// decay worked out again.
void FxLoFiSpringReverb::applySize(float v)
{
    const double fs = rate();
    const double o = 9.0 * static_cast<double>(v) + 1.0;
    // The longest tap is one less than the line, which keeps each read inside the ring and meets
    // the tap ring's condition for its vector path.
    const int earlyLongest = static_cast<int>(early_[0].data.size()) - 1;
    const int echoLongest = static_cast<int>(echo_[0].data.size()) - 1;
    for (int k = 0; k < 6; ++k) {
        // The first early tap keeps its place and the other five spread by 1 to 10. At size 0.68
        // the factor is 7.12, so the base of 149 becomes 1061 samples at 44.1 kHz.
        const double scale = k == 0 ? 1.0 : o;
        earlyTaps_[static_cast<size_t>(k)] =
            std::clamp(roundedSamples(static_cast<double>(kEarlyTapBase[k]) * scale * fs / 44100.0), 0, earlyLongest);
    }
    // Both halves meet at 1 for a size of 0.5; the ends are 0.2 and 2.5.
    const float spacing = v <= 0.5f ? 1.6f * v + 0.2f : 3.0f * v - 0.5f;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
            echoTaps_[static_cast<size_t>(c)][static_cast<size_t>(k)] = std::clamp(
                roundedSamples(static_cast<double>(spacing) * kTapEchoBase[c][k] * fs / 44100.0), 0, echoLongest);
    // From -18 dB at the smallest size to -6 dB at the largest.
    driveLevel_ = dbToGain(-12.0f * (1.0f - v) - 6.0f);
    float dc = 1.0f, hf = 1.0f;
    // Hold leaves both values at 1. Otherwise the two branches meet at 1 for v = 0.5, and a size
    // of 0.68 gives 1.36 and 1.18.
    if (!hold_) {
        if (v < 0.5f) {
            dc = hf = 1.7f * v + 0.15f;
        } else {
            dc = 2.0f * v;
            hf = v + 0.5f;
        }
    }
    for (FDNverb* network : {&tail_, &spring_.network()}) {
        network->setParameter(3, dc);
        network->setParameter(4, hf);
    }
    // Must be stored before the call below, since applyDecay reads it for the tail loop.
    lastSize_ = v;
    applyDecay(boundedUnit(value(kDecay)));
}

// Retunes both channels' tone filters between two fixed voicings. Dark brings the high shelf and
// the first low-pass down in frequency; the low shelf is the same in both.
void FxLoFiSpringReverb::applyTone(float v)
{
    const bool dark = v < 0.5f;
    const float fs = rate();
    for (auto& set : toneFilters_) {
        set[0].setHS(dark ? -49.0f : -48.5f, below(dark ? 7420.0f : 11195.0f, fs), 4.0f, fs);
        set[1].setLP(0.0f, below(dark ? 2400.0f : 4715.0f, fs), 0.7f, fs);
        set[2].setLS(-3.6f, 300.0f, 2.2f, fs);
        set[3].setLP(0.0f, below(dark ? 5200.0f : 5000.0f, fs), 0.7f, fs);
    }
}

// Splits the drive into quarters, with a running from 0 to 1 in each. The gain climbs through 6,
// 12 and 24 to 36 dB at the quarters' ends, and every value meets its neighbour there, so a sweep
// has no jump. A drive of 0.4 gives a = 0.6, a gain of 9.6 dB and both shelves at -3.6 dB.
void FxLoFiSpringReverb::applyDrive(float d)
{
    float a = 0.0f, g = 0.0f, low = 0.0f, high = 0.0f;
    if (d <= 0.25f) {
        a = 4.0f * d;
        g = 6.0f * a;
        // The limits close in from 10 and -10 to 0.5 and -0.6, where they stay for the other three
        // quarters.
        hi_ = 10.0f - 9.5f * a;
        lo_ = 9.4f * a - 10.0f;
    } else {
        hi_ = 0.5f;
        lo_ = -0.6f;
        if (d <= 0.5f) {
            a = 4.0f * (d - 0.25f);
            g = 6.0f * a + 6.0f;
            low = high = -6.0f * a;
        } else if (d <= 0.75f) {
            a = 4.0f * (d - 0.5f);
            g = 12.0f * a + 12.0f;
            low = -6.0f;
            high = -6.0f - 6.0f * a;
        } else {
            a = 4.0f * (d - 0.75f);
            g = 12.0f * a + 24.0f;
            low = -6.0f;
            high = -12.0f;
        }
    }
    preGain_ = dbToGain(g);
    // The knee starts 0.1 inside the limit. With ka = kb and kc = 1 its slope is 1 where it begins
    // and the output approaches hi_ without reaching it: for a limit of 0.5, an input of 0.5 gives
    // 0.45.
    l_ = hi_ - 0.1f;
    ka_ = kb_ = hi_ - l_;
    kc_ = 1.0f;
    o_ = lo_ + 0.1f;
    // Comes to 0.1, because lo_ is -0.6 or lower, so the lower knee has the upper one's shape.
    kd_ = ke_ = std::fabs(lo_) - std::fabs(lo_ + 0.1f);
    kf_ = 1.0f;
    const float fs = rate();
    for (int c = 0; c < 2; ++c) {
        driveLowShelf_[static_cast<size_t>(c)].setLS(low, 200.0f, 1.5f, fs);
        driveHighShelf_[static_cast<size_t>(c)].setHS(high, below(4000.0f, fs), 3.0f, fs);
    }
}

void FxLoFiSpringReverb::applyParameter(int index, float x)
{
    const float v = boundedUnit(x);
    switch (index) {
    case kDecay:
        applyDecay(v);
        break;
    case kSize:
        applySize(v);
        break;
    case kTone:
        applyTone(v);
        break;
    case kMix:
        // Up to the middle only the wet level moves; beyond it the wet stays full while the dry
        // and the ducking fade.
        if (v <= 0.5f) {
            wetTarget_ = 2.0f * v;
            dryTarget_ = 1.0f;
            duckScale_ = 1.0f;
        } else {
            const float a = 2.0f * (v - 0.5f);
            wetTarget_ = 1.0f;
            // The mix of 0.55 gives a = 0.1 and a dry level near 0.959. The coefficients add up to
            // 0.998811, so at full wet a dry level of about 0.0012 remains.
            dryTarget_ = 1.0f - (0.3146793f * a * a + 0.3762384f * a + 0.1633570f * a * a * a +
                                 0.1445363f * a * a * a * a);
            duckScale_ = 1.0f - a;
        }
        break;
    case kDrive:
        applyDrive(v);
        break;
    case kHold:
        // The size's damping and the decay both follow the hold, whichever
        // is written last (the size applies the decay again).
        hold_ = x > 0.5f;
        applySize(boundedUnit(value(kSize)));
        break;
    default:
        break;
    }
}

// Rebuilds everything that depends on the rate: filters, line lengths, coefficients and block
// buffers. The parameters are applied last, because they need the new line sizes and replace the
// neutral preamp settings.
void FxLoFiSpringReverb::onSampleRateChanged()
{
    const float fs = rate();
    const double r = fs;
    initSpring();
    initPreamp();
    for (int c = 0; c < 2; ++c) {
        const auto side = static_cast<size_t>(c);
        echoShelf_[side].setLS(-6.0f, 40.0f, 3.0f, fs);
        echoPeak_[side].setPK(-1.1f, below(2500.0f, fs), 2.4f, fs);
        outputHighPass_[side].setHP(0.0f, 60.0f, 0.7f, fs);
        earlyShelf_[side].setHS(-12.5f, below(1424.0f, fs), 2.0f, fs);
        early_[side].data.assign(static_cast<size_t>(std::max(roundedSamples(0.2 * r), 2)), 0.0f);
        echo_[side].data.assign(static_cast<size_t>(std::max(roundedSamples(r), 2)), 0.0f);
        longEcho_[side].data.assign(static_cast<size_t>(std::max(roundedSamples(r), 2)), 0.0f);
        early_[side].write = echo_[side].write = longEcho_[side].write = 0;
        fedBack_[side] = 0.0f;
        auto& t = tailFilters_[side];
        t[0].setLP(0.0f, below(6500.0f, fs), 0.7f, fs);
        t[1].setLP(0.0f, below(6500.0f, fs), 0.7f, fs);
        t[2].setLS(-16.0f, 65.0f, 2.0f, fs);
        t[3].setHS(-26.0f, below(7000.0f, fs), 3.5f, fs);
        t[4].setPK(-9.0f, 472.0f, 2.2f, fs);
    }
    // About 363 ms: 16000 samples at 44.1 kHz, 17414 at 48 kHz.
    longDelay_ = std::clamp(static_cast<int>(16000.0f * fs / 44100.0f), 1,
                            static_cast<int>(longEcho_[0].data.size()) - 1);
    envelope_ = 0.0f;
    attack_ = onePoleCoefficient(0.0113f, fs);
    release_ = onePoleCoefficient(2.2676f, fs);
    tail_.prepare(fs, maxBlockSize());
    // Reserved for the largest block, since block resizes each of them on every call.
    for (AutoBuffer* b : {&dryL_, &dryR_, &mainL_, &mainR_, &wetL_, &wetR_, &tailIn_, &earlyL_, &earlyR_, &echoL_,
                          &echoR_, &springIn_, &springOut_})
        b->reserve(maxBlockSize());
    reset();
    reapplyAll();
}

void FxLoFiSpringReverb::reset()
{
    for (int c = 0; c < 2; ++c) {
        const auto side = static_cast<size_t>(c);
        for (Line* line : {&early_[side], &echo_[side], &longEcho_[side]}) {
            clearLine(line->data);
            line->write = 0;
        }
        fedBack_[side] = 0.0f;
    }
    // The levels restart from silence and glide to their targets in the next blocks.
    dryGain_ = wetGain_ = 0.0f;
    // The spring and both networks ring on; a state that is not finite, or
    // a network overloaded far beyond full scale, goes to rest.
    tail_.reset();
    tail_.clearStateBeyond(kOverload);
    spring_.clearNonFiniteState();
    spring_.network().clearStateBeyond(kOverload);
    // Written as a negated comparison so that a NaN is also cleared.
    if (!(std::fabs(envelope_) <= kOverload))
        envelope_ = 0.0f;
}

// The kernel's curve for one sample, from the current members and without the gain. A change to
// the formula has to be made in clipLanes as well.
float FxLoFiSpringReverb::clip(float y) const
{
    if (y > l_)
        return l_ + ka_ * (y - l_) / ((y - l_) * kc_ + kb_);
    if (y < o_)
        return o_ + kd_ * (y - o_) / (-(y - o_) * kf_ + ke_);
    return y;
}

// Filters, clips and filters again in place. The drive's shelves come before the clipper, so they
// shape what gets clipped, and the clipper runs at twice the rate.
void FxLoFiSpringReverb::preampProcess(float** x, int n, int channels)
{
    const auto count = static_cast<unsigned>(n);
    // One buffer serves both channels, which is why each is raised, clipped and lowered before the
    // next begins.
    float* up = oversampled_.resizeTo(kOversampling * n);
    const float gain = preGain_;
    FilterSeries before[2], after[2];
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        before[c].addHighPass(inHighPass_[side]);
        before[c].add(driveLowShelf_[side]);
        before[c].add(driveHighShelf_[side]);
        after[c].addHighPass(outHighPass_[side]);
    }
    processChannels(before, x, x, channels, n);
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        float* s = x[c];
        upFilter_[side].upSampleProcess(s, up, count);
        clipKernel(up, kOversampling * n, gain, ClipCurve{l_, o_, ka_, kb_, kc_, kd_, ke_, kf_});
        downFilter_[side].dnSampleProcess(up, s, count);
    }
    processChannels(after, x, x, channels, n);
}

void FxLoFiSpringReverb::earlyProcess(float** in, float** out, int n, int channels)
{
    for (int c = 0; c < channels; ++c) {
        Line& line = early_[static_cast<size_t>(c)];
        // The returned write position must be kept, or the next block would overwrite the wrong
        // part of the ring.
        line.write = runTapRing(line.data.data(), static_cast<int>(line.data.size()), line.write, earlyTaps_,
                                kEarlyGains, kTapEchoRecirculation, in[c], out[c], n);
    }
    // The early shelf runs inside the echo (inShelf), beside its returns' filters.
}

void FxLoFiSpringReverb::echoProcess(float** in, float** out, int n, int channels)
{
    // Each channel's positions and feedback sample travel in a struct that is filled for the call.
    TapEchoChannel echo[2];
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        echo[c] = {.ring = echo_[side].data.data(),
                   .ringLength = static_cast<int>(echo_[side].data.size()),
                   .ringWrite = echo_[side].write,
                   .taps = echoTaps_[side],
                   .gains = kTapEchoGains[c],
                   .line = longEcho_[side].data.data(),
                   .lineLength = static_cast<int>(longEcho_[side].data.size()),
                   .lineWrite = longEcho_[side].write,
                   .fedBack = fedBack_[side],
                   .shelf = &echoShelf_[side],
                   .peak = &echoPeak_[side],
                   .in = in[c],
                   .out = out[c],
                   .inShelf = &earlyShelf_[side]};
    }
    runTapEcho(echo, channels, echoGain_, longDelay_, n);
    // Copies the moved state back; without it the next block would start from the old positions.
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        echo_[side].write = echo[c].ringWrite;
        longEcho_[side].write = echo[c].lineWrite;
        fedBack_[side] = echo[c].fedBack;
    }
}

// Processes one block from input to blended output. The input is read only by the copies at the
// top and out is written only at the end, so the two may share buffers.
void FxLoFiSpringReverb::block(float** in, float** out, int channels, int n)
{
    const bool stereo = channels > 1;
    float* dry[2] = {dryL_.resizeTo(n), dryR_.resizeTo(n)};
    float* main[2] = {mainL_.resizeTo(n), mainR_.resizeTo(n)};
    float* wet[2] = {wetL_.resizeTo(n), wetR_.resizeTo(n)};
    float* early[2] = {earlyL_.resizeTo(n), earlyR_.resizeTo(n)};
    float* echo[2] = {echoL_.resizeTo(n), echoR_.resizeTo(n)};
    float* mono = tailIn_.resizeTo(n);
    float* springIn = springIn_.resizeTo(n);
    float* spring = springOut_.resizeTo(n);
    for (int c = 0; c < channels; ++c) {
        // The dry copy stays untouched for the ducking and the final blend, while main is driven
        // in place.
        std::memcpy(dry[c], in[c], sizeof(float) * static_cast<size_t>(n));
        std::memcpy(main[c], in[c], sizeof(float) * static_cast<size_t>(n));
    }

    preampProcess(main, n, channels);

    // The spring is mono: stereo input is averaged and both channels later get the same spring
    // signal.
    for (int i = 0; i < n; ++i)
        springIn[i] = stereo ? 0.5f * (main[0][i] + main[1][i]) : main[0][i];
    spring_.process(springIn, spring, n);

    const float level = driveLevel_;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            main[c][i] = level * main[c][i] + kSpringLevel * spring[i];

    // The echo is fed by the early taps' output, not by main, so this call has to come first.
    earlyProcess(main, early, n, channels);
    echoProcess(early, echo, n, channels);

    float* tail[2];
    // The call sets the tail pointers, which have no value before it.
    tail_.process_echoed(main, echo, mono, n, stereo, tail);
    FilterSeries tailSeries[2], output[2];
    for (int c = 0; c < channels; ++c) {
        const auto side = static_cast<size_t>(c);
        for (FiltBiquad& f : tailFilters_[side])
            tailSeries[c].add(f);
        for (FiltBiquad& f : toneFilters_[side])
            output[c].add(f);
        // Added last, so it follows the tone filters on the complete wet sum.
        output[c].add(outputHighPass_[side]);
    }
    processChannels(tailSeries, tail, tail, channels, n);
    for (int c = 0; c < channels; ++c) {
        float* w = wet[c];
        for (int i = 0; i < n; ++i)
            w[i] = kEarlyLevel * early[c][i] + kTailLevel * tail[c][i] + spring[i];
    }
    processChannels(output, wet, wet, channels, n);

    // Follows the clean input, so the drive does not alter the ducking. The depth fades with
    // duckScale_, and at full wet there is no ducking.
    duckWetUnderDry(dry, wet, stereo, n, kDuckInputGain, attack_, release_, duckDepth_ * duckScale_, envelope_);

    const float dryTarget = dryTarget_, wetTarget = wetTarget_;
    float dryGain = dryGain_, wetGain = wetGain_;
    // Each sample covers 1% of the remaining distance, so about 37% is left after 100 samples.
    // Once the step is too small to change either float, the gains are constant and need no
    // storing back.
    if (dryGain + (dryTarget - dryGain) * 0.01f == dryGain && wetGain + (wetTarget - wetGain) * 0.01f == wetGain) {
        // Gains whose glide step no longer moves them: the same sums
        // without the glides' chain from sample to sample.
        const float wetLevel = wetGain * kWetOutput;
        for (int c = 0; c < (stereo ? 2 : 1); ++c)
            for (int i = 0; i < n; ++i)
                out[c][i] = dryGain * dry[c][i] + wetLevel * wet[c][i];
        return;
    }
    for (int i = 0; i < n; ++i) {
        // Both channels share one pair of gains, which therefore moves once per sample, outside
        // any channel loop.
        dryGain += (dryTarget - dryGain) * 0.01f;
        wetGain += (wetTarget - wetGain) * 0.01f;
        out[0][i] = dryGain * dry[0][i] + wetGain * kWetOutput * wet[0][i];
        if (stereo)
            out[1][i] = dryGain * dry[1][i] + wetGain * kWetOutput * wet[1][i];
    }
    // Stored so that the next block carries on the glide without a step.
    dryGain_ = dryGain;
    wetGain_ = wetGain;
}
