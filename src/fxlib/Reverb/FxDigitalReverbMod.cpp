#include "Reverb/FxDigitalReverbMod.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/filters/ChannelSeries.h"
#include "Common/filters/PairedBiquad.h"
#include "platform/VectorDispatch.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<int, FxDigitalReverbMod::kTaps> kTapLengths = {149, 517, 471, 142, 43, 104};
constexpr std::array<float, FxDigitalReverbMod::kTaps> kTapGains = {0.490154f, 0.48868f, 0.47646f,
                                                                      0.463416f, 0.439657f, 0.424322f};
constexpr float kEarlyFeedback = 0.3f;
constexpr float kShelfQ = 2.0f;

enum TypeNumber { kRoom = 3, kChamber = 4, kHall = 5, kPlate = 6 };

struct TypeRow {
    float roomMin, roomMax;
    float reverbLevel, damping, wet;
    float earlyShelfDb, earlyShelfHz;
    float toneShelfDb, toneShelfHz;
};

// ROOM, CHAMBER, HALL, PLATE.
constexpr TypeRow kTypeRows[4] = {
    {0.4f, 0.8f, 0.7f, 0.5f, 0.7f, -12.5f, 1500.0f, -6.0f, 4500.0f},
    {0.75f, 0.85f, 0.899f, 0.5f, 0.7f, -6.0f, 1750.0f, -6.0f, 3000.0f},
    {0.82f, 0.96f, 0.999f, 0.3f, 0.7f, -12.5f, 1424.0f, -12.0f, 1800.0f},
    {0.82f, 0.96f, 0.999f, 0.07f, 0.7f, -12.5f, 1424.0f, -12.0f, 6000.0f},
};

// The left channel in lane 0, the right in lane 1 (lanes 2 and 3 idle) of
// the baseline's register.
using Pair = platform::FloatsOf<platform::Isa::Baseline>;

int typeNumberOf(float value)
{
    return boundedIndex(static_cast<double>(10.0f * value), -1, 100);
}

// Below 0.3 and from 0.7 the value selects no type, yet the text reads ROOM
// and PLATE there: kept, stored presets read that way.
std::wstring typeText(float value)
{
    return nameOfStep(static_cast<double>(value), {0.4, 0.5, 0.6}, {L"ROOM", L"CHAMBER", L"HALL", L"PLATE"});
}

constexpr float kTypeValues[] = {0.35f, 0.45f, 0.55f, 0.65f};
constexpr FxParam kParams[] = {
    {.name = "Mix", .defaultValue = 0.3f},
    {.name = "Tone", .defaultValue = 0.6f},
    {.name = "Room Size", .defaultValue = 0.3f},
    {.name = "Type", .defaultValue = 0.41f, .text = typeText, .choices = kTypeValues},
    {.name = "Early Level", .defaultValue = 0.5f},
    {.name = "Reverb Level", .defaultValue = 0.5f},
    {.name = "Damping", .defaultValue = 0.5f},
    {.name = "Reverb Wet", .defaultValue = 0.7f},
};

} // namespace

FxDigitalReverbMod::FxDigitalReverbMod()
    : StereoFrame(kParams, Storage::AsGiven)
{
    ring_.assign(kRingLength, 0.0f);
    applyDefaults();
    mix_ = mixTarget_;
    early_ = earlyTarget_;
    reverb_ = reverbTarget_;
    onSampleRateChanged();
}

float FxDigitalReverbMod::earlyLevelRule(float x) const
{
    switch (type_) {
    case kRoom: return 0.999f;
    case kChamber: return 0.899f;
    case kHall: return x > 0.75f ? 0.699f * std::max(0.0f, 4.0f - 4.0f * x) : 0.699f;
    case kPlate: return x > 0.75f ? 0.499f * std::max(0.1f, 4.0f - 4.0f * x) : 0.499f;
    default: return 0.5f;
    }
}

void FxDigitalReverbMod::selectType(int type)
{
    const TypeRow& row = kTypeRows[type - kRoom];
    roomMin_ = row.roomMin;
    roomMax_ = row.roomMax;
    reapply({kRoomSize});
    setParameter(kReverbLevel, row.reverbLevel);
    setParameter(kDamping, row.damping);
    setParameter(kReverbWet, row.wet);
    const float nyquistSafe = rate();
    earlyShelf_.setHS(row.earlyShelfDb, clampBelowNyquist(row.earlyShelfHz, nyquistSafe), kShelfQ, rate());
    for (FiltBiquad& f : toneShelf_)
        f.setHS(row.toneShelfDb, clampBelowNyquist(row.toneShelfHz, nyquistSafe), kShelfQ, rate());
}

void FxDigitalReverbMod::applyParameter(int index, float value)
{
    // The derived values keep to the knob's travel, so a stray value never
    // makes a comb's loop gain reach 1 or a level run away.
    const float v = boundedUnit(value);
    switch (index) {
    case kMix:
        mixTarget_ = v;
        setParameter(kEarlyLevel, earlyLevelRule(v));
        break;
    case kTone:
        toneHz_ = 500.0f + 7500.0f * v;
        for (FiltBiquad& f : toneLowPass_)
            f.setLP(0.0f, clampBelowNyquist(toneHz_, rate()), 0.7f, rate());
        break;
    case kRoomSize:
        network_.setroomsize(roomMin_ + (roomMax_ - roomMin_) * v);
        break;
    case kType:
        type_ = typeNumberOf(value);
        if (type_ >= kRoom && type_ <= kPlate)
            selectType(type_);
        reapply({kMix});
        break;
    case kEarlyLevel:
        earlyTarget_ = v;
        break;
    case kReverbLevel:
        reverbTarget_ = v;
        break;
    case kDamping:
        network_.setdamp(v);
        break;
    case kReverbWet:
        network_.setwet(v);
        break;
    default:
        break;
    }
}

void FxDigitalReverbMod::reset()
{
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    write_ = 0;
    for (AutoBuffer* b : {&earlySum_, &reverbLeft_, &reverbRight_, &mixLeft_, &mixRight_})
        if (b->size > 0)
            std::fill_n(b->data, b->size, 0.0f);
    // Nothing of the tail is left: the combs' low-pass memories and the
    // filters' states go with the delay lines.
    network_.clear();
    earlyShelf_.clearHistory();
    for (int c = 0; c < 2; ++c) {
        toneShelf_[static_cast<size_t>(c)].clearHistory();
        toneLowPass_[static_cast<size_t>(c)].clearHistory();
    }
}

void FxDigitalReverbMod::onSampleRateChanged()
{
    const float fs = rate();
    // The tap lengths follow the rate; the ring holds the longest at every
    // rate (2048 samples up to about 174 kHz).
    int longest = 0;
    for (int k = 0; k < kTaps; ++k) {
        const float samples = fs * static_cast<float>(kTapLengths[static_cast<size_t>(k)]) / 44100.0f;
        taps_[static_cast<size_t>(k)] = boundedIndex(static_cast<double>(samples), 0, 1 << 22);
        longest = std::max(longest, taps_[static_cast<size_t>(k)]);
    }
    ring_.assign(static_cast<size_t>(std::max(kRingLength, longest + 1)), 0.0f);
    write_ = 0;
    for (AutoBuffer* b : {&earlySum_, &reverbLeft_, &reverbRight_, &mixLeft_, &mixRight_})
        b->reserve(maxBlockSize());
    network_.reserveBlock(maxBlockSize());
    network_.setSampleRate(static_cast<int>(fs));
    // The stored values as they were: the type's row would otherwise replace
    // parameters 4 to 7 before they are applied.
    std::array<float, kNumParams> stored{};
    for (int i = 0; i < kNumParams; ++i)
        stored[static_cast<size_t>(i)] = value(i);
    for (int i = 0; i < kNumParams; ++i)
        setParameter(i, stored[static_cast<size_t>(i)]);
}

void FxDigitalReverbMod::block(float** in, float** out, int channels, int n)
{
    mix_ += 0.1f * (mixTarget_ - mix_);
    early_ += 0.1f * (earlyTarget_ - early_);
    reverb_ += 0.1f * (reverbTarget_ - reverb_);

    float* er = earlySum_.resizeTo(n);
    float* revL = reverbLeft_.resizeTo(n);
    float* revR = reverbRight_.resizeTo(n);
    float* mixL = mixLeft_.resizeTo(n);
    float* mixR = mixRight_.resizeTo(n);

    // The reflections: each sample's taps read before it is written. In runs
    // no longer than the shortest tap every read is of a sample written
    // before the run, so a run sums its taps first (each sample's sum in tap
    // order) and writes the ring after; no tap and no write wraps round the
    // ring within a run.
    {
        float* ring = ring_.data();
        const int length = static_cast<int>(ring_.size());
        const float* left = in[0];
        const float* right = channels > 1 ? in[1] : nullptr;
        int shortest = taps_[0];
        for (const int tap : taps_)
            shortest = std::min(shortest, tap);
        int w = write_;
        for (int done = 0; done < n;) {
            int run = std::min({n - done, std::max(1, shortest), length - w});
            const float* tap[kTaps];
            for (int k = 0; k < kTaps; ++k) {
                int index = w - taps_[static_cast<size_t>(k)];
                if (index < 0)
                    index += length;
                run = std::min(run, length - index);
                tap[k] = ring + index;
            }
            float* sum = er + done;
            for (int j = 0; j < run; ++j) {
                float s = 0.0f;
                for (int k = 0; k < kTaps; ++k)
                    s += kTapGains[static_cast<size_t>(k)] * tap[k][j];
                sum[j] = s;
            }
            float* into = ring + w;
            const float* l = left + done;
            if (right == nullptr) {
                for (int j = 0; j < run; ++j)
                    into[j] = l[j] + kEarlyFeedback * sum[j];
            } else {
                const float* r = right + done;
                for (int j = 0; j < run; ++j)
                    into[j] = 0.5f * (l[j] + r[j]) + kEarlyFeedback * sum[j];
            }
            w += run;
            if (w == length)
                w = 0;
            done += run;
        }
        write_ = w;
    }
    float* reverbOut[2] = {revL, revR};
    network_.vDSP_process(in, reverbOut, channels, n);
    const float earlyLevel = early_, reverbLevel = reverb_, mix = mix_;

    if (channels == 2 && !earlyShelf_.sampler().scalarPath && !toneShelf_[0].sampler().scalarPath &&
        !toneShelf_[1].sampler().scalarPath && !toneLowPass_[0].sampler().scalarPath &&
        !toneLowPass_[1].sampler().scalarPath) {
        // The five filters, the mix and the output in one pass, so that the
        // filters' recursions overlap; the state in locals.
        FiltBiquad::Sampler earlyShelf = earlyShelf_.sampler();
        PairedBiquad shelf(toneShelf_[0].sampler(), toneShelf_[1].sampler());
        PairedBiquad lowPass(toneLowPass_[0].sampler(), toneLowPass_[1].sampler());
        const float* inL = in[0];
        const float* inR = in[1];
        float* outL = out[0];
        float* outR = out[1];
        for (int i = 0; i < n; ++i) {
            const float e = earlyShelf.stepVector(er[i]);
            const Pair rev = shelf.step<false>(Pair{revL[i], revR[i], 0.0f, 0.0f});
            const Pair m = lowPass.step<false>(earlyLevel * Pair{e, e, 0.0f, 0.0f} + reverbLevel * rev);
            const Pair y = mix * m + Pair{inL[i], inR[i], 0.0f, 0.0f};
            outL[i] = y[0];
            outR[i] = y[1];
        }
        earlyShelf_.keepState(earlyShelf);
        for (int c = 0; c < 2; ++c) {
            FiltBiquad& toneShelf = toneShelf_[static_cast<size_t>(c)];
            FiltBiquad& toneLowPass = toneLowPass_[static_cast<size_t>(c)];
            toneShelf.keepState(shelf.lane(toneShelf.sampler(), c));
            toneLowPass.keepState(lowPass.lane(toneLowPass.sampler(), c));
        }
        return;
    }

    earlyShelf_.vDSP_process(er, er, static_cast<unsigned>(n));
    // The two channels' filters run as pairs, their recursions overlapping.
    float* mixes[2] = {mixL, mixR};
    FilterSeries shelves[2], lowPasses[2];
    for (int c = 0; c < channels; ++c) {
        shelves[c].add(toneShelf_[static_cast<size_t>(c)]);
        lowPasses[c].add(toneLowPass_[static_cast<size_t>(c)]);
    }
    processChannels(shelves, reverbOut, reverbOut, channels, n);
    for (int c = 0; c < channels; ++c) {
        const float* rev = reverbOut[c];
        float* m = mixes[c];
        for (int i = 0; i < n; ++i)
            m[i] = earlyLevel * er[i] + reverbLevel * rev[i];
    }
    processChannels(lowPasses, mixes, mixes, channels, n);
    for (int c = 0; c < channels; ++c) {
        const float* x = in[c];
        const float* m = mixes[c];
        float* y = out[c];
        for (int i = 0; i < n; ++i)
            y[i] = mix * m[i] + x[i];
    }
}
