#include "Common/pitch/PvPitchShiftWhammy.h"

#include "Common/pitch/NoteTable440.h"
#include "Common/pitch/PvKernels.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAnalysisHop = 64;
// Bins propagated and resynthesised: 0 .. N/8 - 1, below 5512.5 Hz.
constexpr int kShiftedBins = PvPhaseVocoder::N / 8;
static_assert(kShiftedBins % 8 == 0, "the peak's chains take the bins eight at a time");
constexpr int kDecimation = 4;
constexpr float kDetectionRate = PvPhaseVocoder::kCoreRate / static_cast<float>(kDecimation); // 11025 Hz
constexpr float kLagCorrection = 2.0f;
// The lags the detection searches: 2000 Hz down to 50 Hz, inside the first
// half of the frame with a neighbour on each side.
constexpr int kShortestLag = std::max(static_cast<int>(kDetectionRate / 2000.0f), 1);
constexpr int kLongestLag = std::min(static_cast<int>(kDetectionRate / 50.0f), PvPhaseVocoder::N / 2 - 2);
constexpr float kFluxThreshold = 0.2f;
constexpr int kDownRamp = 32;
// Weights 5/5 .. 1/5 over the first five samples (and 0 on the sixth).
constexpr int kUpRamp = 6;

int modulo12(int v)
{
    return ((v % 12) + 12) % 12;
}

// The interval's table for a scale, Dummy_Interval for an interval the
// scale has none for.
const IntervalTable& intervalTable(int scale, int interval)
{
    static const IntervalTable* const majors[] = {&Maj_Interval_2nd, &Maj_Interval_3rd, &Maj_Interval_4th,
                                                  &Maj_Interval_5th, &Maj_Interval_6th, &Maj_Interval_7th,
                                                  &Min_Interval_8th};
    static const IntervalTable* const minors[] = {&Min_Interval_2nd, &Min_Interval_3rd, &Min_Interval_4th,
                                                  &Min_Interval_5th, &Min_Interval_6th, &Min_Interval_7th,
                                                  &Min_Interval_8th};
    const int size = interval < 0 ? -interval : interval;
    if (size < 2 || size > 8)
        return Dummy_Interval;
    return *(scale == PvPitchShiftWhammy::minor ? minors : majors)[size - 2];
}

// The minor scale's step for an interval, the starting shift of the voice.
float minorStep(int interval)
{
    switch (interval) {
    case 2: return 2.0f;
    case 3: return 3.0f;
    case 4: return 5.0f;
    case 5: return 7.0f;
    case 6: return 8.0f;
    case 7: return 10.0f;
    case 8: return 12.0f;
    case -2: return -2.0f;
    case -3: return -4.0f;
    case -4: return -5.0f;
    case -5: return -7.0f;
    case -6: return -9.0f;
    case -7: return -10.0f;
    case -8: return -12.0f;
    default: return 0.0f;
    }
}

// The row whose note lies fewest cents from the frequency, the first of
// equals; 0 (B1) when none lies within 10000 cents, as for a frequency of 0
// (no pitch), which is infinitely far from every row.
int nearestNoteRow(float frequency)
{
    const NoteTable& notes = NoteTable_440();
    const auto distance = [&](int r) {
        return std::fabs(PvPitchShiftWhammy::estimate_cent_diff(frequency, notes[static_cast<size_t>(r)].frequencyHz));
    };
    int first = 0;
    int last = kNoteTableRows - 1;
    // The rows ascend a semitone each. Within an octave of the table, only
    // the row nearest the estimate and its two neighbours can win: the
    // nearest row lies at most half a semitone from the estimate, every row
    // further out at least one and a half, while the rounding of a distance
    // (and the table's own, against even semitones) stays far below a cent.
    // Those candidates go through the same test in the same order as the
    // whole table would.
    const float lowest = notes.front().frequencyHz;
    if (frequency >= 0.5f * lowest && frequency <= 2.0f * notes.back().frequencyHz) {
        const float above = 12.0f * std::log2(frequency / lowest);
        const int centre = std::clamp(static_cast<int>(std::lround(above)), 0, kNoteTableRows - 1);
        first = std::max(centre - 1, 0);
        last = std::min(centre + 1, kNoteTableRows - 1);
    }
    int row = 0;
    float nearest = 10000.0f;
    for (int r = first; r <= last; ++r) {
        const float d = distance(r);
        if (d < nearest) {
            nearest = d;
            row = r;
        }
    }
    return row;
}

} // namespace

PvPitchShiftWhammy::PvPitchShiftWhammy()
    : PvPhaseVocoder(kAnalysisHop, kAnalysisHop - 1)
{
    fft_.reserve_spare_spectrum();
    detectionFft_.status_init(N, QvFFTWrapper::rectangularWindow);
    detectionPositions_.reserve(N / kDecimation);
    for (int j = 0; j < 12; ++j)
        degreeTable_[static_cast<size_t>(j)] = j;
}

void PvPitchShiftWhammy::setSemitone(float semitones)
{
    target_ = boundedValue(semitones, -24.0f, 24.0f, 0.0f);
    enabled_ = false;
}

void PvPitchShiftWhammy::reset()
{
    clearState();
    magnitudes_ = {};
    upperMagnitudes_ = {true, true};
    detectionResampler_.reset();
}

void PvPitchShiftWhammy::process(float* in, float* out, int n)
{
    processHost(in, out, n, [this](const float* x, float* y, int m) { core_process(x, y, m); });
}

void PvPitchShiftWhammy::core_process(const float* in, float* out, int m)
{
    if (!queueInput(in, m))
        return;
    while (inputWaiting() >= Ha_)
        hop();
    serveOutput(out, m);
}

void PvPitchShiftWhammy::processVoices(std::span<PvPitchShiftWhammy* const> voices, const float* in,
                                       float* const* out, int n)
{
    if (voices.empty())
        return;
    if (voices.size() > static_cast<size_t>(kMaxVoices))
        voices = voices.first(static_cast<size_t>(kMaxVoices));
    PvPitchShiftWhammy& lead = *voices[0];
    // Each voice's samples at the core rate: its bridge's, or its output.
    std::array<float*, kMaxVoices> core{};
    for (int done = 0; done < n;) {
        const int piece = std::min(n - done, lead.maxBlockSize());
        int m = piece;
        const float* coreIn = in + done;
        for (size_t k = 0; k < voices.size(); ++k) {
            PvPitchShiftWhammy& voice = *voices[k];
            if (!voice.bridged()) {
                core[k] = out[k] + done;
            } else if (k == 0 || !lead.bridged()) {
                m = voice.bridge().innerCount(piece);
                core[k] = voice.bridge().toInner(in + done, piece);
            } else {
                core[k] = voice.bridge().toInnerAs(lead.bridge());
            }
        }
        if (lead.bridged())
            coreIn = core[0];
        if (lead.queueInput(coreIn, m)) {
            while (lead.inputWaiting() >= lead.Ha_) {
                HopAnalysis analysis = lead.analyseHop(voices.size() > 1);
                for (PvPitchShiftWhammy* voice : voices)
                    voice->voiceHop(analysis);
                lead.shiftFrame();
            }
            for (size_t k = 0; k < voices.size(); ++k)
                voices[k]->serveOutput(core[k], m);
        }
        const bool allBridged =
            std::all_of(voices.begin(), voices.end(), [](PvPitchShiftWhammy* v) { return v->bridged(); });
        if (allBridged) {
            // The voices' bridges stand alike: one pass over their positions.
            std::array<FixedRateBridge*, kMaxVoices> bridges{};
            std::array<float*, kMaxVoices> hostOut{};
            for (size_t k = 0; k < voices.size(); ++k) {
                bridges[k] = &voices[k]->bridge();
                hostOut[k] = out[k] + done;
            }
            FixedRateBridge::fromInnerAlike(bridges.data(), static_cast<int>(voices.size()), hostOut.data(), piece);
        } else {
            for (size_t k = 0; k < voices.size(); ++k)
                if (voices[k]->bridged())
                    voices[k]->bridge().fromInner(out[k] + done, piece);
        }
        done += piece;
    }
}

void PvPitchShiftWhammy::hop()
{
    HopAnalysis analysis = analyseHop(false);
    voiceHop(analysis);
    shiftFrame();
}

bool PvPitchShiftWhammy::HopAnalysis::isOnset()
{
    if (onset < 0) {
        // The partial sums never fall (every term is 0 or more), so the sum
        // has passed the threshold as soon as a partial sum has.
        float sum = 0.0f;
        int k = 0;
        for (; k < kShiftedBins && !(sum > kFluxThreshold); ++k)
            sum += std::max(0.0f, magnitude[k] - previousMagnitude[k]);
        if (!(sum > kFluxThreshold)) {
            analyser->completeMagnitudes(slot);
            for (; k < kBins && !(sum > kFluxThreshold); ++k)
                sum += std::max(0.0f, magnitude[k] - previousMagnitude[k]);
        }
        onset = sum > kFluxThreshold ? 1 : 0;
    }
    return onset == 1;
}

PvPitchShiftWhammy::HopAnalysis PvPitchShiftWhammy::analyseHop(bool manyVoices)
{
    pullInput(frame() + N - Ha_, Ha_);
    float* magnitude = magnitudes_[static_cast<size_t>(toggle_)].data();
    // The last hop's spectrum stays in the spare arrays, for its magnitudes.
    fft_.swap_spare_spectrum();
    analyse(magnitude, currentPhase(), kShiftedBins, kShiftedBins);
    upperMagnitudes_[static_cast<size_t>(toggle_)] = false;
    binFrequencies(previousPhase(), currentPhase(), binFrequency_.data(), kShiftedBins);
    // The highest magnitude (or -100) through independent chains: a maximum
    // is exact, so the same float in any order.
    constexpr int kChains = 8;
    std::array<float, kChains> highest;
    highest.fill(-100.0f);
    for (int k = 0; k < kShiftedBins; k += kChains)
        for (int c = 0; c < kChains; ++c) {
            const float v = magnitude[k + c];
            highest[static_cast<size_t>(c)] = v > highest[static_cast<size_t>(c)] ? v : highest[static_cast<size_t>(c)];
        }
    float peak = -100.0f;
    for (float h : highest)
        peak = h > peak ? h : peak;
    // The voices rewrite only the bins below kShiftedBins: the rest of the
    // inverse is theirs in common.
    if (manyVoices)
        fft_.prepare_shared_inverse(sharedInverse_.data(), kShiftedBins);
    return {.analyser = this,
            .slot = toggle_,
            .frame = frame(),
            .magnitude = magnitude,
            .previousMagnitude = magnitudes_[static_cast<size_t>(1 - toggle_)].data(),
            .frequency = binFrequency_.data(),
            .spectrum = &fft_,
            .sharedInverse = manyVoices ? sharedInverse_.data() : nullptr,
            .peak = peak};
}

void PvPitchShiftWhammy::voiceHop(HopAnalysis& analysis)
{
    updatePitchShiftStatus();
    float* p = currentFrame();
    advancePhases(analysis.frequency, synthPhase_.data(), kShiftedBins);
    if (enabled_) {
        if (role_ == master)
            detectPitch(analysis.frame);
        if (analysis.peak > levelThreshold_) {
            updateCurrentPitchClass();
            if (analysis.isOnset())
                updateHarmonizer(degree_);
        }
    }

    // From here on (the crossfade in it too) the L and Hs of a harmony change
    // made in this hop apply.
    synthesise(analysis.magnitude, kShiftedBins, p, *analysis.spectrum, analysis.sharedInverse);
    recordSpliceHead(p);
    if (gliding()) {
        if (current_ <= 0.0f)
            spliceRamp(p, kDownRamp);
        if (current_ >= 0.0f)
            spliceRamp(p, kUpRamp);
    }
    recordSpliceTail(p);
    flipToggles();
    hopPositions_.process(hopResampler_, p, hopScratch_.data(), Hs_, Ha_);
    pushOutput(hopScratch_.data(), Ha_);
}

void PvPitchShiftWhammy::completeMagnitudes(int slot)
{
    constexpr int upper = kBins - kShiftedBins;
    const auto fill = [&](int which, const std::vector<float>& re, const std::vector<float>& im) {
        const auto at = static_cast<size_t>(which);
        if (upperMagnitudes_[at])
            return;
        pv::magnitudes(re.data() + kShiftedBins, im.data() + kShiftedBins, magnitudes_[at].data() + kShiftedBins,
                       upper);
        upperMagnitudes_[at] = true;
    };
    fill(slot, fft_.spectrumReal, fft_.spectrumImag);
    fill(1 - slot, fft_.spareReal, fft_.spareImag);
}

void PvPitchShiftWhammy::detectPitch(const float* frame)
{
    // Linear decimation to 11025 Hz, no low-pass before it.
    detectionPositions_.process(detectionResampler_, frame, decimated_.data(), N, N / kDecimation);
    float sum = 0.0f;
    for (float v : decimated_)
        sum += v;
    const float mean = sum / static_cast<float>(decimated_.size());
    for (size_t i = 0; i < decimated_.size(); ++i)
        detectionFrame_[i] = decimated_[i] - mean;
    // The rest of the detection frame stays 0 from construction. The search
    // reads the lags up to the longest one's neighbour.
    detectionFft_.autocorrelation(detectionFrame_.data(), autocorrelation_.data(), kLongestLag + 2);
}

float PvPitchShiftWhammy::detectedFrequency() const
{
    const auto& acf = autocorrelation_;
    const int shortest = kShortestLag;
    const int longest = kLongestLag;
    // The first of the highest local maxima above 0, in lag order: the
    // first lag holding the highest of them. The maxima's values (0 at the
    // other lags) in one pass without branches, their highest through
    // independent chains (a maximum is exact, so in any order the same
    // float), then the first lag that holds it.
    constexpr int kChains = 8;
    std::array<float, N / 2 + kChains> peaks;
    for (int i = shortest; i <= longest; ++i) {
        const auto at = static_cast<size_t>(i);
        const bool localMaximum = (acf[at] > acf[at - 1]) & (acf[at] > acf[at + 1]);
        peaks[at] = localMaximum ? acf[at] : 0.0f;
    }
    // The chains' last round padded with zeros.
    const int end = shortest + (longest - shortest + kChains) / kChains * kChains;
    std::fill(peaks.begin() + longest + 1, peaks.begin() + end, 0.0f);
    std::array<float, kChains> highest{};
    for (int i = shortest; i < end; i += kChains)
        for (int c = 0; c < kChains; ++c) {
            const float v = peaks[static_cast<size_t>(i + c)];
            highest[static_cast<size_t>(c)] = v > highest[static_cast<size_t>(c)] ? v : highest[static_cast<size_t>(c)];
        }
    float bestValue = 0.0f;
    for (float h : highest)
        bestValue = h > bestValue ? h : bestValue;
    if (!(bestValue > 0.0f))
        return 0.0f;
    int best = shortest;
    while (best < longest && peaks[static_cast<size_t>(best)] != bestValue)
        ++best;
    const auto at = static_cast<size_t>(best);
    float lag = static_cast<float>(best);
    if (best > 0 && best < N / 2 - 1) {
        const float curvature = acf[at - 1] - 2.0f * acf[at] + acf[at + 1];
        if (std::fabs(curvature) > 0.000001f)
            lag += std::clamp(0.5f * (acf[at - 1] - acf[at + 1]) / curvature, -0.5f, 0.5f);
    }
    float frequency = kDetectionRate / lag;
    // Long lags read short: low notes are lengthened toward two samples.
    if (frequency < 200.0f) {
        lag += frequency <= 50.0f ? kLagCorrection : kLagCorrection * (200.0f - frequency) / 150.0f;
        frequency = kDetectionRate / lag;
    }
    return frequency;
}

void PvPitchShiftWhammy::updateCurrentPitchClass()
{
    float frequency = masterFreq_;
    if (role_ == master)
        frequency = detectedFrequency();
    else if (role_ == slave)
        frequency = slaveFreq_;
    masterFreq_ = frequency;

    // A slave hears one frequency for many hops: its row is kept.
    if (!(frequency == rowFrequency_)) {
        row_ = nearestNoteRow(frequency);
        rowFrequency_ = frequency;
    }
    pitchClass_ = NoteTable_440()[static_cast<size_t>(row_)].pitchClass;
    degree_ = modulo12(pitchClass_ - key_);
}

float PvPitchShiftWhammy::estimate_cent_diff(float a, float b)
{
    return 1200.0f * std::log2(a / b);
}

void PvPitchShiftWhammy::setHarmonizerMode(int role)
{
    role_ = role;
}

void PvPitchShiftWhammy::setHarmonizerSlaveFreq(float hz)
{
    slaveFreq_ = hz;
}

void PvPitchShiftWhammy::setHarmonizer(int key, int scale, int interval, int octave, float threshold)
{
    enabled_ = true;
    key = modulo12(key);
    if (key != key_ || scale != scale_) {
        key_ = key;
        scale_ = scale;
        reset();
    }
    interval_ = interval;
    for (int j = 0; j < 12; ++j)
        degreeTable_[static_cast<size_t>(j)] = (key_ + j) % 12;
    octave_ = std::clamp(octave, -2, 2);
    const float start = scale_ == minor ? minorStep(interval_) : 0.0f;
    target_ = std::clamp(start + 12.0f * static_cast<float>(octave_), -24.0f, 24.0f);
    current_ = target_;
    levelThreshold_ = 60.0f * threshold + 0.5f;
}

void PvPitchShiftWhammy::updateHarmonizer(int degree)
{
    const auto j = static_cast<size_t>(modulo12(degree));
    float shift = target_;
    if (scale_ == major || scale_ == minor) {
        const IntervalTable& table = intervalTable(scale_, interval_);
        shift = interval_ < 0 ? table.down[j] : table.up[j];
    }
    target_ = std::clamp(shift + 12.0f * static_cast<float>(octave_), -24.0f, 24.0f);
    updatePitchShiftStatus();
}
