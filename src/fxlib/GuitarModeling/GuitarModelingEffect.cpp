/*
 * Measures the spectrum of a guitar pickup and filters the playing so that it approaches a stored
 * target instrument. While analysing, capture collects one maximum spectrum per step, and
 * estimateUserResponse merges and smooths them into the response of the pickup in use.
 * updateFilterCoef divides the target's response by that one, designs a correction and swaps it in
 * for play to run. controlLock_ keeps the setters apart and blockLock_ guards what they share with
 * the audio thread; where both are needed controlLock_ is taken first. Filter design and
 * allocation for a new rate happen without blockLock_.
 */
#include "GuitarModeling/GuitarModelingEffect.h"

#include "Cab/CabSection.h"
#include "Common/StringFormat.h"
#include "Common/resamplers/Resample.h"
#include "GuitarModeling/FIR2Imp.h"
#include "GuitarModeling/GuitarTargetTables.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

// The resources that depend on the host rate or the longest block. build fills a fresh set and
// onSampleRateChanged swaps it in whole under blockLock_, so that process cannot meet half-resized
// buffers.
struct GuitarModelingEffect::Prepared {
    float rate = 44100.0f;
    int maxBlock = 1;
    std::array<AutoBuffer, 2> dry, wet;
    FreqResponse analyser;
    GuitarModelingInputDetect detector;
    std::array<GuitarModelingGuitarToBass, 2> bass;
    std::array<GuitarModelingGuitarToAcoustic, 2> acoustic;
    InputQualityWindow quality;
};

// One finished design together with the settings that belong to it. It is exchanged as a unit
// under blockLock_, so play cannot combine the taps of one target with the converter or level of
// another.
struct GuitarModelingEffect::Correction {
    std::array<PartitionedConvolver, 2> fir;
    int tapCount = kFirBufferTaps;
    std::array<float, kFirBufferTaps> taps{};
    // Triples 5, 4, 3, 1, 2 of the row: LS 220, PK 440, PK 880, PK 1760, HS 4000.
    std::array<FiltBiquad, 5> enhance;
    float enhanceLevel = 1.0f;
    float targetGain = 1.0f;
    int conversion = kNoConversion;
    int bassType = 0;
    int acousticType = -1; // -1: the converters keep theirs
    // -1 likewise leaves the converters' pickup position as it is.
    int position = -1;
};

namespace {

// Bin limits of the bands in estimateUserResponse. A bin is 44100 / 4096 or about 10.77 Hz wide,
// so 16 lies near 172 Hz and 64 near 689 Hz.
constexpr std::array<int, 7> kBandEdges{0, 16, 64, 128, 280, 745, 2047};

// The design grid: bin i at normalised frequency i / 2047.
const std::array<float, GuitarModelingEffect::kBins>& designGrid()
{
    // Computed on the first call and shared by the instances; the language runs this initialiser
    // once even if two threads arrive together.
    static const auto grid = [] {
        std::array<float, GuitarModelingEffect::kBins> g{};
        for (int i = 0; i < GuitarModelingEffect::kBins; ++i)
            g[static_cast<size_t>(i)] = static_cast<float>(i) / 2047.0f;
        return g;
    }();
    return grid;
}

// round(scale x) as an int, or INT_MIN for a value that is not finite or
// does not fit (a hostile value must not convert undefinedly).
int roundedIndex(float value, double scale)
{
    const double x = static_cast<double>(value) * scale;
    // The limit of 1e9 lies inside the range of int, about 2.1e9, so the conversion below cannot
    // overflow.
    if (!std::isfinite(x) || std::fabs(x) > 1.0e9)
        return INT_MIN;
    // Rounding absorbs the error of decimal floats: 0.021f times 1000 is not exactly 21 but still
    // gives 21.
    return static_cast<int>(std::lround(x));
}

// Has the guards of roundedIndex but cuts down, so the float's own error counts. 0.1f to 0.6f lie
// at or just above their decimals and give 1 to 6 with a scale of 10, while 0.7f lies just below
// and gives 6 as well.
int flooredIndex(float value, double scale)
{
    const double x = static_cast<double>(value) * scale;
    if (!std::isfinite(x) || std::fabs(x) > 1.0e9)
        return INT_MIN;
    return static_cast<int>(std::floor(x));
}

// Divides the range into five bands of 0.2, so the listed choices 0, 0.25, 0.5, 0.75 and 1 fall
// into one band each. Values below 0 count as reset and values from 0.8 up as play.
int stateOf(float value)
{
    if (value < 0.2f)
        return GuitarModelingEffect::kReset;
    if (value < 0.4f)
        return GuitarModelingEffect::kInputCheck;
    if (value < 0.6f)
        return GuitarModelingEffect::kAnalyzing;
    if (value < 0.8f)
        return GuitarModelingEffect::kStandby;
    return GuitarModelingEffect::kPlay;
}

const wchar_t* stateName(int state)
{
    switch (state) {
    case GuitarModelingEffect::kReset:
        return L"Reset";
    case GuitarModelingEffect::kInputCheck:
        return L"Input Check";
    case GuitarModelingEffect::kAnalyzing:
        return L"Analyzing";
    case GuitarModelingEffect::kStandby:
        return L"Standby";
    case GuitarModelingEffect::kPlay:
        return L"Play";
    default:
        return L"status error";
    }
}

std::wstring pickupName(int position)
{
    switch (position) {
    case 0:
        return L"Neck Pickup";
    case 1:
        return L"Middle Pickup";
    case 2:
        return L"Bridge Pickup";
    default:
        return L"pickup error";
    }
}

std::wstring widen(const char* text)
{
    return std::wstring(text, text + std::strlen(text));
}

// Gives a running section a new design, keeping its signal history.
void takeDesign(FiltBiquad& running, const FiltBiquad& designed)
{
    FiltBiquad next = designed;
    // Assigning the designed section outright would replace the running signal memory with that of
    // a section that has processed nothing, and the sound would jump.
    next.s1 = running.s1;
    next.s2 = running.s2;
    std::copy(running.vectorHistory, running.vectorHistory + 4, next.vectorHistory);
    running = next;
}

// The enhance sections of a row's triples (gain dB, frequency Hz, Q or
// shape): triple 1 peak, 2 high shelf, 3 and 4 peaks, 5 low shelf, stored in
// processing order 5, 4, 3, 1, 2.
std::array<FiltBiquad, 5> enhanceSections(const float* q, float rate)
{
    std::array<FiltBiquad, 5> s;
    // k counts from 1 as in the table's description, so triple 4 starts at q[9].
    const auto triple = [q](int k) { return q + 3 * (k - 1); };
    s[3].setPK(triple(1)[0], triple(1)[1], triple(1)[2], rate);
    s[4].setHS(triple(2)[0], triple(2)[1], triple(2)[2], rate);
    s[2].setPK(triple(3)[0], triple(3)[1], triple(3)[2], rate);
    s[1].setPK(triple(4)[0], triple(4)[1], triple(4)[2], rate);
    s[0].setLS(triple(5)[0], triple(5)[1], triple(5)[2], rate);
    return s;
}

std::array<FiltBiquad, 5> flatEnhanceSections(float rate)
{
    // The same frequencies and shapes as the user sections in setUserSection, at 0 dB and in the
    // order of triples 1 to 5.
    const float flat[15] = {0.0f, 1760.0f, 0.7f, 0.0f, 4000.0f, 8.0f, 0.0f, 880.0f, 0.7f,
                            0.0f, 440.0f,  0.7f, 0.0f, 220.0f,  4.0f};
    return enhanceSections(flat, rate);
}

std::wstring stateText(float value)
{
    return stateName(stateOf(value));
}

std::wstring targetText(float value)
{
    const int t = roundedIndex(value, 1000.0);
    return widen(guitarTargetName(t == INT_MIN ? -1 : t));
}

std::wstring pickupText(float value)
{
    return pickupName(roundedIndex(value, 1.0));
}

std::wstring fretText(float value)
{
    const int f = flooredIndex(value, 10.0);
    // One step stands for two frets: 0.3 gives step 3 and reads as fret 6.
    return wstringWithFormat(L"Reset to fret %d", f == INT_MIN ? 0 : 2 * f);
}

constexpr float kStateChoices[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
// Lists targets 0 to 21, the ones without a converter. setTarget also takes higher numbers below
// kGuitarTargetCount, with bass from 22 and acoustic from 24.
constexpr std::array<float, 22> kTargetChoices = [] {
    std::array<float, 22> values{};
    for (size_t t = 0; t < values.size(); ++t)
        values[t] = static_cast<float>(t) / 1000.0f;
    return values;
}();
constexpr float kPickupChoices[] = {0.0f, 1.0f, 2.0f};
constexpr float kFretChoices[] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
constexpr float kRateChoices[] = {44100.0f};
constexpr float kSelectorChoices[] = {0.0f, 0.001f, 0.002f};

// Set from the application's thread while the audio thread reads the state.
constexpr FxParam kParams[] = {
    {.name = "State", .text = stateText, .choices = kStateChoices},
    {.name = "Target", .text = targetText, .choices = kTargetChoices},
    {.name = "Pickup", .text = pickupText, .choices = kPickupChoices},
    {.name = "EQ 1760", .defaultValue = 0.5f},
    {.name = "EQ 4000", .defaultValue = 0.5f},
    {.name = "EQ 880", .defaultValue = 0.5f},
    {.name = "EQ 440", .defaultValue = 0.5f},
    {.name = "EQ 220", .defaultValue = 0.5f},
    {.name = "Mix", .defaultValue = 1.0f},
    {.name = "Output Gain", .defaultValue = 0.5f},
    {.name = "Fret Reset", .text = fretText, .choices = kFretChoices},
    {.name = "Rate", .defaultValue = 44100.0f, .choices = kRateChoices},
    {.name = "Selector Neck", .choices = kSelectorChoices},
    {.name = "Selector Middle", .choices = kSelectorChoices},
    {.name = "Selector Bridge", .choices = kSelectorChoices},
};

} // namespace

GuitarModelingEffect::GuitarModelingEffect(const Variant& variant)
    : FxFrame(kParams, Storage::Shared)
    , variant_(variant)
{
    // The step number indexes arrays of kMaxSteps entries, and the last step is steps - 1, so the
    // count must lie between 1 and kMaxSteps.
    variant_.steps = std::clamp(variant_.steps, 1, kMaxSteps);
    for (auto& v : pickupValid_)
        v.store(false, std::memory_order_relaxed);
    // A variant that does not check its input counts as approved from the start.
    inputOK_.store(variant_.checksInput ? 0 : 1, std::memory_order_relaxed);
    // The resources and an all-zero correction must exist before the first applyParameter call,
    // because the setters read the rate from prepared_ and clear or replace correction_.
    prepared_ = build(rate(), m_iMaxBlockSize);
    correction_ = std::make_unique<Correction>();
    correction_->tapCount = 1024;
    for (auto& f : correction_->fir)
        f.setResponse(std::span<const float>(correction_->taps.data(), 1024));

    {
        // The scope ends before onSampleRateChanged is called, which takes this lock itself.
        std::lock_guard control(controlLock_);
        applyParameter(kState, 0.0f);
        applyParameter(kOutputGain, 0.5f);
        for (int index : {kEqLowShelf220, kEqPeak440, kEqPeak880, kEqPeak1760, kEqHighShelf4000})
            applyParameter(index, 0.5f);
        applyParameter(kMix, 1.0f);
        applyParameter(kRateSlot, 44100.0f);
        for (int index : {kFretReset, kSelectorNeck, kSelectorMiddle, kSelectorBridge})
            applyParameter(index, 0.0f);
    }
    // Applies the stored target, pickup and user EQ.
    GuitarModelingEffect::onSampleRateChanged();
}

GuitarModelingEffect::~GuitarModelingEffect() = default;

// Builds new resources only if the rate or the block length changed, but restarts the analysers
// and redesigns the filters in either case. Measured responses, finished steps and the state are
// kept.
void GuitarModelingEffect::onSampleRateChanged()
{
    std::lock_guard control(controlLock_);
    const float r = rate();
    const int maxBlock = std::max(1, m_iMaxBlockSize);
    std::unique_ptr<Prepared> next;
    float preparedRate = 0.0f;
    int preparedBlock = 0;
    {
        // The two values are copied out so that the comparison and build, which allocates, do not
        // hold up process.
        std::lock_guard lock(blockLock_);
        preparedRate = prepared_->rate;
        preparedBlock = prepared_->maxBlock;
    }
    if (preparedRate != r || preparedBlock != maxBlock)
        next = build(r, maxBlock);
    {
        std::lock_guard lock(blockLock_);
        if (next) {
            std::swap(prepared_, next);
            // The quality window counted blocks of the old rate: it starts
            // again (the input-OK flag stays).
            prepared_->detector.setLevelCheckMode(detectorMode_);
            // The section histories belong to the signal before the change, so the sections start
            // again from silence.
            for (auto& channel : sections_)
                for (auto& s : channel)
                    s.clearHistory();
        }
        prepared_->analyser.reset();
        prepared_->detector.reset();
        silentSamples_ = 0;
        silentTime_ = 0.0f;
    }
    // next (the old resources) is freed here, off the audio thread.
    next.reset();
    // Must follow the swap, because setUserSection and updateFilterCoef design for
    // prepared_->rate.
    reapply({kTarget, kPickup, kEqLowShelf220, kEqPeak440, kEqPeak880, kEqPeak1760, kEqHighShelf4000});
    // Sections 5 to 9, the target's enhance EQ, are laid flat for the new rate. The design at the
    // end of this method fills them again if the state needs it.
    const auto flat = flatEnhanceSections(r);
    {
        std::lock_guard lock(blockLock_);
        for (auto& channel : sections_)
            for (int k = 0; k < 5; ++k)
                takeDesign(channel[static_cast<size_t>(5 + k)], flat[static_cast<size_t>(k)]);
    }
    // Only play runs the correction, and entering play from another state designs anew in
    // enterState, so reset, input check and analysing can do without it here.
    const int s = status_.load(std::memory_order_relaxed);
    if (s == kStandby || s == kPlay)
        updateFilterCoef();
}

// Works from its arguments and touches no member of the effect, which is why it can run while the
// audio thread uses the current resources.
std::unique_ptr<GuitarModelingEffect::Prepared> GuitarModelingEffect::build(float r, int maxBlock) const
{
    auto p = std::make_unique<Prepared>();
    p->rate = r;
    p->maxBlock = maxBlock;
    for (int c = 0; c < 2; ++c) {
        p->dry[static_cast<size_t>(c)].reserve(maxBlock);
        p->wet[static_cast<size_t>(c)].reserve(maxBlock);
    }
    p->analyser.setMaxBlockSize(maxBlock);
    p->analyser.setSampleRate(r);
    p->analyser.reset();
    p->detector.setMaxBlockSize(maxBlock);
    p->detector.setSampleRate(r);
    p->detector.reset();
    for (auto& b : p->bass) {
        b.prepare(maxBlock);
        b.setSampleRate(r);
    }
    for (auto& a : p->acoustic) {
        a.prepare(maxBlock);
        a.setSampleRate(r);
    }
    p->quality.reserveFor(r);
    return p;
}

void GuitarModelingEffect::setParameter(int index, float value)
{
    if (!validIndex(index))
        return;
    // Held over the whole change, so that two setters cannot mix their snapshot, design and swap
    // phases in updateFilterCoef.
    std::lock_guard control(controlLock_);
    applyParameter(index, value);
}

// Carries out a parameter's effect and then stores its value. A return refuses the value and
// leaves the stored one in place, while a break reaches storeValue, even for a target or pickup
// number that is out of range.
void GuitarModelingEffect::applyParameter(int index, float value)
{
    // A value that is not a number or infinite would turn gains and filter
    // designs into NaN that no later setting clears: it is ignored.
    if (!std::isfinite(value))
        return;
    switch (index) {
    case kState:
        enterState(value, true);
        break;
    case kTarget:
        setTarget(value);
        break;
    case kPickup:
        setPickup(value);
        break;
    case kEqPeak1760:
        // 0 to 1 maps to -12 to +12 dB, with 0.5 flat.
        if (!setUserSection(3, 24.0f * value - 12.0f))
            return;
        break;
    case kEqHighShelf4000:
        // The shelf has the wider range of -20 to +20 dB, so 0.75 means +10 dB here and +6 dB in
        // the other sections.
        if (!setUserSection(4, 40.0f * value - 20.0f))
            return;
        break;
    case kEqPeak880:
        if (!setUserSection(2, 24.0f * value - 12.0f))
            return;
        break;
    case kEqPeak440:
        if (!setUserSection(1, 24.0f * value - 12.0f))
            return;
        break;
    case kEqLowShelf220:
        if (!setUserSection(0, 24.0f * value - 12.0f))
            return;
        break;
    case kMix:
        mixTarget_.store(value, std::memory_order_relaxed);
        break;
    case kOutputGain: {
        // 0.5 gives 0 dB and a factor of 1; a value of 1 gives 12 dB, a factor of about 3.98.
        const float gain = std::pow(10.0f, (24.0f * value - 12.0f) / 20.0f);
        // A gain beyond the float range would stick as infinity in the glide.
        if (!std::isfinite(gain))
            return;
        gainTarget_.store(gain, std::memory_order_relaxed);
        break;
    }
    case kFretReset:
        resetFret(value);
        break;
    case kRateSlot:
        // 44100 is stored whatever was sent; the rate in use comes from rate().
        value = 44100.0f;
        break;
    case kSelectorNeck:
    case kSelectorMiddle:
    case kSelectorBridge: {
        // 0.002 becomes 2, which picks the second enhance set in designCorrection, and any other
        // number picks the first. No design is started here, so the choice is heard from the next
        // one on.
        const int selector = roundedIndex(value, 1000.0);
        std::lock_guard lock(blockLock_);
        selectors_[static_cast<size_t>(index - kSelectorNeck)] = selector;
        break;
    }
    default:
        return;
    }
    storeValue(index, value);
}

bool GuitarModelingEffect::setUserSection(int section, float gainDb)
{
    // After construction prepared_ is replaced only by onSampleRateChanged, which holds
    // controlLock_ too, so a setter under that lock can read it without blockLock_.
    const float r = prepared_->rate;
    FiltBiquad designed;
    switch (section) {
    case 0:
        designed.setLS(gainDb, 220.0f, 4.0f, r);
        break;
    case 1:
        designed.setPK(gainDb, 440.0f, 0.7f, r);
        break;
    case 2:
        designed.setPK(gainDb, 880.0f, 0.7f, r);
        break;
    case 3:
        designed.setPK(gainDb, 1760.0f, 0.7f, r);
        break;
    default:
        designed.setHS(gainDb, 4000.0f, 8.0f, r);
        break;
    }
    // A gain so far out that the design overflows would leave the section's
    // history NaN for good once it ran: such a value is ignored.
    for (float c : designed.vectorCoeffs)
        if (!std::isfinite(c))
            return false;
    std::lock_guard lock(blockLock_);
    for (auto& channel : sections_)
        takeDesign(channel[static_cast<size_t>(section)], designed);
    return true;
}

// Starts the current measurement afresh but keeps the finished steps. The caller must hold
// blockLock_, since the audio thread uses the same analyser and detector.
void GuitarModelingEffect::resetAnalysis(int levelCheckMode)
{
    prepared_->analyser.reset();
    prepared_->detector.reset();
    noteCount_.store(0, std::memory_order_relaxed);
    // Remembered outside the detector so that onSampleRateChanged can pass the mode on to a newly
    // built one.
    detectorMode_ = levelCheckMode;
    prepared_->detector.setLevelCheckMode(levelCheckMode);
}

// Forgets the steps numbered from and above and keeps the earlier ones, so that a measurement can
// resume in the middle. It clears up to kMaxSteps, not just the variant's count.
void GuitarModelingEffect::clearSteps(int from)
{
    for (int k = std::max(from, 0); k < kMaxSteps; ++k) {
        stepDone_[static_cast<size_t>(k)] = 0;
        stepResponses_[static_cast<size_t>(k)].fill(0.0f);
    }
}

// Clears the working curves of the estimate and the design. The finished responses in
// pickupResponses_ are left alone; enterStateLocked clears those itself.
void GuitarModelingEffect::clearMeasurements()
{
    combined_.fill(0.0f);
    for (auto& e : envelopes_)
        e.fill(0.0f);
    estimate_.fill(0.0f);
    magnitude_.fill(0.0f);
    correction_->taps.fill(0.0f);
}

void GuitarModelingEffect::enterState(float value, bool rebuild)
{
    const int next = stateOf(value);
    {
        std::lock_guard lock(blockLock_);
        enterStateLocked(next);
    }
    // Runs after blockLock_ is released, because updateFilterCoef takes that lock itself and
    // designs slowly. Play needs the new design since estimateUserResponse stores a response
    // without designing from it.
    if (next == kPlay && rebuild)
        updateFilterCoef();
}

// Performs the entry actions of a state with blockLock_ held by the caller. It designs no filter,
// because reset() also comes through here and may be on the audio thread.
void GuitarModelingEffect::enterStateLocked(int next)
{
    switch (next) {
    case kReset:
        resetAnalysis(0);
        stepIndex_.store(0, std::memory_order_relaxed);
        clearSteps(0);
        status_.store(kReset, std::memory_order_relaxed);
        for (auto& v : pickupValid_)
            v.store(false, std::memory_order_relaxed);
        failureReason_.store(0, std::memory_order_relaxed);
        longSilence_.store(false, std::memory_order_relaxed);
        silentSamples_ = 0;
        silentTime_ = 0.0f;
        clearMeasurements();
        for (auto& s : scratch_)
            s.fill(0.0f);
        for (auto& r : pickupResponses_)
            r.fill(0.0f);
        break;
    case kInputCheck:
        // Input check runs the detector in mode 1 and analysing in mode 0; checkQuality and
        // capture set the same modes again after a failed detection.
        resetAnalysis(1);
        status_.store(kInputCheck, std::memory_order_relaxed);
        failureReason_.store(0, std::memory_order_relaxed);
        longSilence_.store(false, std::memory_order_relaxed);
        silentSamples_ = 0;
        silentTime_ = 0.0f;
        if (variant_.checksInput) {
            // An earlier approval is withdrawn, and the flag stays 0 until the window approves
            // again in checkQuality.
            prepared_->quality.restart();
            inputOK_.store(0, std::memory_order_relaxed);
        } else {
            inputOK_.store(1, std::memory_order_relaxed);
        }
        break;
    case kAnalyzing: {
        detectorMode_ = 0;
        prepared_->detector.setLevelCheckMode(0);
        const int s = status_.load(std::memory_order_relaxed);
        // Only reset and input check lead into a new measurement. Sent again while analysing, the
        // state keeps what was captured, and from standby or play nothing changes but the
        // detector's mode.
        if (s == kReset || s == kInputCheck) {
            status_.store(kAnalyzing, std::memory_order_relaxed);
            const int p = positionInUse_.load(std::memory_order_relaxed);
            if (pickupValid_[static_cast<size_t>(p)].load(std::memory_order_relaxed))
                pickupResponses_[static_cast<size_t>(p)].fill(0.0f);
            // From here on getResponseDiff computes nothing for this pickup until the new
            // measurement is complete.
            pickupValid_[static_cast<size_t>(p)].store(false, std::memory_order_relaxed);
        }
        break;
    }
    case kStandby:
        status_.store(kStandby, std::memory_order_relaxed);
        break;
    default:
        status_.store(kPlay, std::memory_order_relaxed);
        break;
    }
}

// Moves the measurement to another step: 0.2 goes to step 2, shown as fret 4, and in a variant
// with that many steps keeps steps 0 and 1 and erases the rest.
void GuitarModelingEffect::resetFret(float value)
{
    const int f = flooredIndex(value, 10.0);
    // Also catches the INT_MIN that flooredIndex returns for an unusable value.
    if (f < 0)
        return;
    std::lock_guard lock(blockLock_);
    // A step other than the first only means something while measuring.
    if (f != 0 && status_.load(std::memory_order_relaxed) != kAnalyzing)
        return;
    stepIndex_.store(f, std::memory_order_relaxed);
    // A number at or past the variant's count erases nothing, and capture stores nothing while the
    // index stands there.
    if (f < variant_.steps)
        clearSteps(f);
    resetAnalysis(0);
    silentSamples_ = 0;
    silentTime_ = 0.0f;
}

// Targets 0 to 21 use the filters alone, 22 and 23 add the bass converter as types 0 and 1, and
// from 24 up the acoustic converter follows with type t - 24. An out-of-range number keeps the
// current target but still runs a design.
void GuitarModelingEffect::setTarget(float value)
{
    const int t = roundedIndex(value, 1000.0);
    if (t >= 0 && t < kGuitarTargetCount) {
        std::lock_guard lock(blockLock_);
        // These members hold the request. play reads the copies in Correction, so a new converter
        // starts together with the taps designed for it.
        target_.store(t, std::memory_order_relaxed);
        if (t <= 21) {
            conversion_ = kNoConversion;
        } else if (t <= 23) {
            conversion_ = kBass;
            bassType_ = t - 22;
        } else {
            conversion_ = kAcoustic;
            if (variant_.tellsConverters)
                acousticType_ = t - 24;
        }
    }
    updateFilterCoef();
}

void GuitarModelingEffect::setPickup(float value)
{
    const int p = roundedIndex(value, 1.0);
    {
        std::lock_guard lock(blockLock_);
        if (p >= 0 && p <= 2)
            setPosition_.store(p, std::memory_order_relaxed);
        // An out-of-range value falls back to the last accepted position. positionInUse_ selects
        // the measured response, and setPosition_ the row of the target table.
        positionInUse_.store(setPosition_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    updateFilterCoef();
}

void GuitarModelingEffect::getResponseDiff()
{
    const int p = positionInUse_.load(std::memory_order_relaxed);
    if (!pickupValid_[static_cast<size_t>(p)].load(std::memory_order_relaxed))
        return;
    const GuitarTargetEntry& row = guitarTarget(setPosition_.load(std::memory_order_relaxed),
                                                target_.load(std::memory_order_relaxed));
    targetGain_ = row.gain;
    const auto& measured = pickupResponses_[static_cast<size_t>(p)];
    for (int i = 0; i < kBins; ++i) {
        const float m = measured[static_cast<size_t>(i)];
        // A bin in which next to nothing was measured gets gain 1 instead of a huge or infinite
        // quotient.
        magnitude_[static_cast<size_t>(i)] = m <= 0.00001f ? 1.0f : row.response[i] / m;
    }
}

// Works in three phases: copy the inputs under blockLock_, design without it, then swap the result
// in under it, so the audio thread waits for copies but not for the FFT work. The caller holds
// controlLock_, which keeps other setters from changing the inputs between the two locked parts.
void GuitarModelingEffect::updateFilterCoef()
{
    std::vector<float> magnitude(kBins);
    float r = 0.0f;
    int target = 0, position = 0, selector = 0;
    float gain = 1.0f;
    {
        std::lock_guard lock(blockLock_);
        getResponseDiff();
        std::copy(magnitude_.begin(), magnitude_.end(), magnitude.begin());
        r = prepared_->rate;
        target = target_.load(std::memory_order_relaxed);
        position = setPosition_.load(std::memory_order_relaxed);
        selector = selectors_[static_cast<size_t>(position)];
        gain = targetGain_;
    }
    std::unique_ptr<Correction> next = designCorrection(magnitude, r, target, position, selector, gain);
    {
        std::lock_guard lock(blockLock_);
        next->conversion = conversion_;
        next->bassType = bassType_;
        // For other variants the -1 defaults stay, and applyConverterSettings leaves the acoustic
        // type and the pickup position alone.
        if (variant_.tellsConverters) {
            next->acousticType = acousticType_;
            next->position = positionInUse_.load(std::memory_order_relaxed);
        }
        // The enhance sections change in the same locked step as the taps. They keep their
        // history, whereas the convolvers that come with the new correction have not processed any
        // signal yet.
        for (auto& channel : sections_)
            for (int k = 0; k < 5; ++k)
                takeDesign(channel[static_cast<size_t>(5 + k)], next->enhance[static_cast<size_t>(k)]);
        std::swap(correction_, next);
    }
    // next (the replaced correction) is freed here, off the audio thread.
}

// The number of points that spans the time of 1024 samples at 44.1 kHz: 48 kHz gives 1115 and 96
// kHz gives 2229.
int GuitarModelingEffect::resampledCountFor(float r)
{
    return static_cast<int>(std::lround(static_cast<double>(r) / 44100.0 * 1024.0));
}

// Limits the stretched filter to 1024 taps below 88.2 kHz and 2048 from there up, before the clamp
// to the buffer. 32 kHz keeps its 743 points, 48 kHz uses 1024 of 1115, and 96 kHz uses 2048 of
// 2229.
int GuitarModelingEffect::tapCountFor(float r)
{
    if (r == 44100.0f)
        return 1024;
    const int m = resampledCountFor(r);
    return std::clamp(std::min(m, r < 88200.0f ? 1024 : 2048), 1, kFirBufferTaps);
}

// Turns a snapshot of bin gains into a complete correction: a linear-phase design, its
// minimum-phase form, the stretch to the host rate, then the target's enhance EQ and levels. Its
// inputs come as arguments; firCheck_ is the one member it works in, so two calls must not
// overlap, which controlLock_ ensures.
std::unique_ptr<GuitarModelingEffect::Correction>
GuitarModelingEffect::designCorrection(const std::vector<float>& magnitude, float r, int target, int position,
                                       int selector, float targetGain) const
{
    auto c = std::make_unique<Correction>();
    // The magnitudes are all zero before any response was available and after the reset state, and
    // the wet path is then silent.
    const bool silent = std::all_of(magnitude.begin(), magnitude.end(), [](float m) { return m == 0.0f; });
    c->tapCount = tapCountFor(r);
    if (!silent) {
        // All-zero magnitudes design an all-zero FIR; anything else is designed.
        std::vector<float> design(static_cast<size_t>(kBins), 0.0f);
        FIR2Imp::CreatFIR(kBins, designGrid().data(), magnitude.data(), kBins, design.data());
        // The design has its peak near the middle, but only its first 1024 taps are used below.
        // The trip through firCheck_ moves the weight to the front, or returns the taps unchanged
        // if its check does not apply.
        firCheck_.setBinaryData(0, design.data(), kResponseBytes);
        firCheck_.getBinaryData(0, design.data(), kResponseBytes);
        if (r == 44100.0f) {
            std::copy_n(design.begin(), c->tapCount, c->taps.begin());
        } else {
            // The taps are stretched over m points by linear interpolation.
            // Stretching raises the filter's gain by m / 1024, so the
            // stretched taps are scaled by 44100 / rate. The first tap (the
            // minimum-phase filter's direct part, its largest) is kept apart
            // and added back unscaled: interpolated with the rest, its
            // triangle would lose the half before time 0 and the wet level
            // would drop by up to 3 dB at 88.2 and 96 kHz.
            const int m = resampledCountFor(r);
            const float direct = design[0];
            design[0] = 0.0f;
            std::vector<float> resampled(static_cast<size_t>(std::max(m, 1)), 0.0f);
            Resample().process_endpoint_inclusive(design.data(), resampled.data(), 1024, m);
            const float scale = 44100.0f / r;
            // tapCount does not exceed m for a usable rate, so the copy stays inside the stretched
            // points; at 48 kHz the last 91 of 1115 are dropped.
            for (int k = 0; k < c->tapCount; ++k)
                c->taps[static_cast<size_t>(k)] = resampled[static_cast<size_t>(k)] * scale;
            c->taps[0] += direct;
        }
    }
    for (auto& f : c->fir)
        f.setResponse(std::span<const float>(c->taps.data(), static_cast<size_t>(c->tapCount)));
    const GuitarTargetEntry& row = guitarTarget(position, target);
    // A row has two enhance sets of five triples, 15 numbers each, so set 1 starts at enhanceEQ +
    // 15 and has its own level.
    const int set = selector == 2 ? 1 : 0;
    c->enhance = enhanceSections(row.enhanceEQ + 15 * set, r);
    c->enhanceLevel = std::pow(10.0f, row.enhanceLevel[set] / 20.0f);
    c->targetGain = targetGain;
    return c;
}

// Restarts the measurement and the signal path but keeps the settings and, outside the reset
// state, the finished steps and responses.
void GuitarModelingEffect::reset()
{
    std::lock_guard lock(blockLock_);
    silentSamples_ = 0;
    silentTime_ = 0.0f;
    prepared_->analyser.reset();
    prepared_->detector.reset();
    // The state's entry actions again, without a new design: the correction
    // in place was designed from the current settings (every change of them
    // designs at once), and reset() also runs on the audio thread.
    const float stored = value(kState);
    // After a finished measurement the stored state can still say analysing while status_ is
    // standby. Entering analysing from standby leaves the status there, so the new response
    // survives.
    enterStateLocked(stateOf(stored));
    previewStatus_.store(0, std::memory_order_relaxed);
    // Both glides restart from 0, so play fades in from silence, beginning with the dry signal.
    gain_ = 0.0f;
    mix_ = 0.0f;
    stepIndex_.store(0, std::memory_order_relaxed);
    if (status_.load(std::memory_order_relaxed) == kReset) {
        clearSteps(0);
        clearMeasurements();
    }
    for (auto& s : scratch_)
        s.fill(0.0f);
    // The wet path's memory goes too, so that Play starts from silence.
    for (auto& channel : sections_)
        for (auto& s : channel)
            s.clearHistory();
    for (auto& f : correction_->fir)
        f.reset();
}

void GuitarModelingEffect::process(const ProcessParam& param)
{
    processWithFade(param, [&] {
        // Buffers, convolvers and converters exist for two channels, so further ones are not
        // processed here.
        const int channels = std::min(param.iChannels, 2);
        if (channels < 1 || param.iNumSamples < 1)
            return;
        // Held for the whole block, so correction_ and prepared_ cannot be swapped between two
        // pieces.
        std::lock_guard lock(blockLock_);
        applyConverterSettings();
        forEachPiece(param.inputs, param.outputs, channels, param.iNumSamples,
                     [&](float* const* in, float* const* out, int n) { piece(in, out, n, channels); });
    });
}

// Brings the converters in line with the correction on the thread that runs them. The comparison
// keeps their setters from being called for each block, and converters from a new Prepared receive
// their settings the same way.
void GuitarModelingEffect::applyConverterSettings()
{
    const Correction& c = *correction_;
    for (auto& b : prepared_->bass) {
        if (b.bassType() != c.bassType)
            b.setTargetBass(c.bassType);
        if (c.position >= 0 && b.pickUpPosition() != c.position)
            b.setPickUpPosition(c.position);
    }
    for (auto& a : prepared_->acoustic) {
        if (c.acousticType >= 0 && a.acousticType() != c.acousticType)
            a.setTargetAcousticType(c.acousticType);
        if (c.position >= 0 && a.pickUpPosition() != c.position)
            a.setPickUpPosition(c.position);
    }
}

// Saves the input as the dry signal and passes it to the output, then does the work of the current
// state. In the states other than play the output therefore equals the input.
void GuitarModelingEffect::piece(float* const* in, float* const* out, int n, int channels)
{
    Prepared& p = *prepared_;
    for (int c = 0; c < channels; ++c) {
        float* dry = p.dry[static_cast<size_t>(c)].resizeTo(n);
        p.wet[static_cast<size_t>(c)].resizeTo(n);
        // Must come before play writes its output, because in and out may be the same memory.
        std::memcpy(dry, in[c], sizeof(float) * static_cast<size_t>(n));
        if (out[c] != in[c])
            std::memcpy(out[c], dry, sizeof(float) * static_cast<size_t>(n));
    }
    switch (status_.load(std::memory_order_relaxed)) {
    case kPlay:
        play(out, n, channels);
        break;
    case kAnalyzing:
        capture(n);
        break;
    case kInputCheck:
        if (variant_.checksInput)
            checkQuality(n);
        break;
    default:
        break;
    }
}

// Builds the wet signal from the dry one through the FIR, the converter if the target has one, the
// ten sections and the enhance level, then mixes it with the dry signal and applies the output
// gain.
void GuitarModelingEffect::play(float* const* out, int n, int channels)
{
    Prepared& p = *prepared_;
    Correction& c = *correction_;
    const auto count = static_cast<unsigned>(n);
    for (int ch = 0; ch < channels; ++ch) {
        const auto k = static_cast<size_t>(ch);
        float* wet = p.wet[k].data;
        c.fir[k].process(p.dry[k].data, wet, n);
        if (c.conversion == kAcoustic)
            p.acoustic[k].process(wet, wet, n);
        else if (c.conversion == kBass)
            p.bass[k].process(wet, wet, n);
    }
    // The ten sections, both channels side by side where they can; a 0 dB
    // section (the flat user EQ, the acoustic targets' enhance EQ) only
    // follows the signal.
    if (channels == 2) {
        // Each call takes two consecutive sections per channel, so kSections must stay even or j +
        // 1 would run past the last one.
        for (size_t j = 0; j < kSections; j += 2)
            runCabSections(sections_[0][j], sections_[0][j + 1], p.wet[0].data, sections_[1][j], sections_[1][j + 1],
                           p.wet[1].data, count);
    } else {
        for (auto& s : sections_[0])
            runCabSection(s, p.wet[0].data, count);
    }
    const float level = c.enhanceLevel;
    for (int ch = 0; ch < channels; ++ch) {
        float* wet = p.wet[static_cast<size_t>(ch)].data;
        for (int i = 0; i < n; ++i)
            wet[i] *= level;
    }
    const float mixTarget = mixTarget_.load(std::memory_order_relaxed);
    const float gainTarget = gainTarget_.load(std::memory_order_relaxed);
    const float targetGain = c.targetGain;
    const float* dryL = p.dry[0].data;
    const float* wetL = p.wet[0].data;
    // The glides run on local copies and are stored after the loop, so the next piece goes on
    // where this one ended.
    float mix = mix_, gain = gain_;
    if (channels == 2) {
        const float* dryR = p.dry[1].data;
        const float* wetR = p.wet[1].data;
        for (int i = 0; i < n; ++i) {
            // Each sample closes a thousandth of the remaining distance. After 1000 samples, about
            // 23 ms at 44.1 kHz, some 37 percent is left, which avoids clicks when a setting
            // jumps. Both channels share one glide.
            mix = mix + (mixTarget - mix) * 0.001f;
            gain = gain + (gainTarget - gain) * 0.001f;
            // targetGain scales the wet part alone, so the dry level does not change with the
            // target.
            out[0][i] = ((1.0f - mix) * dryL[i] + mix * wetL[i] * targetGain) * gain;
            out[1][i] = ((1.0f - mix) * dryR[i] + mix * wetR[i] * targetGain) * gain;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            mix = mix + (mixTarget - mix) * 0.001f;
            gain = gain + (gainTarget - gain) * 0.001f;
            out[0][i] = ((1.0f - mix) * dryL[i] + mix * wetL[i] * targetGain) * gain;
        }
    }
    mix_ = mix;
    gain_ = gain;
}

// Gives the analyser and the detector the same samples of the first channel and lets the detector
// decide whether the step has succeeded, failed or goes on. The spectrum counts only on success.
void GuitarModelingEffect::capture(int n)
{
    Prepared& p = *prepared_;
    const float* dry = p.dry[0].data;
    p.analyser.analyze(dry, n);
    p.detector.analyze(dry, n);
    const int s = p.detector.getInputStatus();
    const int notes = p.detector.getInputNoteCnt();
    noteCount_.store(notes, std::memory_order_relaxed);
    if (notes != 0)
        silentSamples_ = 0;
    else
        silentSamples_ += n;
    silentTime_ = static_cast<float>(static_cast<double>(silentSamples_) / p.rate);
    // Past 30 s without a note the flag is raised again with each piece, and getRealtimeData
    // clears it on reading.
    if (silentTime_ > 30.0f)
        longSilence_.store(true, std::memory_order_relaxed);

    if (s == GuitarModelingInputDetect::succeeded) {
        const int step = stepIndex_.load(std::memory_order_relaxed);
        // A step past the last (a fret step beyond it, or a last capture
        // that found an earlier step missing) stores nothing anywhere.
        if (step >= 0 && step < variant_.steps) {
            // The maxima must be read out before the analyser's reset clears them.
            p.analyser.getMaxFreqResponse(stepResponses_[static_cast<size_t>(step)].data(), kBins);
            p.analyser.reset();
            p.detector.reset();
            if (step == variant_.steps - 1)
                estimateUserResponse();
            // Read again because a completed estimate has set the index back to 0. With 4 steps,
            // the last one then marks step 0, which is already done, and leaves the index at 1. If
            // an earlier step was missing, step 3 is marked and the index becomes 4.
            const int current = stepIndex_.load(std::memory_order_relaxed);
            stepDone_[static_cast<size_t>(current)] = 1;
            stepIndex_.store(current + 1, std::memory_order_relaxed);
        } else {
            p.analyser.reset();
            p.detector.reset();
        }
        silentSamples_ = 0;
    } else if (s == GuitarModelingInputDetect::failed) {
        // The reason waits here for getRealtimeData, and the same step starts over without a
        // change of the index.
        failureReason_.store(p.detector.getInputDetectionFailedReason(), std::memory_order_relaxed);
        p.detector.reset();
        detectorMode_ = 0;
        p.detector.setLevelCheckMode(0);
        p.analyser.reset();
        silentSamples_ = 0;
    }
}

void GuitarModelingEffect::estimateUserResponse()
{
    int done = 0;
    for (int k = 0; k < variant_.steps; ++k)
        done += stepDone_[static_cast<size_t>(k)];
    // The step just captured is not marked yet when this runs, so a full set of 4 steps shows 3
    // done. With fewer the estimate is left out and the state stays analysing.
    if (done != variant_.steps - 1)
        return;
    status_.store(kStandby, std::memory_order_relaxed);
    combined_.fill(0.0f);
    // The largest value over the steps is kept, so a bin counts if any one step excited it.
    for (int k = 0; k < variant_.steps; ++k)
        for (int i = 0; i < kBins; ++i)
            combined_[static_cast<size_t>(i)] =
                std::max(combined_[static_cast<size_t>(i)], stepResponses_[static_cast<size_t>(k)][static_cast<size_t>(i)]);
    stepIndex_.store(0, std::memory_order_relaxed);
    auto& [env1, env2, env3] = envelopes_;
    // Each pass smooths the result of the one before, so env3 is the smoothest. The scratch arrays
    // are only work space and are reused by each pass.
    PeakValleyEnv(combined_.data(), env1.data(), kBins, scratch_[0].data(), scratch_[1].data());
    PeakValleyEnv(env1.data(), env2.data(), kBins, scratch_[0].data(), scratch_[1].data());
    PeakValleyEnv(env2.data(), env3.data(), kBins, scratch_[0].data(), scratch_[1].data());
    estimate_.fill(0.0f);
    // Smoothing grows with frequency: bins 0 to 15 come from env1, 16 to 63 from env2 and 64 to
    // 2046 from env3. Bin 2047 stays 0, for which getResponseDiff uses a gain of 1.
    for (int i = kBandEdges[1]; i < kBandEdges[2]; ++i)
        estimate_[static_cast<size_t>(i)] = env2[static_cast<size_t>(i)];
    for (int i = kBandEdges[2]; i < kBandEdges[6]; ++i)
        estimate_[static_cast<size_t>(i)] = env3[static_cast<size_t>(i)];
    // The low bands are joined to the next one up. A zero envelope there
    // (nothing captured below 170 Hz) would divide by zero; those bins stay 0.
    const auto ratio = [](float num, float den) { return den > 0.0f ? num / den : 0.0f; };
    // If env2[16] is 3 and env1[15] is 2, bins 0 to 15 are raised by 1.5, so that bin 15 meets bin
    // 16 without a step.
    const float lowJoin = ratio(env2[16], env1[15]);
    for (int i = 0; i < kBandEdges[1]; ++i)
        estimate_[static_cast<size_t>(i)] = env1[static_cast<size_t>(i)] * lowJoin;
    const float join = ratio(env3[64], env2[63]);
    // Covers the low band joined above as well; scaling both bands by one factor keeps the joint
    // at bin 16 intact.
    for (int i = 0; i < kBandEdges[2]; ++i)
        estimate_[static_cast<size_t>(i)] *= join;
    const int p = positionInUse_.load(std::memory_order_relaxed);
    pickupResponses_[static_cast<size_t>(p)] = estimate_;
    // The response is only stored here, because this runs on the audio thread; the next design
    // picks it up.
    pickupValid_[static_cast<size_t>(p)].store(true, std::memory_order_relaxed);
}

void GuitarModelingEffect::PeakValleyEnv(const float* in, float* out, int n, float* peak, float* valley)
{
    if (n <= 0)
        return;
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    const auto envelope = [in, n](float* e, auto isAnchor) {
        int a = 0;
        e[0] = in[0];
        for (int b = 1; b < n; ++b) {
            // The last point counts as an anchor without asking isAnchor, which would read in[n],
            // one past the end.
            if (b != n - 1 && !isAnchor(b))
                continue;
            const float ea = in[a];
            const float eb = in[b];
            // Stops before b, because b is written as the start of the next span or by the closing
            // line below.
            for (int k = a; k < b; ++k)
                e[k] = ea + static_cast<float>(k - a) * (eb - ea) / static_cast<float>(b - a);
            a = b;
        }
        e[n - 1] = in[n - 1];
    };
    // The comparisons are strict, so a flat top such as 1, 3, 3, 1 is no peak and the line runs
    // beneath it.
    envelope(peak, [in](int j) { return in[j] > in[j - 1] && in[j] > in[j + 1]; });
    envelope(valley, [in](int j) { return in[j] < in[j - 1] && in[j] < in[j + 1]; });
    for (int k = 0; k < n; ++k)
        out[k] = (peak[k] + valley[k]) / 2.0f;
}

// Runs the detector on the first channel and collects its preview status until the quality window
// approves the input. A failed detection just restarts the detector.
void GuitarModelingEffect::checkQuality(int n)
{
    Prepared& p = *prepared_;
    p.detector.analyze(p.dry[0].data, n);
    // Read before a failed detector is reset, so that the window receives the status of this
    // piece.
    const int preview = p.detector.getPreviewStatus();
    previewStatus_.store(preview, std::memory_order_relaxed);
    if (p.detector.getInputStatus() == GuitarModelingInputDetect::failed) {
        p.detector.reset();
        detectorMode_ = 1;
        p.detector.setLevelCheckMode(1);
    }
    failureReason_.store(0, std::memory_order_relaxed);
    longSilence_.store(false, std::memory_order_relaxed);
    silentSamples_ = 0;
    silentTime_ = 0.0f;

    // The status is weighted by the length of the piece in seconds: 441 samples at 44.1 kHz count
    // as 0.01.
    p.quality.push(preview, static_cast<float>(n) / p.rate);
    // Later poor input does not take the approval back; entering input check again does.
    if (p.quality.inputOK())
        inputOK_.store(1, std::memory_order_relaxed);
}

// Shows the values in effect rather than the last ones sent: when a measurement finishes by itself
// the state reads Standby, although analysing was set.
std::wstring GuitarModelingEffect::getParameterText(int index)
{
    switch (index) {
    case kState:
        return stateName(status_.load(std::memory_order_relaxed));
    case kTarget:
        return widen(guitarTargetName(target_.load(std::memory_order_relaxed)));
    case kPickup:
        return pickupName(setPosition_.load(std::memory_order_relaxed));
    case kMix:
        return wstringWithFormat(L"%1.1f%%", 100.0f * mixTarget_.load(std::memory_order_relaxed));
    case kFretReset:
        return fretText(value(kFretReset));
    default:
        return L"empty";
    }
}

int GuitarModelingEffect::realtimeDataSize(int index)
{
    return index >= 0 && index < kRealtimeItems ? static_cast<int>(sizeof(float)) : 0;
}

// Hands out one status value as a float, mostly from atomics, so that polling does not wait for
// the audio thread. Two of the items are cleared by being read.
bool GuitarModelingEffect::getRealtimeData(int index, void* out, int bytes)
{
    if (out == nullptr || index < 0 || index >= kRealtimeItems || bytes < static_cast<int>(sizeof(float)))
        return false;
    float value = 0.0f;
    switch (index) {
    case kStepIndex:
        value = static_cast<float>(stepIndex_.load(std::memory_order_relaxed));
        break;
    case kNoteCount:
        // Outside the analysing state the last count is stale, so 0 is reported.
        value = status_.load(std::memory_order_relaxed) == kAnalyzing
                    ? static_cast<float>(noteCount_.load(std::memory_order_relaxed))
                    : 0.0f;
        break;
    case kPreviewStatus:
        value = variant_.checksInput ? static_cast<float>(previewStatus_.load(std::memory_order_relaxed)) : 0.0f;
        break;
    case kFailureReason:
        // Reading and clearing are one atomic step, so a reason is reported once and one stored at
        // the same moment is not lost.
        value = static_cast<float>(failureReason_.exchange(0, std::memory_order_relaxed));
        break;
    case kLongSilence:
        value = longSilence_.exchange(false, std::memory_order_relaxed) ? 1.0f : 0.0f;
        break;
    case kResponseValid:
        value = pickupValid_[static_cast<size_t>(positionInUse_.load(std::memory_order_relaxed))].load(
                    std::memory_order_relaxed)
                    ? 1.0f
                    : 0.0f;
        break;
    default:
        value = variant_.checksInput ? static_cast<float>(inputOK_.load(std::memory_order_relaxed)) : 1.0f;
        break;
    }
    // Copied as bytes because out is untyped and need not be aligned for a float.
    std::memcpy(out, &value, sizeof(float));
    return true;
}

int GuitarModelingEffect::getBinaryDataSize(int index)
{
    // The size is given even for a pickup without a response, for which getBinaryData then returns
    // false.
    return index >= 0 && index <= kLastBinaryIndex ? kResponseBytes : 0;
}

bool GuitarModelingEffect::getBinaryData(int index, void* out, int bytes)
{
    if (out == nullptr || index < 0 || index > kLastBinaryIndex || bytes < kResponseBytes)
        return false;
    // Default responses are copied without blockLock_. The lower indices are measured pickups,
    // which the audio thread may be writing.
    if (index >= kDefaultResponseFirstIndex) {
        std::memcpy(out, defaultFreqResponse(index), static_cast<size_t>(kResponseBytes));
        return true;
    }
    std::lock_guard lock(blockLock_);
    if (!pickupValid_[static_cast<size_t>(index)].load(std::memory_order_relaxed))
        return false;
    std::memcpy(out, pickupResponses_[static_cast<size_t>(index)].data(), static_cast<size_t>(kResponseBytes));
    return true;
}

bool GuitarModelingEffect::setBinaryData(int index, void* data, int bytes)
{
    if (data == nullptr || index < 0 || index > 2 || bytes != kResponseBytes)
        return false;
    std::array<float, kBins> response;
    std::memcpy(response.data(), data, static_cast<size_t>(kResponseBytes));
    // Responses come from the user's files: magnitudes are finite and not
    // negative, anything else is refused whole.
    if (!std::all_of(response.begin(), response.end(), [](float m) { return std::isfinite(m) && m >= 0.0f; }))
        return false;
    std::lock_guard control(controlLock_);
    {
        std::lock_guard lock(blockLock_);
        pickupResponses_[static_cast<size_t>(index)] = response;
        // The loaded response becomes the only valid one: loading pickup 1 invalidates 0 and 2. If
        // another pickup is in use, the design below repeats the last magnitudes.
        for (int p = 0; p < 3; ++p)
            pickupValid_[static_cast<size_t>(p)].store(p == index, std::memory_order_relaxed);
    }
    updateFilterCoef();
    return true;
}

int GuitarModelingEffect::tapCount() const
{
    std::lock_guard lock(blockLock_);
    return correction_->tapCount;
}

std::vector<float> GuitarModelingEffect::taps() const
{
    std::lock_guard lock(blockLock_);
    // Returns a copy of the taps in use, which stays unaffected by a later swap.
    return {correction_->taps.begin(), correction_->taps.begin() + correction_->tapCount};
}

int GuitarModelingEffect::conversionKind() const
{
    std::lock_guard lock(blockLock_);
    // This is the kind last requested by setTarget; the audio thread follows the copy in
    // correction_.
    return conversion_;
}

// The lock covers only the choice of the converter. The reference is valid until
// onSampleRateChanged replaces prepared_, so it must not be kept across a rate or block-length
// change.
const GuitarModelingGuitarToBass& GuitarModelingEffect::bassConverter(int channel) const
{
    std::lock_guard lock(blockLock_);
    return prepared_->bass[static_cast<size_t>(channel & 1)];
}

const GuitarModelingGuitarToAcoustic& GuitarModelingEffect::acousticConverter(int channel) const
{
    std::lock_guard lock(blockLock_);
    // channel & 1 turns any number into 0 or 1. The lifetime rule of bassConverter applies here
    // too.
    return prepared_->acoustic[static_cast<size_t>(channel & 1)];
}

float GuitarModelingEffect::targetGain() const
{
    std::lock_guard lock(blockLock_);
    // Taken from the design in use rather than from targetGain_, which may already belong to the
    // next one.
    return correction_->targetGain;
}

float GuitarModelingEffect::enhanceLevel() const
{
    std::lock_guard lock(blockLock_);
    return correction_->enhanceLevel;
}

int GuitarModelingEffect::qualityRingLength() const
{
    std::lock_guard lock(blockLock_);
    // The window is part of prepared_ and can be swapped with it, so the lock is needed even for
    // its length.
    return prepared_->quality.length();
}
