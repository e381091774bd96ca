/*
 * Finds the pitch of one channel and names its note. process cuts blocks into pieces for intake,
 * which gathers frames of 2048 samples; each full frame runs analyse, which decimates it into a
 * history, takes an FFT, picks peaks, lets them vote for a pitch class and refines the winner, and
 * nameNote turns that frequency into note, octave and cents. Results go out through atomics that
 * the getters read. The note table and the middle octave are globals, so the tuning set on one
 * tuner holds for all. A rate change rebuilds the buffers and must not overlap process.
 */
#include "Tuner/Tuner.h"

#include "platform/vdsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

const std::array<const wchar_t*, 12> NOTE_LABEL = {L"C",  L"C#", L"D",  L"D#", L"E",  L"F",
                                                   L"F#", L"G",  L"G#", L"A",  L"A#", L"B"};

std::array<SharedNoteEntry, kNumNoteEntries> NOTES;
std::array<std::atomic<float>, 12> MiddleScaleFreq = {261.63f, 277.18f, 293.66f, 311.13f, 329.63f, 349.23f,
                                                      369.99f, 392.0f,  415.3f,  440.0f,  466.16f, 493.88f};

namespace {

constexpr float kPi = 3.14159265f;
constexpr auto relaxed = std::memory_order_relaxed;
// The analysis rate aimed at; the decimation factor is the host rate over it, rounded.
constexpr float kAnalysisRate = 11512.0f;

// Ratios to C of the reference octave, for the temperaments 1 to 3.
constexpr std::array<std::array<float, 12>, 3> kTemperamentRatios = {{
    // Pythagorean
    {1.0f, 256.0f / 243.0f, 9.0f / 8.0f, 32.0f / 27.0f, 81.0f / 64.0f, 4.0f / 3.0f, 729.0f / 512.0f, 3.0f / 2.0f,
     128.0f / 81.0f, 27.0f / 16.0f, 16.0f / 9.0f, 243.0f / 128.0f},
    // quarter-comma meantone
    {1.0f, 1.0699845f, 1.1180340f, 1.1962790f, 1.25f, 1.3374806f, 1.3975425f, 1.4953488f, 1.6f, 1.6718508f, 1.7888544f,
     1.8691860f},
    // just
    {1.0f, 16.0f / 15.0f, 9.0f / 8.0f, 6.0f / 5.0f, 5.0f / 4.0f, 4.0f / 3.0f, 45.0f / 32.0f, 3.0f / 2.0f, 8.0f / 5.0f,
     5.0f / 3.0f, 9.0f / 5.0f, 15.0f / 8.0f},
}};

// Guards the logarithms: a peak takes the frequency of the strongest bin near it, which was not
// itself tested and can be 0 or negative.
bool positiveFinite(float hz)
{
    return std::isfinite(hz) && hz > 0.0f;
}

void clearBuffer(AutoBuffer& b, int n)
{
    std::fill_n(b.resizeTo(n), n, 0.0f);
}

} // namespace

ITuner* ITuner::create()
{
    return new Tuner();
}

int clamp(int v, int lo, int hi)
{
    if (v < lo)
        return lo;
    return v < hi ? v : hi;
}

// Replaces the first count values of buf by their weighted mean over width neighbours. The result
// is built in scratch, which must hold count floats, because writing into buf would feed smoothed
// values into the next sums.
void applyGaussianSmoothing(AutoBuffer& buf, int count, int width, float sigma, AutoBuffer& scratch)
{
    constexpr int kMaxWidth = 31;
    width = std::clamp(width, 1, kMaxWidth);
    std::array<float, kMaxWidth> kernel{};
    const int first = -(width / 2);
    float sum = 0.0f;
    for (int t = 0; t < width; ++t) {
        const auto o = static_cast<float>(first + t);
        kernel[static_cast<size_t>(t)] = std::exp(-(o * o) / (2.0f * sigma * sigma));
        sum += kernel[static_cast<size_t>(t)];
    }
    // Weights that add up to 1 keep a flat stretch at its level: width 5 and sigma 1 give about
    // 0.054, 0.244, 0.403, 0.244 and 0.054.
    for (int t = 0; t < width; ++t)
        kernel[static_cast<size_t>(t)] /= sum;
    float* out = scratch.data;
    for (int i = 0; i < count; ++i) {
        float acc = 0.0f;
        for (int t = 0; t < width; ++t)
            acc += buf.data[clamp(i + first + t, 0, count - 1)] * kernel[static_cast<size_t>(t)];
        out[i] = acc;
    }
    std::copy_n(out, count, buf.data);
}

Tuner::Tuner()
{
    for (int i = 0; i < kNumNoteEntries; ++i) {
        NOTES[static_cast<size_t>(i)].note.store(ORIGINAL_NOTE_TABLE[static_cast<size_t>(i)].note, relaxed);
        NOTES[static_cast<size_t>(i)].octave.store(ORIGINAL_NOTE_TABLE[static_cast<size_t>(i)].octave, relaxed);
        NOTES[static_cast<size_t>(i)].freq.store(ORIGINAL_NOTE_TABLE[static_cast<size_t>(i)].freq, relaxed);
    }
    const NoteEntry& c1 = ORIGINAL_NOTE_TABLE[12];
    cur_note.store(c1.note, relaxed);
    cur_octave.store(c1.octave, relaxed);
    cur_freq.store(c1.freq, relaxed);
    cur_cent.store(0.0f, relaxed);
    onSampleRateChanged();
}

Tuner::~Tuner()
{
    vdsp::destroy_fftsetup(fft_setup);
}

void Tuner::setA4Freq(float hz)
{
    MiddleScaleFreq[9].store(hz, relaxed);
    setTemperament(temperament);
}

void Tuner::setTemperament(int t)
{
    temperament = t;
    const float a = MiddleScaleFreq[9].load(relaxed);
    if (t == 0) {
        for (int n = 0; n < 12; ++n)
            MiddleScaleFreq[static_cast<size_t>(n)].store(a * std::pow(2.0f, static_cast<float>(n - 9) / 12.0f), relaxed);
        MiddleScaleFreq[9].store(a, relaxed);
    } else if (t >= 1 && t <= 3) {
        const auto& ratio = kTemperamentRatios[static_cast<size_t>(t - 1)];
        // The ratios are relative to C, so C comes first: in just tuning A = 440 gives C = 440 /
        // (5/3) = 264 and E = 264 x 5/4 = 330.
        const float c = a / ratio[9];
        for (int n = 0; n < 12; ++n)
            MiddleScaleFreq[static_cast<size_t>(n)].store(c * ratio[static_cast<size_t>(n)], relaxed);
        // c * ratio[9] can round away from a; the exact value goes back, as the next call starts
        // from it.
        MiddleScaleFreq[9].store(a, relaxed);
    }
    // Row 4 is the middle octave and each row doubles the one below: A is 440 / 16 = 27.5 Hz in
    // row 0 and 1760 Hz in row 6. A temperament outside 0..3 reaches this with the middle octave
    // unchanged.
    for (int k = 0; k < 7; ++k)
        for (int n = 0; n < 12; ++n)
            NOTES[static_cast<size_t>(12 * k + n)].freq.store(
                std::ldexp(MiddleScaleFreq[static_cast<size_t>(n)].load(relaxed), k - 4), relaxed);
}

void Tuner::setTransposition(int t)
{
    if (t < -6 || t > 6)
        return;
    for (int j = 0; j < 12; ++j) {
        int label = j - t;
        int shift = 0;
        // Only the classes that wrap past C change octave: with t = 2 a
        // sounding C4 reads A#3 and a sounding D4 reads C4.
        if (label > 11) {
            label -= 12;
            shift = 1;
        } else if (label < 0) {
            label += 12;
            shift = -1;
        }
        for (int k = 0; k < 7; ++k) {
            const auto i = static_cast<size_t>(12 * k + j);
            NOTES[i].note.store(label, relaxed);
            // Worked out from the original table, so repeated calls do not add up their shifts.
            NOTES[i].octave.store(ORIGINAL_NOTE_TABLE[i].octave + shift, relaxed);
        }
    }
}

void Tuner::setSampleRate(float hz)
{
    sample_rate = hz;
    onSampleRateChanged();
}

void Tuner::onSampleRateChanged()
{
    hop = 2048;
    fft_size = 8192;
    half_fft = 4096;
    fft_log2 = 13;
    num_bins = 3072;

    clearBuffer(frame_buf, hop);
    clearBuffer(carry_buf, hop);
    clearBuffer(hist_buf, fft_size);
    clearBuffer(window_buf, fft_size);
    clearBuffer(fft_in_buf, fft_size);
    clearBuffer(re_buf, half_fft);
    clearBuffer(im_buf, half_fft);
    for (AutoBuffer* b : {&mag_buf, &prev_phase_buf, &phase_buf, &bin_freq_buf, &mag_diff_buf, &phase_diff_buf,
                          &expected_phase_buf, &smooth_buf})
        clearBuffer(*b, num_bins);
    clearBuffer(phase_hist_buf, kPhaseHistoryNum * num_bins);
    // Set after the resizes, so that the transform writes into the current storage.
    spectrum = {re_buf.data, im_buf.data};

    // Rates below 5756 Hz would round the factor to 0: analyse undecimated there.
    dec_factor = std::max(1, static_cast<int>(std::lround(sample_rate / kAnalysisRate)));
    // 48000 Hz gives a factor of 4 and a rate of 12000 Hz: bins are 12000 / 8192 = 1.46 Hz apart
    // and the 3072 kept reach about 4500 Hz.
    dec_rate = sample_rate / static_cast<float>(dec_factor);

    vdsp::hamm_window(window_buf.data, static_cast<vdsp::Length>(fft_size));
    vdsp::destroy_fftsetup(fft_setup);
    fft_setup = vdsp::create_fftsetup(static_cast<vdsp::Length>(fft_log2), vdsp::kFFTRadix2);
}

void Tuner::setParameter(int index, float value)
{
    if (index == kPeakThreshold)
        peak_threshold = value * 0.125f;
    else if (index == kNormFloor)
        norm_floor = value * 0.5f;
}

float Tuner::getParameter(int index)
{
    switch (index) {
    case kNoteFreq: {
        const float f = cur_freq.load(relaxed);
        // analyse stores 0 when its level gates fail, and that reads as 440 here.
        return f < 25.0f || f > 8000.0f ? 440.0f : f;
    }
    case kCent: {
        const float c = cur_cent.load(relaxed);
        return c < -50.0f || c > 50.0f ? 0.0f : c;
    }
    case kScale: {
        const int octave = cur_octave.load(relaxed);
        return octave >= 0 && octave <= 6 ? static_cast<float>(octave) : 0.0f;
    }
    case kNoSignal:
        return no_signal.load(relaxed) != 0 ? 1.0f : 0.0f;
    default:
        return -1.0f;
    }
}

std::wstring Tuner::getParameterName(int index)
{
    switch (index) {
    case 0:
        return L"Note";
    case 1:
        return L"Cent";
    case 2:
        return L"Scale";
    default:
        return {};
    }
}

std::wstring Tuner::getParameterText(int index)
{
    if (index == 0) {
        const int n = cur_note.load(relaxed);
        return n >= 0 && n <= 11 ? NOTE_LABEL[static_cast<size_t>(n)] : L"A";
    }
    if (index == 1)
        return L"Cent";
    return {};
}

void Tuner::process(float* samples, int numSamples)
{
    float* channel[1] = {samples};
    process(channel, channel, numSamples);
}

void Tuner::process(float** in, float**, int numSamples)
{
    // A long host block is taken a frame at a time, so none of it is dropped.
    for (int offset = 0; offset < numSamples; offset += hop)
        intake(in[0] + offset, std::min(hop, numSamples - offset));
}

void Tuner::intake(const float* in, int n)
{
    // While the last analysis found no pitch, the needle rests on C at 0 cents. A first note
    // labelled C therefore glides from 0, while others jump to their value.
    if (no_signal.load(relaxed) != 0) {
        cur_cent.store(0.0f, relaxed);
        cur_note.store(0, relaxed);
    }
    // The slow-needle period, counted in calls: about 100 ms of audio.
    if (hold && hold_cnt < static_cast<int>(std::ceil(sample_rate * 0.1f / static_cast<float>(n)))) {
        // At 48000 Hz and 512 samples per call, 4800 / 512 = 9.4 rounds up to 10 held calls; the
        // next one ends the hold.
        ++hold_cnt;
    } else {
        hold_cnt = 0;
        hold = false;
    }
    // Samples left over from the last frame come before the new ones. With blocks of 1500, the
    // second gives 548 to the frame and 952 to the carry; the third starts with those 952, adds
    // 1096 and carries 404.
    if (carry_cnt > 0) {
        const int count = std::min(carry_cnt, hop - write_pos);
        std::copy_n(carry_buf.data, count, frame_buf.data + write_pos);
        write_pos += count;
        carry_cnt = 0;
    }
    if (write_pos + n > hop) {
        take_cnt = hop - write_pos;
        carry_cnt = std::min(n - take_cnt, hop);
        std::copy_n(in + take_cnt, carry_cnt, carry_buf.data);
    } else {
        take_cnt = n;
    }
    std::copy_n(in, take_cnt, frame_buf.data + write_pos);
    write_pos += take_cnt;
    if (write_pos < hop)
        return;
    write_pos = 0;
    analyse();
}

int Tuner::pitchClass(float hz) const
{
    // 57 is the distance in semitones from C0 to A4, which puts C at 0: A4 gives 57, or class 9.
    // With A4 at 440, 259 Hz gives 47.8, or 11.8 within its octave, which rounds up to 12 and
    // wraps to C.
    const float x = 12.0f * std::log2(hz / ref_a4) + 57.0f;
    const float y = x - 12.0f * std::floor(x / 12.0f);
    const float c = std::floor(y);
    int cls = static_cast<int>(c);
    if (y - c > 0.5f)
        cls += 1;
    return cls >= 12 ? cls - 12 : cls;
}

void Tuner::analyse()
{
    const auto bins = static_cast<vdsp::Length>(num_bins);

    // Level of the new frame.
    float energy = 0.0f;
    for (int i = 0; i < hop; ++i)
        energy += frame_buf.data[i] * frame_buf.data[i];
    rms = std::sqrt(energy / static_cast<float>(hop));

    // Decimate into the history; no anti-alias filter precedes it.
    const int shift = hop / dec_factor;
    // The regions overlap, hence memmove. With a factor of 4 each frame adds 512 samples, so the
    // history spans 16 frames.
    std::memmove(hist_buf.data, hist_buf.data + shift, sizeof(float) * static_cast<size_t>(fft_size - shift));
    float* tail = hist_buf.data + (fft_size - shift);
    for (int i = 0; i < shift; ++i)
        tail[i] = frame_buf.data[i * dec_factor];

    // The expected phase advance per bin over one hop. The history's newest
    // sample moves by a whole hop of input time, hop / dec_factor decimated
    // samples, also where that is not a whole number.
    bin_width = dec_rate / static_cast<float>(fft_size);
    phase_step = 2.0f * kPi * (static_cast<float>(hop) / static_cast<float>(dec_factor)) / static_cast<float>(fft_size);
    for (int k = 0; k < num_bins; ++k)
        expected_phase_buf.data[k] = static_cast<float>(k) * phase_step;

    // Normalise, window, transform.
    const float g = std::max(norm_floor, vdsp::maxmgv(hist_buf.data, 1, static_cast<vdsp::Length>(fft_size)));
    // Quiet input is divided by the floor and not by its own peak, so noise is not raised to full
    // scale.
    vdsp::vsdiv(hist_buf.data, 1, g, fft_in_buf.data, 1, static_cast<vdsp::Length>(fft_size));
    vdsp::vmul(fft_in_buf.data, 1, window_buf.data, 1, fft_in_buf.data, 1, static_cast<vdsp::Length>(fft_size));
    vdsp::ctoz(reinterpret_cast<const vdsp::Complex*>(fft_in_buf.data), 2, spectrum, 1,
               static_cast<vdsp::Length>(half_fft));
    vdsp::fft_zrip(fft_setup, spectrum, 1, static_cast<vdsp::Length>(fft_log2), vdsp::kFFTDirectionForward);
    // The packed format keeps DC in the real part of bin 0 and the Nyquist value in its imaginary
    // part; neither belongs in the peak search.
    re_buf.data[0] = 0.0f;
    im_buf.data[0] = 0.0f;
    // peak_threshold is compared with magnitudes on this scale, so changing the factor shifts what
    // counts as a peak.
    vdsp::sscal(static_cast<vdsp::Length>(half_fft), 1.0f / 1024.0f, re_buf.data, 1);
    vdsp::sscal(static_cast<vdsp::Length>(half_fft), 1.0f / 1024.0f, im_buf.data, 1);

    vdsp::vdist(re_buf.data, 1, im_buf.data, 1, mag_buf.data, 1, bins);
    vdsp::zvphas(spectrum, 1, phase_buf.data, 1, bins);
    vdsp::vsub(prev_phase_buf.data, 1, phase_buf.data, 1, phase_diff_buf.data, 1, bins);

    // Phase-vocoder frequency of every bin, its deviation averaged over the
    // last analyses.
    if (phase_hist_cnt < kPhaseHistoryNum)
        ++phase_hist_cnt;
    float* row = phase_hist_buf.data + static_cast<size_t>(phase_hist_idx) * static_cast<size_t>(num_bins);
    for (int k = 1; k < num_bins; ++k) {
        const float d = phase_diff_buf.data[k] - expected_phase_buf.data[k];
        // Wrapped by an even multiple of pi, rounded away from zero.
        auto q = static_cast<long>(static_cast<double>(d) / 3.14159265);
        // d = 4 gives q = 1, made 2, and 4 - 6.283 = -2.283; d = 3 gives 0 and stays. The result
        // lies within -pi..pi.
        if (q % 2 != 0)
            q += q >= 0 ? 1 : -1;
        row[k] = d - static_cast<float>(q) * kPi;
        float total = 0.0f;
        for (int r = 0; r < phase_hist_cnt; ++r)
            total += phase_hist_buf.data[static_cast<size_t>(r) * static_cast<size_t>(num_bins) + static_cast<size_t>(k)];
        const float mean = total / static_cast<float>(phase_hist_cnt);
        // The deviation over phase_step is an offset in bins: with a factor of 4 the step is pi/8,
        // so a mean of pi/16 at bin 300 means 300.5 x 1.465 = 440.2 Hz.
        bin_freq_buf.data[k] = (static_cast<float>(k) + mean / phase_step) * bin_width;
        mag_diff_buf.data[k] = mag_buf.data[k] - mag_buf.data[k - 1];
    }
    std::copy_n(phase_buf.data, num_bins, prev_phase_buf.data);
    phase_hist_idx = (phase_hist_idx + 1) % kPhaseHistoryNum;

    applyGaussianSmoothing(mag_buf, num_bins, 5, 1.0f, smooth_buf);
    const float* mag = mag_buf.data;
    const float top = *std::max_element(mag, mag + num_bins);

    // Peaks of the smoothed magnitude.
    peak_cnt = 0;
    for (int k = 1; k < num_bins - 2 && peak_cnt < kMaxPeaks; ++k) {
        // A peak must pass the fixed threshold and an eighth of the highest bin, and the
        // unsmoothed magnitudes must rise into k and fall after it. The negated form also rejects
        // a frequency that is not a number.
        if (!(mag[k] > peak_threshold && mag[k] > top * 0.125f && mag_diff_buf.data[k] > 0.0f &&
              mag_diff_buf.data[k + 1] < 0.0f && bin_freq_buf.data[k] > 20.0f))
            continue;
        int b = k;
        const int last = std::min(k + 6, num_bins - 1);
        // The strongest bin from k - 3 to k + 6 stands for the peak; max(k, 3) - 3 keeps the start
        // at 0 or above.
        for (int j = std::max(k, 3) - 3; j <= last; ++j)
            if (mag[j] > mag[b])
                b = j;
        peaks[static_cast<size_t>(peak_cnt++)] = {bin_freq_buf.data[b], mag[b], b};
    }

    // Pitch-class histogram: each peak votes for its class with its own
    // magnitude and that of every later peak near a whole multiple of it.
    for (int u = 0; u < peak_cnt; ++u) {
        const TunerPeak& pu = peaks[static_cast<size_t>(u)];
        if (!positiveFinite(pu.freq))
            continue;
        const int cls = pitchClass(pu.freq);
        // Take equal peaks at 110, 220 and 330 Hz: 110 gives A three votes, 220 gives it one more,
        // as 330 / 220 = 1.5 is no whole multiple, and 330 gives E one. A wins 4 to 1.
        chroma[static_cast<size_t>(cls)] += pu.mag;
        for (int v = u + 1; v < peak_cnt; ++v) {
            const TunerPeak& pv = peaks[static_cast<size_t>(v)];
            if (!positiveFinite(pv.freq))
                continue;
            const float r = std::round(pv.freq / pu.freq);
            if (std::fabs(12.0f * std::log2(pv.freq / (r * pu.freq))) < 0.25f)
                chroma[static_cast<size_t>(cls)] += pv.mag;
        }
    }
    const auto winner = static_cast<int>(std::max_element(chroma.begin(), chroma.end()) - chroma.begin());
    TunerPeak fundamental = peaks[0];
    // Peaks were found from low bins to high, so the first of the winning class is its lowest.
    for (int p = 0; p < peak_cnt; ++p) {
        const TunerPeak& pk = peaks[static_cast<size_t>(p)];
        if (positiveFinite(pk.freq) && pitchClass(pk.freq) == winner) {
            fundamental = pk;
            break;
        }
    }

    // The fundamental refined by the harmonics 2 to 5 found among the peaks.
    bool valid = false;
    float f = 0.0f;
    if (top > peak_threshold && fundamental.mag > peak_threshold * 0.5f && rms > 0.001f) {
        const int b = fundamental.bin;
        const float f0 = bin_freq_buf.data[b];
        const float m0 = mag[b];
        std::array<float, 6> harmonic{}, weight{};
        std::array<bool, 6> matched{};
        for (int h = 2; h <= 5; ++h)
            harmonic[static_cast<size_t>(h)] = static_cast<float>(h) * f0;
        if (m0 != 0.0f && peak_cnt > 0) {
            for (int p = 0; p < peak_cnt; ++p) {
                const TunerPeak& pk = peaks[static_cast<size_t>(p)];
                for (int h = 2; h <= 5; ++h) {
                    const auto hh = static_cast<size_t>(h);
                    if (std::fabs(12.0f * std::log2(pk.freq / harmonic[hh])) < 0.2f) {
                        harmonic[hh] = pk.freq;
                        weight[hh] = pk.mag / m0;
                        matched[hh] = true;
                    }
                }
                if (matched[2] && matched[3] && matched[4] && matched[5])
                    break;
            }
        }
        // A weighted mean in which the fundamental counts 1 and unmatched harmonics 0. With f0 =
        // 110 and a second harmonic at 220.4 Hz and half the height, f = (110 + 0.5 x 110.2) / 1.5
        // = 110.07.
        float d = 1.0f + weight[2] + weight[3] + weight[4] + weight[5];
        if (!(d > 0.0f))
            d = 1.0f;
        f = (f0 + weight[2] * harmonic[2] / 2.0f + weight[3] * harmonic[3] / 3.0f + weight[4] * harmonic[4] / 4.0f +
             weight[5] * harmonic[5] / 5.0f) /
            d;
        const float n = std::round(12.0f * std::log2(f / ref_a4));
        const float e = std::fabs(12.0f * std::log2(f / (ref_a4 * std::pow(2.0f, n / 12.0f))));
        valid = std::isfinite(e) && e <= 0.5f && n >= -57.0f;
    }
    cur_freq.store(f, relaxed);

    // An attack slows the needle for a while.
    const float rise = rms - prev_rms;
    const int newPeaks = peak_cnt - prev_peak_cnt;
    prev_rms = rms;
    prev_peak_cnt = peak_cnt;
    // A jump in level or three more peaks than last time count as an attack; intake ends the hold
    // by its count of calls.
    if (rise > onset_rms_step || newPeaks >= 3)
        hold = true;

    if (valid && f >= 20.0f && f <= 2000.0f) {
        no_signal.store(0, relaxed);
        nameNote(f);
    } else {
        no_signal.store(1, relaxed);
    }
    peaks.fill({});
    // The votes are added up with +=, so they must start at 0 for the next frame.
    chroma.fill(0.0f);
    peak_cnt = 0;
}

// Halves the range, keeping entry lo at or below f and entry hi above it, so the table must rise.
// With A at 440, f = 440 ends at entry 57, 12 x 4 + 9, with 0 cents.
void Tuner::nameNote(float f)
{
    int lo = 0, hi = kNumNoteEntries - 1, mid = 42;
    while (hi - lo > 1) {
        if (NOTES[static_cast<size_t>(mid)].freq.load(relaxed) > f)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
    }
    float c = 1200.0f * (std::log2(f) - std::log2(NOTES[static_cast<size_t>(lo)].freq.load(relaxed)));
    int i = lo;
    if (c > 50.0f) {
        // The upper neighbour, 100 cents up whatever the temperament.
        i = hi;
        // 455 Hz lies 58 cents above an A4 of 440 and becomes A# at -42.
        c -= 100.0f;
    }
    // The octave of the note named, not of the entry below the frequency.
    cur_octave.store(NOTES[static_cast<size_t>(i)].octave.load(relaxed), relaxed);
    const int label = NOTES[static_cast<size_t>(i % 12)].note.load(relaxed);
    if (label == cur_note.load(relaxed)) {
        const float cent = cur_cent.load(relaxed);
        const float dc = c - cent;
        // The same note glides, faster downwards: dc = 20 moves 8 cents, dc = -20 moves 12, and
        // during a hold 1.6 and 2.4.
        const float step = hold ? (0.1f - 0.001f * dc) * dc : (0.5f - 0.005f * dc) * dc;
        cur_cent.store(cent + step, relaxed);
    } else {
        // A new note takes its cents at once, as the old needle position belongs to another note.
        cur_cent.store(c, relaxed);
        cur_note.store(label, relaxed);
    }
}
