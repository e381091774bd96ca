// Renders the registry's effects as a user would and measures what they do to
// the sound: aliasing of the amplifiers, the Vantor gain knob's travel, peak
// levels at every type, the cabinet's room microphone, the same phrase at
// every block length, lines at a host's block rate, the structure of the
// cabinet responses, and every effect under full-scale squares. Prints one
// Markdown table per measurement. Usage: quality_report [section ...] with the
// sections alias, knob, peaks, room, blocks, blockrate, cab, overload (all when
// none is named).
#include "Cab/HDEngineCab.h"
#include "Common/LibCommon.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/BlockRateLines.h"
#include "support/GuitarSignal.h"
#include "support/KeyRender.h"
#include "support/OverloadRender.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using keyrender::Stereo;
using Setup = keyrender::Setup;

constexpr double kPi = 3.14159265358979323846;

// Keeps the tables plain ASCII: a character of 128 or above becomes one '?', so the text keeps its
// length but loses accents and symbols.
std::string narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        s += c < 128 ? static_cast<char>(c) : '?';
    return s;
}

// Feeds both channels the same samples, so callers that go on to read only the left output lose
// nothing of the input.
Stereo mono(const std::vector<float>& x)
{
    return Stereo{x, x};
}

// Power spectrum of a Hann-windowed stretch of n samples (n a power of two).
std::vector<double> powerSpectrum(const float* x, int n)
{
    // The caller must supply n readable samples. The result has n/2 + 1 bins, bin k lying at k *
    // rate / n Hz, and is scaled neither for n nor for the window, so only ratios between bins
    // mean anything.
    std::vector<float> in(static_cast<size_t>(n));
    // Dividing by n rather than n - 1 makes the window periodic, so a sine lying exactly on a bin
    // spreads into just its two neighbouring bins.
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = static_cast<float>(x[i] * (0.5 - 0.5 * std::cos(2.0 * kPi * i / n)));
    std::vector<fftwf_complex> out(static_cast<size_t>(n / 2 + 1));
    // FFTW_ESTIMATE plans without overwriting the arrays, which is why the input may be filled
    // before the plan is made.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> p(out.size());
    for (size_t k = 0; k < out.size(); ++k)
        p[k] = static_cast<double>(out[k][0]) * out[k][0] + static_cast<double>(out[k][1]) * out[k][1];
    return p;
}

double db(double powerRatio)
{
    // The floor turns a ratio of zero into -300 dB instead of minus infinity, and also catches
    // small negative ratios left by rounding in a subtraction.
    return 10.0 * std::log10(std::max(powerRatio, 1e-30));
}

// Energy at the sine's harmonics below Nyquist (and DC) against the rest:
// everything else is aliasing and noise. Returns (non-harmonic dB re total,
// THD dB re fundamental).
std::pair<double, double> harmonicAnalysis(const std::vector<double>& p, int bin)
{
    // The spectrum has n/2 + 1 entries, so this is the Nyquist bin. The sine's bin must be at
    // least 1, because the harmonic loop below advances by it and would not end at 0.
    const int half = static_cast<int>(p.size()) - 1;
    double total = 0.0, harmonic = 0.0, fundamental = 0.0;
    // Marking bins first and summing later counts a bin once even where the bands of two harmonics
    // overlap.
    std::vector<bool> taken(p.size(), false);
    // Three bins either side cover the Hann window's spread with room to spare. For 7 kHz at 48
    // kHz the bin is 9557 and the harmonics end at 3 * 9557 = 28671; a fourth one, at 38228, would
    // fold to 65536 - 38228 = 27308, which is unmarked and so counts as aliasing.
    for (int h = 0; h * bin <= half; ++h)
        for (int k = std::max(0, h * bin - 3); k <= std::min(half, h * bin + 3); ++k)
            taken[static_cast<size_t>(k)] = true;
    for (int k = 0; k <= half; ++k) {
        total += p[static_cast<size_t>(k)];
        if (taken[static_cast<size_t>(k)])
            harmonic += p[static_cast<size_t>(k)];
        if (std::abs(k - bin) <= 3)
            fundamental += p[static_cast<size_t>(k)];
    }
    // Bins 0 to 3 were marked as harmonic 0. They are summed separately so that a DC offset does
    // not count as distortion in the THD figure.
    double lowBand = 0.0;
    for (int k = 0; k <= 3; ++k)
        lowBand += p[static_cast<size_t>(k)];
    // The two figures have different references: the first is relative to the whole spectrum, the
    // second to the fundamental alone. The subtraction is right only while the DC and fundamental
    // bands stay apart, which needs a bin above 6.
    return {db((total - harmonic) / total), db((harmonic - fundamental - lowBand) / fundamental)};
}

// A sine on an FFT bin of a 65536-point analysis, rendered through one effect
// (settled for a quarter second first); returns the analysed stretch.
constexpr int kFft = 65536;
std::vector<float> renderSine(const std::string& key, float rate, double hz, float amplitude, const Setup& setup,
                              int* binOut)
{
    // The frequency moves to the nearest bin so that whole periods fill the analysis: 1000 Hz at
    // 48 kHz gives 1365.33, rounded to bin 1365, which is 999.76 Hz.
    const int bin = static_cast<int>(std::lround(hz * kFft / rate));
    const int settle = static_cast<int>(rate / 4);
    std::vector<float> x(static_cast<size_t>(settle + kFft));
    // The phase runs on through the settling part. The analysed stretch may start anywhere in a
    // cycle, but it still holds exactly `bin` periods, and that is all the spectrum needs.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * bin * static_cast<double>(i) / kFft));
    const Stereo y = keyrender::render(key, rate, mono(x), {128}, setup);
    *binOut = bin;
    // Drops the settling part, so the effect's start-up stays out of the spectrum. powerSpectrum
    // reads kFft samples from this result, so the render must be as long as its input.
    return std::vector<float>(y.left.begin() + settle, y.left.end());
}

Setup setParam(int index, float value, std::function<void(DravikLib::MultiChannelFx&)> more = {})
{
    // Captures by value because the returned function runs after setParam has ended. The indexed
    // parameter is set first and `more` second, and the test is needed because calling an empty
    // std::function throws.
    return [=](DravikLib::MultiChannelFx& fx) {
        fx.setParameter(index, value);
        if (more)
            more(fx);
    };
}

double median(std::vector<double> v)
{
    // Sorts its own copy, so the caller's vector stays in type order and can still be indexed by
    // type number. With an even count it takes the upper middle value: of 88 entries, the 45th
    // smallest.
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void aliasing()
{
    std::printf("\n## Aliasing: non-harmonic energy re total, sine at -6 dBFS on an FFT bin, 65536-point Hann\n\n");
    std::printf("| key | type | rate | 1 kHz dB | 7 kHz dB |\n|---|---|---|---|---|\n");
    for (float rate : {44100.0f, 48000.0f}) {
        for (int model = 0; model < 9; ++model) {
            double r[2];
            for (int f = 0; f < 2; ++f) {
                int bin = 0;
                // A choice is passed as its number divided by 1000, so model 3 is 0.003. Parameter
                // 1 is then turned fully up, to drive the amplifier hardest.
                const auto y = renderSine("Amp.PreampX", rate, f == 0 ? 1000.0 : 7000.0, 0.5f,
                                          setParam(0, model / 1000.0f, [](auto& fx) { fx.setParameter(1, 1.0f); }), &bin);
                r[f] = harmonicAnalysis(powerSpectrum(y.data(), kFft), bin).first;
            }
            std::printf("| Amp.PreampX gain 1 | %d | %.1f | %.1f | %.1f |\n", model, rate / 1000.0, r[0], r[1]);
        }
    }
    for (float rate : {44100.0f, 48000.0f}) {
        std::vector<double> at1k, at7k;
        // The worst types are kept as indices into the vectors. Starting at 0 is valid because a
        // value is pushed before it is compared, and the strict comparison keeps the lowest type
        // number on a tie.
        int worst1 = 0, worst7 = 0, over40 = 0;
        for (int type = 0; type < 88; ++type) {
            int bin = 0;
            const auto a = renderSine("Amp.Preamp", rate, 1000.0, 0.5f, setParam(1, type / 1000.0f), &bin);
            at1k.push_back(harmonicAnalysis(powerSpectrum(a.data(), kFft), bin).first);
            const auto b = renderSine("Amp.Preamp", rate, 7000.0, 0.5f, setParam(1, type / 1000.0f), &bin);
            at7k.push_back(harmonicAnalysis(powerSpectrum(b.data(), kFft), bin).first);
            if (at1k.back() > at1k[static_cast<size_t>(worst1)])
                worst1 = type;
            if (at7k.back() > at7k[static_cast<size_t>(worst7)])
                worst7 = type;
            // Less negative is worse here, so this counts the types whose 7 kHz result has more
            // than -40 dB of non-harmonic energy; the 1 kHz result plays no part.
            over40 += at7k.back() > -40.0 ? 1 : 0;
        }
        std::printf("| Amp.Preamp, 88 types: median / worst (type) | | %.1f | %.1f / %.1f (%d) | %.1f / %.1f (%d); %d types above -40 |\n",
                    rate / 1000.0, median(at1k), at1k[static_cast<size_t>(worst1)], worst1, median(at7k),
                    at7k[static_cast<size_t>(worst7)], worst7, over40);
    }
}

void knob()
{
    std::printf("\n## Amp.PreampX gain knob: 1 kHz at -20 and -40 dBFS, 48 kHz\n\n| model | input dBFS | knob | level dBFS | THD dB |\n|---|---|---|---|---|\n");
    for (int model : {0, 4, 7})
      for (float amplitude : {0.1f, 0.01f}) {
        for (int k = 0; k <= 10; ++k) {
            int bin = 0;
            const auto y = renderSine("Amp.PreampX", 48000.0f, 1000.0, amplitude,
                                      setParam(0, model / 1000.0f, [k](auto& fx) { fx.setParameter(1, k / 10.0f); }), &bin);
            // The level is the mean square of the unwindowed samples, so it is an RMS figure: a
            // sine of amplitude 1 would read -3.0 dBFS, not 0.
            double sum = 0.0;
            for (float v : y)
                sum += static_cast<double>(v) * v;
            // Only the distortion figure is printed in this table; the non-harmonic part is
            // discarded.
            const auto [noise, thd] = harmonicAnalysis(powerSpectrum(y.data(), kFft), bin);
            (void)noise;
            std::printf("| %d | %.0f | %.1f | %.1f | %.1f |\n", model, 20.0 * std::log10(amplitude), k / 10.0,
                        db(sum / y.size()), thd);
        }
    }
}

// A guitar phrase peaking at -6 dBFS.
Stereo phraseAtMinus6(float rate, float seconds)
{
    const int n = static_cast<int>(rate * seconds);
    Stereo s{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    GuitarSignal(rate, 1).fill(s.left.data(), n);
    GuitarSignal(rate, 7).fill(s.right.data(), n);
    // One peak is taken over both channels and one gain applied to both, which keeps their
    // balance. A joint peak of 0.8 gives a gain of 0.5 / 0.8 = 0.625. The phrase must not be
    // silent, since the gain divides by its peak.
    float peak = 0.0f;
    for (size_t i = 0; i < s.left.size(); ++i)
        peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
    for (size_t i = 0; i < s.left.size(); ++i) {
        s.left[i] *= 0.5f / peak;
        s.right[i] *= 0.5f / peak;
    }
    return s;
}

std::pair<double, double> peakAndRms(const Stereo& s)
{
    // Pools both channels into one peak and one RMS value. The mean divides by twice the left
    // length, so the channels must be equally long.
    double peak = 0.0, sum = 0.0;
    for (const auto* c : {&s.left, &s.right})
        for (float v : *c) {
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
            sum += static_cast<double>(v) * v;
        }
    // The amplitude floor of 1e-15 is -300 dBFS, the same bottom that db() gives for powers, so
    // silence reads alike in both figures.
    return {20.0 * std::log10(std::max(peak, 1e-15)), db(sum / (2.0 * s.left.size()))};
}

// The types of each key: the parameter that picks them and how many there are.
struct TypeParam {
    int index, count;
};
// Type t is selected by setting the parameter at `index` to t / 1000, for t from 0 to count - 1. A
// key that is not listed is rendered once at its defaults. The loops in aliasing(), room() and
// cabinets() carry their own counts, so a change here must be made there too.
const std::map<std::string, TypeParam> kTypeParams = {
    {"Amp.Preamp", {1, 88}},         {"Amp.Poweramp", {1, 82}},     {"Amp.PreampX", {0, 9}},
    {"Amp.PowerampX", {0, 9}},       {"Amp.TonestackX", {0, 9}},    {"Amp.Tonestack", {0, 60}},
    {"Amp.ExToneControl", {0, 19}},
    {"Amp.ExToneSwitch", {0, 16}},   {"HDEngineCab", {0, 51}},      {"DorvelCab", {0, 51}},
};

void peaks()
{
    std::printf("\n## Peak level: guitar phrase peaking at -6 dBFS, default knobs, every type, 48 kHz\n\n");
    std::printf("| key | types | highest peak dBFS (type) | RMS dBFS range | types over +6 dBFS peak (peak, RMS) |\n|---|---|---|---|---|\n");
    const Stereo in = phraseAtMinus6(48000.0f, 4.0f);
    for (const auto& key : DravikLib::GetFxIds()) {
        const auto found = kTypeParams.find(key);
        const int count = found == kTypeParams.end() ? 1 : found->second.count;
        // The start values lie beyond any usual level, so the first rendered type replaces them.
        double highest = -300.0, lowRms = 300.0, highRms = -300.0;
        int highestType = 0;
        std::string over;
        for (int t = 0; t < count; ++t) {
            // Stays empty for a key without a type parameter, which leaves the effect at its
            // default settings.
            Setup setup;
            if (found != kTypeParams.end())
                setup = setParam(found->second.index, t / 1000.0f);
            const auto [peak, rms] = peakAndRms(keyrender::render(key, 48000.0f, in, {128}, setup));
            if (peak > highest) {
                highest = peak;
                highestType = t;
            }
            // The limit tests the sample peak, not the RMS. With the input peaking at -6 dBFS, an
            // entry here means the effect raised the peak by more than 12 dB.
            if (peak > 6.0) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%s%d (%+.1f, %+.1f)", over.empty() ? "" : ", ", t, peak, rms);
                over += buf;
            }
            lowRms = std::min(lowRms, rms);
            highRms = std::max(highRms, rms);
        }
        std::printf("| %s | %d | %+.1f (%d) | %.1f .. %.1f | %s |\n", key.c_str(), count, highest, highestType, lowRms,
                    highRms, over.c_str());
    }
}

// The cabinet's room path alone (both microphones muted): its impulse response.
std::vector<float> roomResponse(float rate, float row, int length)
{
    std::vector<float> x(static_cast<size_t>(length), 0.0f);
    x[0] = 1.0f;
    // Parameters 5 and 11 mute the two microphones, and parameter 16, which airWithRoom() uses to
    // mute the room, is left alone. What comes out is therefore the room path.
    const Stereo y = keyrender::render("HDEngineCab", rate, mono(x), {128}, [row](auto& fx) {
        fx.setParameter(0, row);
        fx.setParameter(5, 1.0f);
        fx.setParameter(11, 1.0f);
    });
    return y.left;
}

// Energy above 12 kHz of the phrase with the room against the room muted.
double airWithRoom(float row)
{
    const Stereo in = phraseAtMinus6(48000.0f, 2.0f);
    // Both renders keep the microphones on and differ only in parameter 16, so their ratio shows
    // what the room adds to the full cabinet sound.
    auto high = [&](bool muted) {
        const Stereo y = keyrender::render("HDEngineCab", 48000.0f, in, {128}, [&](auto& fx) {
            fx.setParameter(0, row);
            fx.setParameter(16, muted ? 1.0f : 0.0f);
        });
        // Skips the first 16384 samples, about a third of a second. The analysis then ends at
        // sample 81920, inside the 96000 that two seconds give; a shorter phrase could make it
        // read past the end.
        const auto p = powerSpectrum(y.left.data() + 16384, kFft);
        double sum = 0.0;
        // 12 kHz at 48 kHz falls on bin 16384, so the sum covers the upper half of the spectrum up
        // to Nyquist.
        for (size_t k = static_cast<size_t>(12000.0 * kFft / 48000.0); k < p.size(); ++k)
            sum += p[k];
        return sum;
    };
    return db(high(false) / high(true));
}

void room()
{
    std::printf("\n## Room microphone (HDEngineCab, microphones muted), 44.1 kHz impulse\n\n");
    std::printf("| row value | text | pre-delay samples | first sample above -60 dB re peak | energy before pre-delay dB | >12 kHz with room vs muted dB (48 kHz phrase) |\n|---|---|---|---|---|---|\n");
    for (int r = 0; r <= 50; ++r) {
        const float value = r / 1000.0f;
        const auto h = roomResponse(44100.0f, value, 8192);
        DravikLib::MultiChannelFx fx("HDEngineCab");
        fx.setChannels(2);
        fx.prepare(44100.0f, DravikLib::kDefaultMaxBlockSize);
        fx.setParameter(0, value);
        double peak = 0.0, total = 0.0;
        for (float v : h) {
            peak = std::max(peak, static_cast<double>(std::fabs(v)));
            total += static_cast<double>(v) * v;
        }
        // Finds the first sample louder than a thousandth of the peak, which is -60 dB. It stays
        // -1 when the response is silent, as no sample then exceeds the threshold.
        int onset = -1;
        for (size_t i = 0; i < h.size() && onset < 0; ++i)
            if (std::fabs(h[i]) > peak * 1e-3)
                onset = static_cast<int>(i);
        // The row's pre-delay from the room microphone's own text.
        const std::string text = narrow(fx.getParameterText(0));
        // The cabinet is built directly here, without the wrapper's prepare(), so the shared rate
        // is set beforehand. It must match the rate of the impulse render above, or the pre-delay
        // in samples could not be compared with the onset.
        LibCommon::sampleRate = 44100.0f;
        HDEngineCab cab;
        cab.setParameter(HDEngineCab::kCabinet, value);
        const int preDelay = cab.roomMicrophone().preDelaySamples();
        // Adds up what arrives before the pre-delay has passed. The loop is clamped to the
        // response length, and a perfectly silent start prints as -300 dB.
        double early = 0.0;
        for (int i = 0; i < std::min<int>(static_cast<int>(h.size()), preDelay); ++i)
            early += static_cast<double>(h[static_cast<size_t>(i)]) * h[static_cast<size_t>(i)];
        // Rows 0 to 12 and six later ones are printed. airWithRoom() is called among the printf
        // arguments, so its two renders run for the printed rows alone.
        const bool show = r <= 12 || r == 18 || r == 21 || r == 34 || r == 41 || r == 44 || r == 50;
        if (show)
            std::printf("| %.3f | %s | %d | %d | %.1f | %.1f |\n", value, text.c_str(), preDelay, onset, db(early / total),
                        airWithRoom(value));
    }
}

void blocks()
{
    std::printf("\n## Block lengths: 4 s phrase, default settings, 48 kHz; difference re the 128-sample render (dB re signal) and level\n\n");
    std::printf("| key | 1 | 7 | 4096 | changing | level at 1 / 128 / 4096 dBFS |\n|---|---|---|---|---|---|\n");
    const int n = 48000 * 4;
    // Unlike phraseAtMinus6(), this leaves the phrase at the level the generator gives it.
    Stereo in{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    GuitarSignal(48000.0f, 1).fill(in.left.data(), n);
    GuitarSignal(48000.0f, 7).fill(in.right.data(), n);
    for (const auto& key : DravikLib::GetFxIds()) {
        // The reference for the differences below. The same input and default settings go into all
        // five renders, so only the block lengths can account for a difference.
        const Stereo ref = keyrender::render(key, 48000.0f, in, {128});
        const Stereo b1 = keyrender::render(key, 48000.0f, in, {1});
        const Stereo b7 = keyrender::render(key, 48000.0f, in, {7});
        const Stereo b4096 = keyrender::render(key, 48000.0f, in, {4096});
        const Stereo changing = keyrender::render(key, 48000.0f, in, keyrender::changingLengths());
        // A difference of minus infinity means the two renders match sample for sample and is
        // printed as a word; other values are rounded to whole dB.
        auto d = [&](const Stereo& s) {
            const double v = keyrender::differenceDb(ref, s);
            return std::isinf(v) && v < 0 ? std::string("identical") : std::to_string(static_cast<int>(std::round(v)));
        };
        // The second value of peakAndRms() is the RMS, so the level column shows average loudness,
        // not peaks.
        std::printf("| %s | %s | %s | %s | %s | %.2f / %.2f / %.2f |\n", key.c_str(), d(b1).c_str(), d(b7).c_str(),
                    d(b4096).c_str(), d(changing).c_str(), peakAndRms(b1).second, peakAndRms(ref).second,
                    peakAndRms(b4096).second);
    }
}

void blockRate()
{
    std::printf("\n## Block-rate lines: 1 kHz sine at -12 dBFS, 48 kHz, default settings, 2 s; of the lines at 600 k Hz and "
                "1000 +- 600 k Hz, the one nearest its bound (below -80 dB re output, or at most 6 dB above the "
                "4096-sample render's)\n\n");
    std::printf("| key | line Hz | 80-sample blocks dB | 4096-sample blocks dB | margin dB | lines past the bound |\n"
                "|---|---|---|---|---|---|\n");
    // At 48 kHz, 80-sample blocks come 600 times a second, so work done once per block shows at
    // multiples of 600 Hz and around the sine, for example at 400 and 1600 Hz. The 4096-sample
    // render serves as comparison: a line just as strong there does not stem from the short
    // blocks.
    for (const auto& key : DravikLib::GetFxIds()) {
        const blockrate::Measurement m = blockrate::measure(key, 2.0);
        const blockrate::Line* worst = m.worst();
        // The null test must come before the line is used, since there may be no worst line to
        // print.
        if (m.silent || worst == nullptr) {
            std::printf("| %s | - | silent | | | |\n", key.c_str());
            continue;
        }
        int failing = 0;
        for (const blockrate::Line& line : m.lines)
            failing += line.passes() ? 0 : 1;
        std::printf("| %s | %.0f | %.1f | %.1f | %.1f | %d |\n", key.c_str(), worst->hz, worst->shortDb, worst->longDb,
                    worst->margin(), failing);
    }
}

// Magnitude in dB on a 1/24-octave grid from 40 Hz to 16 kHz, each point the
// mean power over a 1/12-octave band.
std::vector<std::pair<double, double>> smoothedResponse(const std::vector<float>& h, float rate)
{
    // Zero padding gives a fine bin spacing, 0.67 Hz at 44.1 kHz, and a longer response is cut to
    // kFft samples. No window is applied, because an impulse response begins with its strongest
    // part and a Hann window would fade that out.
    std::vector<float> padded(static_cast<size_t>(kFft), 0.0f);
    std::copy_n(h.begin(), std::min<size_t>(h.size(), padded.size()), padded.begin());
    std::vector<fftwf_complex> out(static_cast<size_t>(kFft / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kFft, padded.data(), out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<std::pair<double, double>> curve;
    // The grid depends on neither the response nor the rate, so two curves always have the same
    // points and callers may subtract them index by index.
    for (double f = 40.0; f <= 16000.0; f *= std::pow(2.0, 1.0 / 24.0)) {
        // The band reaches 1/24 octave to either side. At 40 Hz and 44.1 kHz it spans bins 57 to
        // 61. At the top it reaches about 16.5 kHz, which must stay below half the rate or the
        // index would leave the spectrum.
        const int lo = static_cast<int>(f * std::pow(2.0, -1.0 / 24.0) * kFft / rate);
        const int hi = std::max(lo, static_cast<int>(f * std::pow(2.0, 1.0 / 24.0) * kFft / rate));
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += static_cast<double>(out[static_cast<size_t>(k)][0]) * out[static_cast<size_t>(k)][0] +
                   static_cast<double>(out[static_cast<size_t>(k)][1]) * out[static_cast<size_t>(k)][1];
        // Dividing by the number of bins keeps the wide bands at high frequencies from reading
        // louder than the narrow ones below.
        curve.push_back({f, db(sum / (hi - lo + 1))});
    }
    return curve;
}

// Peaks and dips of at least 3 dB against both neighbouring extremes.
int features(const std::vector<std::pair<double, double>>& curve, double fromHz, double toHz)
{
    std::vector<double> extremes;
    for (size_t i = 1; i + 1 < curve.size(); ++i) {
        const double a = curve[i - 1].second, b = curve[i].second, c = curve[i + 1].second;
        // Strict on the left and loose on the right, so a flat top or bottom is entered once, at
        // its left edge.
        if ((b > a && b >= c) || (b < a && b <= c)) {
            if (curve[i].first >= fromHz && curve[i].first <= toHz)
                extremes.push_back(b);
        }
    }
    // The first and last extremes lack a neighbour and serve only as references. With extremes
    // -10, -4, -9 and -8 dB, -4 counts (6 and 5 dB away) but -9 does not (5 and 1), so the result
    // is 1. Fewer than three extremes give 0.
    int count = 0;
    for (size_t i = 1; i + 1 < extremes.size(); ++i)
        if (std::fabs(extremes[i] - extremes[i - 1]) >= 3.0 && std::fabs(extremes[i] - extremes[i + 1]) >= 3.0)
            ++count;
    return count;
}

// The microphone-1 signal of one cabinet row at one placement (room muted).
std::vector<float> cabResponse(float row, float micType, float position)
{
    // 4096 samples are about 93 ms at 44.1 kHz; the energy figures in cabinets() are relative to
    // what falls within that time.
    std::vector<float> x(4096, 0.0f);
    x[0] = 1.0f;
    return keyrender::render("HDEngineCab", 44100.0f, mono(x), {128}, [=](auto& fx) {
        fx.setParameter(0, row);
        fx.setParameter(3, micType);
        fx.setParameter(6, position);
        fx.setParameter(16, 1.0f);
    }).left;
}

void cabinets()
{
    std::printf("\n## Cabinet rows at 44.1 kHz (microphone 1, room muted): text, and for real cabinets the response's structure\n\n");
    std::printf("| value | row text | SM57 center: features 60 Hz-8 kHz | 99%% energy ms | energy after 5 ms dB | cap vs far features | differs from SM57 at MD421/R121/C414 dB |\n|---|---|---|---|---|---|---|\n");
    for (int r = 0; r <= 50; ++r) {
        const float value = r / 1000.0f;
        // This instance only supplies the row's text and processes no audio, so it is not
        // prepared; the responses come from separate renders.
        DravikLib::MultiChannelFx fx("HDEngineCab");
        fx.setChannels(2);
        fx.setParameter(0, value);
        const std::string text = narrow(fx.getParameterText(0));
        const auto h = cabResponse(value, 0.0f, 0.5f);
        double total = 0.0, late = 0.0, acc = 0.0;
        for (size_t i = 0; i < h.size(); ++i) {
            total += static_cast<double>(h[i]) * h[i];
            // The integer arithmetic gives sample 220, just under 5 ms at 44.1 kHz.
            if (i >= 5 * 441 / 10)
                late += static_cast<double>(h[i]) * h[i];
        }
        int t99 = 0;
        for (size_t i = 0; i < h.size(); ++i) {
            acc += static_cast<double>(h[i]) * h[i];
            if (acc >= 0.99 * total) {
                t99 = static_cast<int>(i);
                break;
            }
        }
        // A row that passes the impulse nearly unchanged has its energy in the first two samples
        // and has no structure to measure. A silent response lands here too, because 0 >= 0
        // already holds at sample 0.
        if (t99 <= 1) {
            std::printf("| %.3f | %s | flat (no cabinet) | | | | |\n", value, text.c_str());
            continue;
        }
        const auto curve = smoothedResponse(h, 44100.0f);
        // Cap against far placement: how the position combs the sound.
        const auto cap = smoothedResponse(cabResponse(value, 0.0f, 0.0f), 44100.0f);
        const auto far = smoothedResponse(cabResponse(value, 0.0f, 1.0f), 44100.0f);
        // Subtracting the far curve cancels what both placements share, so features() then counts
        // only the peaks and dips that come from moving the microphone.
        std::vector<std::pair<double, double>> difference;
        for (size_t i = 0; i < cap.size(); ++i)
            difference.push_back({cap[i].first, cap[i].second - far[i].second});
        std::string micDiffs;
        for (float mic : {0.001f, 0.002f, 0.003f}) {
            const auto other = smoothedResponse(cabResponse(value, mic, 0.5f), 44100.0f);
            // The result is the root mean square of the dB differences over the grid. The curves
            // are not matched in level first, so a plain loudness difference between microphones
            // counts as well.
            double d = 0.0;
            for (size_t i = 0; i < other.size(); ++i)
                d += std::pow(other[i].second - curve[i].second, 2.0);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%.1f", micDiffs.empty() ? "" : " / ", std::sqrt(d / other.size()));
            micDiffs += buf;
        }
        std::printf("| %.3f | %s | %d | %.1f | %.1f | %d | %s |\n", value, text.c_str(), features(curve, 60.0, 8000.0),
                    t99 / 44.1, db(late / total), features(difference, 60.0, 8000.0), micDiffs.c_str());
    }
}

void overloads()
{
    std::printf("\n## Full-scale squares at the defaults (2 s, stereo, at 44.1, 48, 96 and 192 kHz): the loudest output of "
                "any rate, and the slowest fall below -90 dBFS once the input stops (~: projected from the first ten "
                "seconds)\n\n");
    std::printf("| key | Nyquist square peak dBFS | 1 kHz square peak dBFS | decay to -90 dBFS s |\n|---|---|---|---|\n");
    for (const auto& key : DravikLib::GetFxIds()) {
        // One peak per kind of square, Nyquist first, each kept as the maximum over the four
        // rates.
        double peakDb[2] = {-INFINITY, -INFINITY};
        double slowest = 0.0;
        bool projected = false, finite = true;
        for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
            // Measured once per rate and handed to both squares, as it depends only on the key and
            // the rate.
            const float ownSound = overload::ownSoundPeak(key, rate);
            for (int s = 0; s < 2; ++s) {
                const auto r = overload::measure(key, rate, s == 0 ? overload::Square::Nyquist : overload::Square::OneKilohertz,
                                                 ownSound);
                // Once false it stays false, so one bad result at any rate or square replaces the
                // whole row with "not finite".
                finite = finite && r.finite;
                peakDb[s] = std::max(peakDb[s], 20.0 * std::log10(std::max(r.peak, 1e-30f)));
                const double seconds = r.decayed ? r.decaySeconds : r.projectedSeconds();
                // The flag follows the slowest time alone. A measured 4 s followed by a projected
                // 12 s prints "~12.0", while a later measured 15 s would clear the mark again.
                if (seconds > slowest) {
                    slowest = seconds;
                    projected = !r.decayed;
                }
            }
        }
        if (!finite) {
            std::printf("| %s | not finite | | |\n", key.c_str());
            continue;
        }
        std::printf("| %s | %.1f | %.1f | %s%.1f |\n", key.c_str(), peakDb[0], peakDb[1], projected ? "~" : "", slowest);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Lives until main returns, so all sections run with denormals flushed to zero; decaying tails
    // would otherwise reach them and slow the renders down.
    platform::ScopedFlushToZero ftz;
    // Must come before the sections, which look effects up by key in the registry.
    DravikLib::initFactories();
    std::set<std::string> sections;
    for (int i = 1; i < argc; ++i)
        sections.insert(argv[i]);
    // The sections run in the fixed order below whatever the order of the arguments, and a
    // repeated name runs once. An unknown name matches nothing, so on its own it prints no tables
    // and the program still returns 0.
    auto wanted = [&](const char* name) { return sections.empty() || sections.count(name) != 0; };
    if (wanted("alias"))
        aliasing();
    if (wanted("knob"))
        knob();
    if (wanted("peaks"))
        peaks();
    if (wanted("room"))
        room();
    if (wanted("blocks"))
        blocks();
    if (wanted("blockrate"))
        blockRate();
    if (wanted("cab"))
        cabinets();
    if (wanted("overload"))
        overloads();
    return 0;
}
