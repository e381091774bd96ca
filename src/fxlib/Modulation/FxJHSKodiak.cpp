#include "Modulation/FxJHSKodiak.h"

#include "Common/FastMath.h"
#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

struct Point {
    float x, y;
};

// The knob's travel to an evenly felt position, then that position to Hz.
constexpr Point kKnobToPosition[] = {{0.0f, 0.0f},   {0.09f, 0.13f}, {0.18f, 0.25f}, {0.35f, 0.38f}, {0.5f, 0.5f},
                                     {0.65f, 0.63f}, {0.82f, 0.75f}, {0.91f, 0.88f}, {1.0f, 1.0f}};
constexpr Point kPositionToHz[] = {{0.0f, 0.6f}, {0.25f, 0.8f}, {0.5f, 1.22f}, {0.75f, 4.87f}, {1.0f, 30.0f}};

// Rate factors of the divisions: the free rate is the quarter's, the synced
// one the beat's.
constexpr float kFreeFactor[] = {1.0f, 4.0f / 3.0f, 2.0f, 3.0f};
constexpr float kSyncedFactor[] = {1.0f, 2.0f, 3.0f, 4.0f};

constexpr const wchar_t* kDivisionNames[] = {L"Quarter", L"8th", L"Triplet", L"16th"};
constexpr const wchar_t* kWaveNames[] = {L"Sine", L"Rhythmic", L"Square", L"Ramp"};

// Every text but the stored one's is a plain knob's, and no parameter lists
// its values.
constexpr FxParam kParams[] = {
    {.name = "Level", .defaultValue = 0.5f},
    {.name = "Rate", .defaultValue = 0.5f},
    {.name = "Division", .defaultValue = 0.32f},
    {.name = "Depth", .defaultValue = 0.65f},
    {.name = "Wave", .defaultValue = 0.0f},
    {.name = "Sync", .defaultValue = 0.0f},
};

constexpr float kGlide = 0.01f;
// Beyond any rate the pedal offers (30 Hz times 3, or 400 BPM in 16ths); a
// tempo that is not a number or absurd cannot stall or overrun the counter.
constexpr float kMaxRateHz = 1000.0f;
// At a rate of 0 the counter would never wrap; it starts over here.
constexpr int kCounterLimit = 1 << 30;

template <size_t N>
float interpolate(const Point (&points)[N], float x)
{
    for (size_t i = 1; i < N; ++i)
        if (x <= points[i].x) {
            const Point a = points[i - 1], b = points[i];
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    return points[N - 1].y;
}

// Four zones of the knob: up to 0.25, 0.5, 0.75, above.
int quarterZone(float x)
{
    const float v = boundedUnit(x);
    return v <= 0.25f ? 0 : v <= 0.5f ? 1 : v <= 0.75f ? 2 : 3;
}

// Sine and Square move in four steps: 0.4, 0.8, 1.0 and 1.21 (the nearer one
// of each pair, a tie to the lower).
float stepped(float c)
{
    const auto nearer = [c](float lo, float hi) { return c - lo <= hi - c ? lo : hi; };
    if (c >= 0.4f && c <= 0.8f)
        return nearer(0.4f, 0.8f);
    if (c > 0.8f && c <= 1.0f)
        return nearer(0.8f, 1.0f);
    if (c > 1.0f && c <= 1.21f)
        return nearer(1.0f, 1.21f);
    return c;
}

} // namespace

FxJHSKodiak::FxJHSKodiak()
    : MonoFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void FxJHSKodiak::applyParameter(int index, float value)
{
    const float x = boundedUnit(value);
    switch (index) {
    case kLevel:
        levelTarget_ = x < 0.001f ? 0.0f : x < 0.5f ? 2.0f * x : std::pow(10.0f, (x - 0.5f) * 2.0f * 12.0f / 20.0f);
        break;
    case kRate:
        applyRate();
        break;
    case kDivision:
        division_ = quarterZone(value);
        applyRate();
        break;
    case kDepth:
        depthTarget_ = x;
        break;
    case kWave:
        wave_ = quarterZone(value);
        high_ = wave_ == kSine || wave_ == kSquare ? 1.2f : 1.7f;
        counter_ = 0;
        segment_ = 0;
        step_ = 0;
        break;
    case kSync:
        sync_ = x >= 0.5f;
        // A preset restores its values in index order, sync after rate: the
        // rate must follow the new mode at once.
        applyRate();
        break;
    default:
        break;
    }
}

void FxJHSKodiak::applyRate()
{
    float hz = 0.0f;
    if (sync_)
        hz = bpm() / 60.0f * kSyncedFactor[division_];
    else
        hz = interpolate(kPositionToHz, interpolate(kKnobToPosition, boundedUnit(value(kRate)))) *
             kFreeFactor[division_];
    rateTarget_ = boundedValue(hz, 0.0f, kMaxRateHz);
}

std::wstring FxJHSKodiak::getParameterText(int index)
{
    switch (index) {
    case kRate:
        return wstringWithFormat(L"%1.2f Hz", rateTarget_);
    case kDivision:
        return kDivisionNames[division_];
    case kWave:
        return kWaveNames[wave_];
    case kSync:
        return value(kSync) > 0.5f ? L"BPM ON" : L"BPM OFF";
    default:
        return getParameterText(index, value(index));
    }
}

void FxJHSKodiak::reset()
{
    squareState_ = 0.0f;
    realtimeValue_.store(0.0f, std::memory_order_relaxed);
}

void FxJHSKodiak::onSampleRateChanged()
{
    modulationSmoothed_ = 0.0f;
    modulationRaw_ = 0.0f;
    smoothingCoefficient_ = 1.0f - std::exp(-1.0f / (0.001f * rate()));
    squareState_ = 0.0f;
    squareStep_ = rate() / 44100.0f * (1.0f / 512.0f);
    reapply({kRate, kDivision, kWave});
}

void FxJHSKodiak::onBpmChanged()
{
    // A synced rate follows the tempo at once.
    applyRate();
}

int FxJHSKodiak::realtimeDataSize(int dataId)
{
    return dataId == 0 ? static_cast<int>(sizeof(float)) : 0;
}

bool FxJHSKodiak::getRealtimeData(int dataId, void* buffer, int bufferSize)
{
    if (dataId != 0 || buffer == nullptr || bufferSize < static_cast<int>(sizeof(float)))
        return false;
    const float value = boundedUnit(realtimeValue_.load(std::memory_order_relaxed));
    std::memcpy(buffer, &value, sizeof(float));
    return true;
}

float FxJHSKodiak::rhythmicModulation(float r)
{
    // Four wave periods make one pattern; a counter past a segment's end
    // (the rate rose) moves on to the next segment at once.
    const double fs = rate();
    const double pattern = boundedIndex(fs / (0.25 * r), 1, kCounterLimit);
    const size_t s = static_cast<size_t>(segment_);
    const int end = boundedIndex(Kodiak_boundris_Tab[s] * pattern / 32.0, 0, kCounterLimit);
    float c = modulationRaw_;
    if (counter_ < end) {
        const float span = std::max(static_cast<float>(Kodiak_segment_Tab[s] * pattern / 32.0) - 1.0f, 1.0f);
        c = Kodiak_env_start_Tab[s] +
            (Kodiak_env_target_Tab[s] - Kodiak_env_start_Tab[s]) * static_cast<float>(step_) / span;
        ++counter_;
        ++step_;
    }
    if (counter_ >= end) {
        step_ = 0;
        if (++segment_ > 15) {
            segment_ = 0;
            counter_ = 0;
        }
    }
    return c;
}

float FxJHSKodiak::nextRawModulation(float r)
{
    const float fs = rate();
    const int n = counter_;
    const auto wrapPeriod = [&] {
        counter_ = static_cast<float>(n + 1) * r >= fs || n + 1 >= kCounterLimit ? 0 : n + 1;
    };
    switch (wave_) {
    case kRhythmic:
        return rhythmicModulation(r);
    case kSquare: {
        const int period = boundedIndex(static_cast<double>(fs) / r, 1, kCounterLimit);
        const int half = static_cast<int>(static_cast<float>(period) * 0.5f);
        if (n % period < half)
            squareState_ = std::min(squareState_ + squareStep_, 1.0f);
        else
            squareState_ = std::max(squareState_ - squareStep_, 0.0f);
        wrapPeriod();
        return stepped(low_ + (high_ - low_) * squareState_);
    }
    default: { // Ramp: low for half the period, a rise over 45 %, high for 5 %
        const int period = boundedIndex(static_cast<double>((1.0f / r) * fs), 1, kCounterLimit);
        const float p = static_cast<float>(period);
        float c = modulationRaw_;
        if (static_cast<float>(n) < 0.5f * p)
            c = low_;
        else if (static_cast<float>(n) < 0.95f * p)
            c += (high_ - low_) / std::max(0.45f * p - 1.0f, 1.0f);
        else
            c = high_;
        // On reaching the end, or past it once a faster rate shortened the
        // period, the ramp starts over.
        counter_ = n + 1 >= period ? 0 : n + 1;
        return c;
    }
    }
}

void FxJHSKodiak::sineChunk(float* rates, float* sines, int n)
{
    // The rate's glide and the counter first, then the sines of the whole
    // chunk in one loop the compiler vectorises.
    const float fs = rate();
    float r = rateSmoothed_;
    int k = counter_;
    for (int t = 0; t < n; ++t) {
        r += (rateTarget_ - r) * kGlide;
        rates[t] = r;
        sines[t] = r * static_cast<float>(k) / fs; // the phase in periods
        k = static_cast<float>(k + 1) * r >= fs || k + 1 >= kCounterLimit ? 0 : k + 1;
    }
    rateSmoothed_ = r;
    counter_ = k;
    for (int t = 0; t < n; ++t)
        sines[t] = fastmath::sinTurns(sines[t]);
}

void FxJHSKodiak::processBlock(const float* in, float* out, int n)
{
    const float range = high_ - low_;
    constexpr int kChunk = 128;
    std::array<float, kChunk> rates, sines;
    for (int done = 0; done < n; done += kChunk) {
        const int count = std::min(kChunk, n - done);
        const bool sine = wave_ == kSine;
        if (sine) {
            sineChunk(rates.data(), sines.data(), count);
        } else {
            for (int t = 0; t < count; ++t) {
                rateSmoothed_ += (rateTarget_ - rateSmoothed_) * kGlide;
                rates[static_cast<size_t>(t)] = rateSmoothed_;
            }
        }
        const float* x = in + done;
        float* y = out + done;
        for (int t = 0; t < count; ++t) {
            levelSmoothed_ += (levelTarget_ - levelSmoothed_) * kGlide;
            depthSmoothed_ += (depthTarget_ - depthSmoothed_) * kGlide;
            modulationRaw_ = sine ? stepped(low_ + range * (sines[static_cast<size_t>(t)] + 1.0f) * 0.5f)
                                  : nextRawModulation(rates[static_cast<size_t>(t)]);
            modulationSmoothed_ += (modulationRaw_ - modulationSmoothed_) * smoothingCoefficient_;
            modulationSmoothed_ = std::clamp(modulationSmoothed_, low_, high_);
            y[t] = levelSmoothed_ * x[t] * (1.0f - depthSmoothed_ + depthSmoothed_ * modulationSmoothed_);
        }
    }
    // Once per block: the page reads it while audio runs.
    realtimeValue_.store(1.0f - (modulationSmoothed_ - low_) / range, std::memory_order_relaxed);
}
