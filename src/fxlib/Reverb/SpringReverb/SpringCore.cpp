#include "Reverb/SpringReverb/SpringCore.h"

#include "Common/FastMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/FiniteSamples.h"
#include "Common/LaneMath.h"
#include "Common/ParamBounds.h"
#include "Reverb/SpringReverb/DispersionCascade.h"
#include "Reverb/SpringReverb/SpringChirp.h"
#include "Reverb/SpringReverb/SpringCoreTables.h"
#include "platform/VectorDispatch.h"
#include "platform/VectorLanes.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

constexpr float kFs = SpringCore::kInternalRate;

// Echo taps at 44.1 kHz and their weights.
constexpr std::array<int, 6> kEchoTaps = {74, 258, 235, 71, 21, 52};
constexpr std::array<float, 6> kEchoWeights = {0.490154f, 0.48868f, 0.47646f, 0.463416f, 0.439657f, 0.424322f};
constexpr int kEchoLine = 300;

// Band compressor of the echo-and-reverb tail.
constexpr float kCompThresholdDb = -70.0f;
constexpr float kCompKneeDb = 35.0f;
const float kCompSlope = 1.0f / (20.0f * std::log10(13.0f) / 6.0206003f) - 1.0f;

struct Peak {
    float gainDb, hz, q;
};
constexpr std::array<Peak, 7> kNetworkEq = {{{-15.0f, 50.0f, 0.7f},
                                              {-15.0f, 250.0f, 0.7f},
                                              {0.0f, 500.0f, 0.7f},
                                              {-6.0f, 1000.0f, 0.7f},
                                              {0.0f, 2500.0f, 0.7f},
                                              {-15.0f, 5000.0f, 0.7f},
                                              {-15.0f, 8000.0f, 0.7f}}};
constexpr std::array<Peak, 7> kSpringEq = {{{-15.0f, 50.0f, 0.7f},
                                             {-12.0f, 250.0f, 1.0f},
                                             {-9.0f, 500.0f, 1.0f},
                                             {-10.5f, 2000.0f, 1.0f},
                                             {-6.0f, 3000.0f, 1.0f},
                                             {3.0f, 6000.0f, 1.0f},
                                             {6.0f, 8000.0f, 0.7f}}};

constexpr std::array<Peak, 4> kSpringExtension = {
    {{-15.0f, 100.0f, 0.8f}, {-12.0f, 200.0f, 0.8f}, {-3.2f, 2000.0f, 0.8f}, {-6.0f, 2500.0f, 0.8f}}};

} // namespace

SpringCore::SpringCore(Tail tail, float feedbackHighPassHz, float outputGain)
    : tail_(tail), feedbackHighPassHz_(feedbackHighPassHz), outputGain_(outputGain), line_(kLineLength, 0.0f)
{
    // Every internal design is at 22050 Hz, whatever the host rate.
    designFilters();
}

float SpringCore::feedbackLimit() const
{
    // Just under the gain at which the loop, at its loudest frequency, would
    // return each echo as loud as it went in.
    return 0.999f / feedbackPeak_;
}

void SpringCore::setTargetDelay(float samples)
{
    targetDelay_ = boundedValue(samples, kShortestDelay, static_cast<float>(kLineLength - 2), kShortestDelay);
}

void SpringCore::setFeedback(float g)
{
    requestedFeedback_ = g;
    feedback_ = boundedValue(g, -feedbackLimit(), feedbackLimit(), 0.0f);
}

void SpringCore::setWeights(float spring, float tail)
{
    springWeight_ = spring;
    tailWeight_ = tail;
}

void SpringCore::selectAntiAlias(float hostRate)
{
    const float* table = nullptr;
    int taps = 0;
    if (hostRate == 44100.0f) {
        table = aliasing_fir_table_44k;
        taps = 128;
    } else if (hostRate == 48000.0f) {
        table = aliasing_fir_table_48k;
        taps = 192;
    } else if (hostRate == 88200.0f) {
        table = aliasing_fir_table_88k;
        taps = 256;
    } else if (hostRate == 96000.0f) {
        table = aliasing_fir_table_96k;
        taps = 512;
    } else if (hostRate == 32000.0f) {
        table = aliasing_fir_table_32k;
        taps = 128;
    } else if (hostRate == 176400.0f) {
        table = aliasing_fir_table_176k;
        taps = 512;
    } else if (hostRate == 192000.0f) {
        table = aliasing_fir_table_192k;
        taps = 512;
    }
    static const float kPass[1] = {1.0f};
    if (table == nullptr) {
        // At the engine's own rate nothing needs band-limiting; at a rate
        // without a table the filters keep the last one, or pass the signal
        // when they never had one.
        if (hostRate != kFs && downFir_.length > 0)
            return;
        table = kPass;
        taps = 1;
    }
    for (ProcessFIR* f : {&downFir_, &upFir_}) {
        f->SetFIRLength(taps);
        f->SetFIRCoef(table);
    }
}

void SpringCore::designFilters()
{
    inShelf_.setLS(-12.0f, 2600.0f, 4.0f, kFs);
    inHighPass_.setHP(0.0f, 40.0f, 0.7f, kFs);
    for (int k = 0; k < kSpringAllpassRows; ++k) {
        const float* row = SpringCoreAllPassFilt[k];
        allpasses_[static_cast<size_t>(k)].clear();
        allpasses_[static_cast<size_t>(k)].setCoeffs(row[0], row[1], row[2], row[3], row[4]);
    }
    loopHighPass_.setHPF(feedbackHighPassHz_, kFs);
    loopPeak_.setPK(-9.0f, 3600.0f, 1.0f, kFs);
    // The high-pass passes 2c / (1 + c) at Nyquist, the most of any
    // frequency; the -9 dB peak passes 1 there.
    const float c = loopHighPass_.hpCoeff;
    feedbackPeak_ = 2.0f * c / (1.0f + c);
    outFir_.SetFIRLength(kSpringLowPassTaps);
    outFir_.SetFIRCoef(SpringCoreLowPassFIR);
    outShelf_.setLS(-12.0f, 1400.0f, 4.0f, kFs);
    outPeak_.setPK(-9.0f, 4000.0f, 3.0f, kFs);

    compLow4k_.setLPF(4000.0f, kFs);
    compLow2k_.setLPF(2000.0f, kFs);
    attack_ = 1.0f - std::exp(-1.0f / (0.005f * kFs));
    release_ = 1.0f - std::exp(-1.0f / (0.03f * kFs));
    echoShelf_.setHS(-6.2f, 1750.0f, 2.0f, kFs);
    reverbShelf_.setHS(-6.5f, 3000.0f, 2.0f, kFs);
    tailLowPass_.setLP(0.0f, 8000.0f, 0.7f, kFs);
    tailHighPass_.setHP(0.0f, 20.0f, 0.7f, kFs);
    tailPeak_.setPK(-9.0f, 3200.0f, 0.7f, kFs);
    tailLowCutPeak_.setPK(-6.0f, 100.0f, 1.0f, kFs);

    networkPeak_.setPK(-9.0f, 3200.0f, 0.7f, kFs);
    for (size_t k = 0; k < kNetworkEq.size(); ++k) {
        networkEq_[k].setPK(kNetworkEq[k].gainDb, kNetworkEq[k].hz, kNetworkEq[k].q, kFs);
        springEq_[k].setPK(kSpringEq[k].gainDb, kSpringEq[k].hz, kSpringEq[k].q, kFs);
    }
    for (size_t k = 0; k < kSpringExtension.size(); ++k)
        springExtra_[k].setPK(kSpringExtension[k].gainDb, kSpringExtension[k].hz, kSpringExtension[k].q, kFs);
}

void SpringCore::setBareOutput()
{
    input_ = inputTarget_ = 1.0f;
    wet_ = wetTarget_ = 1.0f;
    dry_gain_ = dryTarget_ = 0.0f;
    outputGain_ = 1.0f;
}

void SpringCore::restartLine()
{
    std::fill(line_.begin(), line_.end(), 0.0f);
    write_ = 0;
    delay_ = 970.2f;
}

void SpringCore::prepare(float hostRate, int maxBlock)
{
    hostRate_ = hostRate;
    write_ = 0;
    designFilters();
    selectAntiAlias(hostRate);

    hostPerInternal_ = static_cast<double>(hostRate) / static_cast<double>(kFs);
    // Rates in thousandths of a hertz, so the positions are whole-number
    // fractions and every sample's place is exact, however the blocks fall.
    const long long host = std::max(1LL, std::llround(static_cast<double>(hostRate) * 1000.0));
    const long long engine = std::llround(static_cast<double>(kFs) * 1000.0);
    down_.start(host, engine);
    up_.start(engine, host);
    // Each conversion needs the sample after the one it reads; three
    // internal periods cover both with room to spare.
    latency_ = static_cast<int>(std::ceil(3.0 * hostPerInternal_)) + 4;
    hostIn_ = internalOut_ = hostOut_ = 0;
    lastHostInput_ = 0.0f;
    keptInternal_.fill(0.0f);

    // Host samples per run: the most whose internal samples fit one run.
    const int perRun = std::max(1, static_cast<int>(static_cast<double>(kLongestRun - 2) * hostPerInternal_));
    longestHostRun_ = std::max(1, std::min(maxBlock, perRun));
    const int internal = kLongestRun + 1;
    for (AutoBuffer* b : {&dry_, &y_})
        b->resizeTo(longestHostRun_);
    x_.resizeTo(longestHostRun_ + 1);
    v_.resizeTo(kKeptInternal + internal);
    for (AutoBuffer* b : {&u_, &a_, &b_, &e_, &s_, &f_, &p_, &low_, &mid_, &high_, &compGain_, &echoSum_, &reverbIn_})
        b->resizeTo(internal);
    downFir_.reserve(longestHostRun_);
    upFir_.reserve(longestHostRun_);
    outFir_.reserve(internal);

    if (tail_ == Tail::EchoAndReverb) {
        // The echo line follows the host rate, not the internal one.
        const float h = hostRate / 44100.0f;
        echoLength_ = std::max(2, static_cast<int>(static_cast<float>(kEchoLine) * h));
        for (size_t k = 0; k < taps_.size(); ++k)
            taps_[k] = std::clamp(static_cast<int>(static_cast<float>(kEchoTaps[k]) * h), 1, echoLength_ - 1);
        echo_.assign(static_cast<size_t>(echoLength_), 0.0f);
        echoWrite_ = 0;
        dcBlock_.DCBlockSet(0.997f);
        reverb_.setwet(0.75f);
        reverb_.setSampleRate(static_cast<int>(kFs));
        envelope_ = 0.0f;
    } else {
        network_.setSampleRate(FDNverb::kInternalRate);
        network_.prepare(FDNverb::kInternalRate, internal);
    }
    setFeedback(requestedFeedback_);
}

void SpringCore::clearNonFiniteState()
{
    clearIfAnyNonFinite(line_.data(), line_.size());
    clearIfAnyNonFinite(echo_.data(), echo_.size());
    clearIfAnyNonFinite(keptInternal_.data(), keptInternal_.size());
    clearIfNonFinite(lastHostInput_);
    clearIfNonFinite(envelope_);
    for (ProcessFIR* f : {&downFir_, &upFir_, &outFir_})
        f->clearHistoryIfNonFinite();
    for (FiltBiquad* f : {&inShelf_, &inHighPass_, &loopPeak_, &outShelf_, &outPeak_, &echoShelf_, &reverbShelf_,
                          &tailLowPass_, &tailHighPass_, &tailPeak_, &tailLowCutPeak_, &networkPeak_, &toneLow_,
                          &toneHigh_})
        f->clearHistoryIfNonFinite();
    for (std::span<FiltBiquad> group : {std::span<FiltBiquad>(allpasses_), std::span<FiltBiquad>(networkEq_),
                                        std::span<FiltBiquad>(springEq_), std::span<FiltBiquad>(springExtra_)})
        for (FiltBiquad& f : group)
            f.clearHistoryIfNonFinite();
    for (FiltOnePole* f : {&loopHighPass_, &compLow4k_, &compLow2k_, &dcBlock_})
        f->clearStateIfNonFinite();
    reverb_.clearNonFiniteState();
    network_.clearNonFiniteState();
    auto settle = [](float& glide, float target) {
        if (!std::isfinite(glide))
            glide = std::isfinite(target) ? target : 0.0f;
    };
    settle(input_, inputTarget_);
    settle(dry_gain_, dryTarget_);
    settle(wet_, wetTarget_);
    settle(delay_, targetDelay_);
}

namespace {

// A glide that a step no longer moves stays where it is while its target
// holds, so a settled one runs as a constant, bit for bit the same.
bool settled(float g, float target)
{
    return g + 0.01f * (target - g) == g;
}

} // namespace

void SpringCore::process(const float* in, float* out, int n)
{
    for (int done = 0; done < n; done += longestHostRun_) {
        const int run = std::min(longestHostRun_, n - done);
        const int m = runDown(in + done, run);
        if (m > 0)
            core_process(u_.data, v_.data + kKeptInternal, m);
        runUp(out + done, run, m);
    }
}

bool SpringCore::processPair(SpringCore& a, const float* inA, float* outA, SpringCore& b, const float* inB,
                             float* outB, int n)
{
    if (&a == &b || a.longestHostRun_ != b.longestHostRun_)
        return false;
    for (int done = 0; done < n; done += a.longestHostRun_) {
        const int run = std::min(a.longestHostRun_, n - done);
        const int ma = a.runDown(inA + done, run);
        const int mb = b.runDown(inB + done, run);
        if (ma == mb && ma > 0) {
            const std::array<CoreRun, 2> both = {CoreRun{&a, a.u_.data, a.v_.data + kKeptInternal},
                                                 CoreRun{&b, b.u_.data, b.v_.data + kKeptInternal}};
            runCores(both, ma);
        } else {
            if (ma > 0)
                a.core_process(a.u_.data, a.v_.data + kKeptInternal, ma);
            if (mb > 0)
                b.core_process(b.u_.data, b.v_.data + kKeptInternal, mb);
        }
        a.runUp(outA + done, run, ma);
        b.runUp(outB + done, run, mb);
    }
    return true;
}

int SpringCore::runDown(const float* in, int n)
{
    float* dry = dry_.data;
    std::copy_n(in, n, dry);
    // x holds the last input of the previous run, then this run's.
    float* xs = x_.data;
    xs[0] = lastHostInput_;
    float* x = xs + 1;
    downFir_.Process(dry, x, n);
    if (settled(input_, inputTarget_)) {
        const float gain = input_;
        for (int i = 0; i < n; ++i)
            x[i] *= gain;
    } else {
        float gain = input_;
        const float target = inputTarget_;
        for (int i = 0; i < n; ++i) {
            gain += 0.01f * (target - gain);
            x[i] *= gain;
        }
        input_ = gain;
    }

    // Down: internal sample j sits at host position j (host / 22050), read
    // between the two host samples around it once both have arrived.
    const long long firstHost = hostIn_ - 1; // xs[0]
    const long long endHost = hostIn_ + n;   // one past the newest
    float* u = u_.data;
    int m = 0;
    // The positions in locals, which the samples written cannot alias.
    StreamPosition down = down_;
    while (down.whole + 1 < endHost) {
        const float f = down.fraction();
        const auto i = static_cast<size_t>(down.whole - firstHost);
        u[m++] = (1.0f - f) * xs[i] + f * xs[i + 1];
        down.advance();
    }
    down_ = down;
    lastHostInput_ = x[n - 1];
    hostIn_ = endHost;

    // The internal samples of this run follow the kept ones.
    std::copy(keptInternal_.begin(), keptInternal_.end(), v_.data);
    return m;
}

void SpringCore::runUp(float* out, int n, int m)
{
    const float* dry = dry_.data;
    float* y = y_.data;
    const float* v = v_.data;
    const long long firstInternal = internalOut_ - kKeptInternal;
    internalOut_ += m;
    std::copy_n(v + m, kKeptInternal, keptInternal_.begin());

    // Up: wet host sample h (latency_ behind) sits at internal position
    // h (22050 / host).
    StreamPosition up = up_;
    for (int i = 0; i < n; ++i) {
        if (hostOut_ + i < latency_) {
            y[i] = 0.0f;
            continue;
        }
        const long long at = up.whole - firstInternal;
        if (at < 0 || up.whole + 1 >= internalOut_) {
            y[i] = 0.0f; // cannot happen with the latency above
        } else {
            const float f = up.fraction();
            y[i] = (1.0f - f) * v[at] + f * v[at + 1];
        }
        up.advance();
    }
    up_ = up;
    hostOut_ += n;

    upFir_.Process(y, y, n);
    const float outputGain = outputGain_;
    if (settled(wet_, wetTarget_) && settled(dry_gain_, dryTarget_)) {
        const float wet = outputGain * wet_, dryGain = dry_gain_;
        for (int i = 0; i < n; ++i)
            out[i] = dryGain * dry[i] + wet * y[i];
    } else {
        float wet = wet_, dryGain = dry_gain_;
        const float wetTarget = wetTarget_, dryTarget = dryTarget_;
        for (int i = 0; i < n; ++i) {
            wet += 0.01f * (wetTarget - wet);
            dryGain += 0.01f * (dryTarget - dryGain);
            out[i] = dryGain * dry[i] + outputGain * wet * y[i];
        }
        wet_ = wet;
        dry_gain_ = dryGain;
    }
}

void SpringCore::core_process(const float* in, float* out, int m)
{
    const std::array<CoreRun, 1> one = {CoreRun{this, in, out}};
    runCores(one, m);
}

namespace {

// One filter series per core, built by build(run, series), which returns
// the series' input and output; two cores' series run as a pair where their
// filters are alike (each gets the output of its own series, bit for bit).
template <class Cores, class Build>
void runSeries(const Cores& runs, int m, Build&& build)
{
    if (runs.size() == 2) {
        FilterSeries a, b;
        const auto [inA, outA] = build(runs[0], a);
        const auto [inB, outB] = build(runs[1], b);
        FilterSeries::processPairOrApart(a, inA, outA, b, inB, outB, m);
        return;
    }
    for (const auto& r : runs) {
        FilterSeries series;
        const auto [in, out] = build(r, series);
        series.process(in, out, m);
    }
}

} // namespace

void SpringCore::runCores(std::span<const CoreRun> runs, int m)
{
    using Ends = std::pair<const float*, float*>;
    for (const CoreRun& r : runs)
        std::copy_n(r.in, m, r.core->a_.data);
    runSeries(runs, m, [](const CoreRun& r, FilterSeries& series) {
        series.add(r.core->inShelf_);
        series.add(r.core->inHighPass_);
        return Ends{r.core->a_.data, r.core->b_.data};
    });
    for (const CoreRun& r : runs)
        r.core->readLine(m);

    // The dispersion cascade: two cores' as a pair, one core's alone.
    static_assert(kSpringAllpassRows <= FilterSeries::kMaxFilters, "one series holds the cascade");
    if (runs.size() == 1) {
        SpringCore& c = *runs[0].core;
        std::array<FiltBiquad*, kSpringAllpassRows> cascade;
        for (size_t k = 0; k < cascade.size(); ++k)
            cascade[k] = &c.allpasses_[k];
        runDispersionCascade(cascade, c.e_.data, c.e_.data, m);
    } else {
        runSeries(runs, m, [](const CoreRun& r, FilterSeries& series) {
            for (FiltBiquad& f : r.core->allpasses_)
                series.add(f);
            return Ends{r.core->e_.data, r.core->e_.data};
        });
    }

    {
        std::array<SpringCore*, 2> cores{};
        size_t count = 0;
        for (const CoreRun& r : runs)
            if (count < cores.size())
                cores[count++] = r.core;
        writeLines(std::span<SpringCore* const>(cores.data(), count), m);
    }
    runSeries(runs, m, [](const CoreRun& r, FilterSeries& series) {
        series.add(r.core->outShelf_);
        series.add(r.core->outPeak_);
        return Ends{r.core->s_.data, r.core->s_.data};
    });

    // The echo-and-reverb tails stage by stage over their cores, so that two
    // cores' recursions share the processor's steps.
    std::array<CoreRun, 2> echoTails{};
    size_t echoCount = 0;
    bool network = false;
    for (const CoreRun& r : runs) {
        SpringCore& c = *r.core;
        if (c.tail_ == Tail::EchoAndReverb) {
            echoTails[echoCount++] = r;
            continue;
        }
        float* s = c.s_.data;
        float* f = c.f_.data;
        const float* a = c.a_.data;
        for (int i = 0; i < m; ++i)
            f[i] = 0.75f * s[i] + 0.1f * a[i];
        c.network_.process_mono(f, f, m);
        network = true;
    }
    if (echoCount > 0) {
        const std::span<const CoreRun> tails(echoTails.data(), echoCount);
        std::array<float*, 2> xs{};
        for (size_t k = 0; k < echoCount; ++k)
            xs[k] = tails[k].core->s_.data;
        compressBands(tails, xs, m);
        for (const CoreRun& r : tails) {
            SpringCore& c = *r.core;
            const float* s = c.s_.data;
            float* f = c.f_.data;
            if (c.chirp_ != nullptr) {
                const float* c250 = c.chirp_->tail();
                for (int i = 0; i < m; ++i)
                    f[i] = 0.75f * s[i] + 4.0f * c250[i];
            } else {
                std::copy_n(s, m, f);
            }
        }
        for (size_t k = 0; k < echoCount; ++k)
            xs[k] = tails[k].core->f_.data;
        reverbTails(tails, xs, m);
        runSeries(tails, m, [](const CoreRun& r, FilterSeries& after) {
            SpringCore& c = *r.core;
            after.add(c.tailPeak_);
            if (c.tailLowCut_)
                after.add(c.tailLowCutPeak_);
            return Ends{c.f_.data, c.f_.data};
        });
        for (const CoreRun& r : tails) {
            const SpringCore& c = *r.core;
            const float* s = c.s_.data;
            const float* f = c.f_.data;
            for (int i = 0; i < m; ++i)
                r.out[i] = c.springWeight_ * s[i] + c.tailWeight_ * f[i];
        }
    }
    if (network) {
        // The network tails (a core of the other tail has finished above).
        std::array<CoreRun, 2> held{};
        size_t count = 0;
        for (const CoreRun& r : runs)
            if (r.core->tail_ == Tail::Network)
                held[count++] = r;
        const std::span<const CoreRun> tails(held.data(), count);
        if (count == 1) {
            runNetworkEqs(*held[0].core, m);
        } else {
            runSeries(tails, m, [](const CoreRun& r, FilterSeries& series) {
                SpringCore& c = *r.core;
                c.addNetworkEq(series);
                return Ends{c.f_.data, c.f_.data};
            });
            runSeries(tails, m, [](const CoreRun& r, FilterSeries& series) {
                SpringCore& c = *r.core;
                c.addSpringEq(series);
                return Ends{c.s_.data, c.p_.data};
            });
        }
        for (const CoreRun& r : tails) {
            const SpringCore& c = *r.core;
            const float* pSpring = c.p_.data;
            const float* f = c.f_.data;
            for (int i = 0; i < m; ++i)
                r.out[i] = c.springWeight_ * pSpring[i] + c.tailWeight_ * f[i];
        }
    }
    runSeries(runs, m, [](const CoreRun& r, FilterSeries& series) {
        series.add(r.core->toneLow_);
        series.add(r.core->toneHigh_);
        return Ends{r.out, r.out};
    });
}

void SpringCore::addNetworkEq(FilterSeries& series)
{
    series.add(networkPeak_);
    for (auto& q : networkEq_)
        series.add(q);
}

void SpringCore::addSpringEq(FilterSeries& series)
{
    for (auto& q : springEq_)
        series.add(q);
    if (springExtension_)
        for (auto& q : springExtra_)
            series.add(q);
}

void SpringCore::runNetworkEqs(SpringCore& c, int m)
{
    // The network's EQ on f and the spring's on s (into p) do not depend on
    // each other: as two channels of one pair they fill each other's waits.
    // The spring's filters past the network's count follow as a series of
    // their own, which gives the same floats as the one series.
    FilterSeries network, head, rest;
    c.addNetworkEq(network);
    int k = 0;
    const auto split = [&](FiltBiquad& q) { (k++ < network.size() ? head : rest).add(q); };
    for (auto& q : c.springEq_)
        split(q);
    if (c.springExtension_)
        for (auto& q : c.springExtra_)
            split(q);
    float* f = c.f_.data;
    float* s = c.s_.data;
    float* p = c.p_.data;
    if (head.size() == network.size() && FilterSeries::processPair(network, f, f, head, s, p, m)) {
        rest.process(p, p, m);
        return;
    }
    FilterSeries spring;
    c.addSpringEq(spring);
    network.process(f, f, m);
    spring.process(s, p, m);
}

namespace {

// The loop's reads of a run whose delay glide has settled (the delay the
// same at every sample): a register of the set's width of consecutive
// samples at a time where their write positions do not wrap and the read
// positions turn out consecutive and inside the line, each lane with the
// one-sample form's float operations; the others one by one.
struct SettledReads {
    const float* line;
    int at;
    float delay;
    float feedback;
    float* e;
    int m;
};

[[gnu::always_inline]] inline float readOne(const float* line, int at, float delay, float feedback)
{
    constexpr int length = SpringCore::kLineLength;
    float p = static_cast<float>(at) - delay;
    if (p < 0.0f) {
        p += static_cast<float>(length);
        if (p >= static_cast<float>(length))
            p = 0.0f;
    }
    // p is at least 0 here (the delay is held within the line), where
    // truncation is the floor.
    const int k = static_cast<int>(p);
    const float f = p - static_cast<float>(k);
    const int k1 = k + 1 == length ? 0 : k + 1;
    return feedback * ((1.0f - f) * line[k] + f * line[k1]);
}

template <platform::Isa isa>
[[gnu::always_inline]] inline void readSettledLanes(const SettledReads& r)
{
    using V = platform::FloatsOf<isa>;
    using I = platform::IntsOf<isa>;
    constexpr int width = platform::lanesOf(isa);
    constexpr int length = SpringCore::kLineLength;
    const float lineLength = static_cast<float>(length);
    I step;
    for (int k = 0; k < width; ++k)
        step[k] = k;
    const float* line = r.line;
    float* e = r.e;
    const float delay = r.delay, feedback = r.feedback;
    int at = r.at;
    for (int i = 0; i < r.m;) {
        if (i + width <= r.m && at + width <= length) {
            const V p0 = __builtin_convertvector(step + at, V) - delay;
            const V wrapped = p0 + lineLength;
            const V p = lanes::select<V>(p0 < 0.0f, lanes::select<V>(wrapped >= lineLength, V{}, wrapped), p0);
            const I k = __builtin_convertvector(p, I);
            const int first = k[0];
            if (first >= 0 && first + width < length && !platform::LaneOps<isa>::any(k != step + first)) {
                const V f = p - __builtin_convertvector(k, V);
                const V newer = platform::loadFloats<isa>(line + first);
                const V later = platform::loadFloats<isa>(line + first + 1);
                platform::storeFloats<isa>(e + i, feedback * ((1.0f - f) * newer + f * later));
                i += width;
                at = at + width == length ? 0 : at + width;
                continue;
            }
        }
        e[i++] = readOne(line, at, delay, feedback);
        at = at + 1 == length ? 0 : at + 1;
    }
}

[[gnu::flatten]] void readSettledBaseline(const SettledReads& r)
{
    readSettledLanes<platform::Isa::Baseline>(r);
}
[[gnu::target("avx2"), gnu::flatten]] void readSettledAvx2(const SettledReads& r)
{
    readSettledLanes<platform::Isa::Avx2>(r);
}
[[gnu::target("avx512f"), gnu::flatten]] void readSettledAvx512(const SettledReads& r)
{
    readSettledLanes<platform::Isa::Avx512>(r);
}

const platform::Kernel<void(const SettledReads&)> readSettledKernel("SpringCore.settledReads", readSettledBaseline,
                                                                    readSettledAvx2, readSettledAvx512);

} // namespace

void SpringCore::readLine(int m)
{
    float* b = b_.data;
    float* e = e_.data;
    if (chirp_ != nullptr) {
        chirp_->run(m);
        const float* c7 = chirp_->spring();
        for (int i = 0; i < m; ++i)
            b[i] += 0.25f * c7[i];
    }

    // Read the whole run first: every position read lies at least the
    // delay (970 samples or more) behind, so before this run's writes.
    const float* line = line_.data();
    // The glide and the gain in locals: e is no alias of them.
    float delay = delay_;
    const float targetDelay = targetDelay_, feedback = feedback_;
    if (settled(delay, targetDelay)) {
        readSettledKernel(SettledReads{line, write_, delay, feedback, e, m});
        return;
    }
    // The write position of sample i, stepped and wrapped without a division.
    int at = write_;
    for (int i = 0; i < m; ++i, at = at + 1 == kLineLength ? 0 : at + 1) {
        delay += 0.01f * (targetDelay - delay);
        e[i] = readOne(line, at, delay, feedback);
    }
    delay_ = delay;
}

void SpringCore::writeLines(std::span<SpringCore* const> cores, int m)
{
    // Each core's loop filters are a chain from sample to sample; two
    // cores' chains step side by side, each with its own floats.
    struct Writer {
        const float* b;
        const float* e;
        float* s;
        float* line;
        int w;
        FiltOnePole::HighPassSampler hp;
        FiltBiquad::Sampler pk;
    };
    std::array<Writer, 2> writers{};
    const size_t count = std::min<size_t>(cores.size(), writers.size());
    for (size_t k = 0; k < count; ++k) {
        SpringCore& c = *cores[k];
        writers[k] = Writer{c.b_.data, c.e_.data, c.s_.data, c.line_.data(), c.write_,
                            c.loopHighPass_.highPassSampler(), c.loopPeak_.tickSampler()};
    }
    const auto step = [](Writer& r, int i) __attribute__((always_inline)) {
        const float yv = r.pk.stepScalar(r.hp.step(r.e[i]));
        r.line[r.w] = yv + r.b[i];
        r.s[i] = r.b[i] + yv;
        r.w = r.w + 1 == kLineLength ? 0 : r.w + 1;
    };
    if (count == 2) {
        Writer a = writers[0], b = writers[1];
        for (int i = 0; i < m; ++i) {
            step(a, i);
            step(b, i);
        }
        writers = {a, b};
    } else if (count == 1) {
        Writer a = writers[0];
        for (int i = 0; i < m; ++i)
            step(a, i);
        writers[0] = a;
    }
    for (size_t k = 0; k < count; ++k) {
        SpringCore& c = *cores[k];
        c.write_ = writers[k].w;
        c.loopHighPass_.keepState(writers[k].hp);
        c.loopPeak_.keepState(writers[k].pk);
        c.outFir_.Process(c.s_.data, c.s_.data, m);
    }
}

namespace {

// Branch-free, so that a loop over a block vectorises; both sides of the
// knee are computed and one is kept, which rounds as the branches would.
[[gnu::always_inline]] inline float compressorGainDb(float levelDb)
{
    const float kneeLow = kCompThresholdDb - 0.5f * kCompKneeDb;
    const float kneeHigh = kCompThresholdDb + 0.5f * kCompKneeDb;
    const float above = kCompSlope * (levelDb - kCompThresholdDb);
    const float knee = kCompSlope * (levelDb - kneeLow) * (levelDb - kneeLow) / (2.0f * kCompKneeDb);
    return fastmath::select(levelDb >= kneeHigh, above, fastmath::select(levelDb > kneeLow, knee, 0.0f));
}

// compressorGainDb over the lanes of a register: the same steps, lane by lane.
template <class V>
[[gnu::always_inline]] inline V compressorGainDbLanes(V levelDb)
{
    const float kneeLow = kCompThresholdDb - 0.5f * kCompKneeDb;
    const float kneeHigh = kCompThresholdDb + 0.5f * kCompKneeDb;
    const V above = kCompSlope * (levelDb - kCompThresholdDb);
    const V knee = kCompSlope * (levelDb - kneeLow) * (levelDb - kneeLow) / (2.0f * kCompKneeDb);
    return lanes::select<V>(levelDb >= kneeHigh, above, lanes::select<V>(levelDb > kneeLow, knee, V{}));
}

// The band's gain from each sample's envelope (held in place of it), and
// the band scaled by it: a register of the set's width at a time, the rest
// one by one, every sample with the same float operations.
template <platform::Isa isa>
[[gnu::always_inline]] inline void bandGains(float* envelopeToGain, float* band, int m)
{
    using V = platform::FloatsOf<isa>;
    constexpr int width = platform::lanesOf(isa);
    const float floor = 0.00001f;
    int i = 0;
    for (; i + width <= m; i += width) {
        const V envelope = platform::loadFloats<isa>(envelopeToGain + i);
        const V level = lanes::select<V>(envelope < floor, lanes::splat<V>(floor), envelope);
        const V gainDb = compressorGainDbLanes(fastmath::kDbPerOctave * lanes::log2(level));
        const V gain = lanes::exp2(gainDb * fastmath::kOctavesPerDb) * 1.0f;
        platform::storeFloats<isa>(envelopeToGain + i, gain);
        platform::storeFloats<isa>(band + i, platform::loadFloats<isa>(band + i) * gain);
    }
    for (; i < m; ++i) {
        const float gainDb = compressorGainDb(fastmath::gainToDb(fastmath::max(envelopeToGain[i], floor)));
        envelopeToGain[i] = fastmath::dbToGain(gainDb) * 1.0f;
        band[i] *= envelopeToGain[i];
    }
}

[[gnu::flatten]] void bandGainsBaseline(float* envelopeToGain, float* band, int m)
{
    bandGains<platform::Isa::Baseline>(envelopeToGain, band, m);
}
[[gnu::target("avx2"), gnu::flatten]] void bandGainsAvx2(float* envelopeToGain, float* band, int m)
{
    bandGains<platform::Isa::Avx2>(envelopeToGain, band, m);
}
[[gnu::target("avx512f"), gnu::flatten]] void bandGainsAvx512(float* envelopeToGain, float* band, int m)
{
    bandGains<platform::Isa::Avx512>(envelopeToGain, band, m);
}

const platform::Kernel<void(float*, float*, int)> bandGainsKernel("SpringCore.bandGains", bandGainsBaseline,
                                                                  bandGainsAvx2, bandGainsAvx512);

} // namespace

float SpringCore::bandCompressorGainDb(float levelDb)
{
    return compressorGainDb(levelDb);
}

void SpringCore::comp_process(float* x, int m)
{
    const std::array<CoreRun, 1> one = {CoreRun{this, nullptr, nullptr}};
    const std::array<float*, 2> xs = {x, nullptr};
    compressBands(one, xs, m);
}

void SpringCore::compressBands(std::span<const CoreRun> cores, const std::array<float*, 2>& xs, int m)
{
    using Ends = std::pair<const float*, float*>;
    // Each core's index in xs.
    const auto at = [&cores](const CoreRun& r) { return static_cast<size_t>(&r - cores.data()); };
    runSeries(cores, m, [&](const CoreRun& r, FilterSeries& series) {
        series.addLowPass(r.core->compLow4k_);
        return Ends{xs[at(r)], r.core->mid_.data};
    });
    runSeries(cores, m, [&](const CoreRun& r, FilterSeries& series) {
        series.addLowPass(r.core->compLow2k_);
        return Ends{xs[at(r)], r.core->low_.data};
    });
    for (const CoreRun& r : cores) {
        SpringCore& c = *r.core;
        const float* x = xs[at(r)];
        float* low = c.low_.data;
        float* mid = c.mid_.data;
        float* high = c.high_.data;
        for (int i = 0; i < m; ++i) {
            high[i] = x[i] - mid[i];
            mid[i] = mid[i] - low[i];
        }
    }
    // The envelopes' recursions first (two cores' in one loop), then every
    // sample's gain at once.
    struct Follower {
        float env, release, attack;
        const float* mid;
        float* gain;
        [[gnu::always_inline]] void step(int i)
        {
            env -= release * env;
            const float level = std::fabs(mid[i]);
            if (level > env)
                env += (level - env) * attack;
            gain[i] = env;
        }
    };
    const auto followerOf = [](const SpringCore& c) {
        return Follower{c.envelope_, c.release_, c.attack_, c.mid_.data, c.compGain_.data};
    };
    if (cores.size() == 2) {
        Follower a = followerOf(*cores[0].core), b = followerOf(*cores[1].core);
        for (int i = 0; i < m; ++i) {
            a.step(i);
            b.step(i);
        }
        cores[0].core->envelope_ = a.env;
        cores[1].core->envelope_ = b.env;
    } else {
        for (const CoreRun& r : cores) {
            Follower f = followerOf(*r.core);
            for (int i = 0; i < m; ++i)
                f.step(i);
            r.core->envelope_ = f.env;
        }
    }
    for (const CoreRun& r : cores) {
        SpringCore& c = *r.core;
        float* x = xs[at(r)];
        const float* low = c.low_.data;
        float* mid = c.mid_.data;
        const float* high = c.high_.data;
        bandGainsKernel(c.compGain_.data, mid, m);
        for (int i = 0; i < m; ++i)
            x[i] = low[i] + mid[i] + high[i];
    }
}

void SpringCore::dnsample_reverb(float* x, int m)
{
    const std::array<CoreRun, 1> one = {CoreRun{this, nullptr, nullptr}};
    const std::array<float*, 2> xs = {x, nullptr};
    reverbTails(one, xs, m);
}

void SpringCore::reverbTails(std::span<const CoreRun> cores, const std::array<float*, 2>& xs, int m)
{
    using Ends = std::pair<const float*, float*>;
    const auto at = [&cores](const CoreRun& r) { return static_cast<size_t>(&r - cores.data()); };
    for (const CoreRun& r : cores) {
        SpringCore& c = *r.core;
        const float* x = xs[at(r)];
        float* echoSum = c.echoSum_.data;
        float* echo = c.echo_.data();
        int w = c.echoWrite_;
        for (int i = 0; i < m; ++i) {
            float sum = 0.0f;
            for (size_t k = 0; k < c.taps_.size(); ++k) {
                const int t = w - c.taps_[k];
                sum += kEchoWeights[k] * echo[t < 0 ? t + c.echoLength_ : t];
            }
            echoSum[i] = sum;
            echo[w] = 0.3f * sum + x[i];
            w = w + 1 == c.echoLength_ ? 0 : w + 1;
        }
        c.echoWrite_ = w;
    }
    runSeries(cores, m, [](const CoreRun& r, FilterSeries& series) {
        series.add(r.core->echoShelf_);
        return Ends{r.core->echoSum_.data, r.core->echoSum_.data};
    });
    // The reverb takes the tail's input, not the echoes.
    for (const CoreRun& r : cores) {
        float* x = xs[at(r)];
        float* z = r.core->reverbIn_.data;
        float* ins[2] = {x, x};
        float* outs[2] = {z, z};
        r.core->reverb_.vDSP_process(ins, outs, 1, m);
    }
    runSeries(cores, m, [](const CoreRun& r, FilterSeries& series) {
        series.add(r.core->reverbShelf_);
        return Ends{r.core->reverbIn_.data, r.core->reverbIn_.data};
    });
    for (const CoreRun& r : cores) {
        const float* echoSum = r.core->echoSum_.data;
        float* z = r.core->reverbIn_.data;
        for (int i = 0; i < m; ++i)
            z[i] = 0.699f * echoSum[i] + 0.999f * z[i];
    }
    runSeries(cores, m, [&](const CoreRun& r, FilterSeries& band) {
        band.add(r.core->tailLowPass_);
        band.add(r.core->tailHighPass_);
        return Ends{r.core->reverbIn_.data, xs[at(r)]};
    });
    // The DC blocks, two cores' in one loop.
    if (cores.size() == 2) {
        SpringCore& a = *cores[0].core;
        SpringCore& b = *cores[1].core;
        FiltOnePole::DCBlockSampler da = a.dcBlock_.dcBlockSampler(), db = b.dcBlock_.dcBlockSampler();
        float* xa = xs[0];
        float* xb = xs[1];
        for (int i = 0; i < m; ++i) {
            xa[i] = da.step(xa[i]);
            xb[i] = db.step(xb[i]);
        }
        a.dcBlock_.keepState(da);
        b.dcBlock_.keepState(db);
    } else {
        for (const CoreRun& r : cores) {
            float* x = xs[at(r)];
            r.core->dcBlock_.DCBlockProcess(x, x, static_cast<unsigned>(m));
        }
    }
}
