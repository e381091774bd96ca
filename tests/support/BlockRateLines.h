#pragma once

// Spectral lines at a host's block rate. A 1 kHz sine at -12 dBFS, rendered
// through one registry effect at 48 kHz in blocks of 80 samples (a block rate
// of 600 Hz) and in blocks of 4096, is measured at 600 k Hz and 1000 +- 600 k
// Hz: an effect whose sound follows the block grid puts lines there that the
// long-block render lacks. Shared by the block-rate conformance case and the
// quality report.
#include "support/KeyRender.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace blockrate {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr float kRate = 48000.0f;
inline constexpr int kShortBlock = 80;
inline constexpr int kLongBlock = 4096;
inline constexpr double kToneHz = 1000.0;
inline constexpr double kBlockRateHz = kRate / kShortBlock;
// Analysis segments of 4800 samples (10 Hz bins, every line on a bin), Hann
// windowed, half overlapping, their powers averaged.
inline constexpr int kSegment = 4800;
// The renders' first half second (glides and attacks) is not analysed.
inline constexpr double kSkipSeconds = 0.5;

struct Line {
    double hz;
    double shortDb; // re the output's whole power, at kShortBlock
    double longDb;  // the same at kLongBlock (at least the spectrum's level around it)
    // Below -80 dB of the output, or no more than 6 dB above the long render's.
    bool passes() const { return shortDb < -80.0 || shortDb <= longDb + 6.0; }
    // How far the line passes its bound (negative: fails by that much).
    double margin() const { return std::max(-80.0 - shortDb, longDb + 6.0 - shortDb); }
};

// Every line below Nyquist, from the lowest up.
inline std::vector<double> lineFrequencies()
{
    std::vector<double> hz;
    const double nyquist = kRate / 2.0;
    for (int k = 1; k * kBlockRateHz < nyquist; ++k) {
        const double at = k * kBlockRateHz;
        hz.push_back(at);
        if (kToneHz + at < nyquist)
            hz.push_back(kToneHz + at);
        hz.push_back(std::fabs(kToneHz - at));
    }
    return hz;
}

// Welch's average of the Hann-windowed segments' power spectra (10 Hz bins),
// both channels together, and the windowed signal's whole power.
struct Spectrum {
    std::vector<double> power;
    double total = 0.0;
};

inline Spectrum averagedSpectrum(const keyrender::Stereo& out)
{
    const int skip = static_cast<int>(kSkipSeconds * kRate);
    std::vector<double> segment(kSegment), window(kSegment);
    std::vector<fftw_complex> bins(kSegment / 2 + 1);
    const fftw_plan plan = fftw_plan_dft_r2c_1d(kSegment, segment.data(), bins.data(), FFTW_ESTIMATE);
    for (int i = 0; i < kSegment; ++i)
        window[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / kSegment);
    Spectrum s{std::vector<double>(bins.size(), 0.0), 0.0};
    for (const std::vector<float>* channel : {&out.left, &out.right}) {
        for (size_t start = static_cast<size_t>(skip); start + kSegment <= channel->size(); start += kSegment / 2) {
            for (int i = 0; i < kSegment; ++i) {
                const double v = window[static_cast<size_t>(i)] * (*channel)[start + static_cast<size_t>(i)];
                segment[static_cast<size_t>(i)] = v;
                s.total += v * v;
            }
            fftw_execute(plan);
            // Positive and negative frequency together: the bins then sum to
            // the windowed power (Parseval).
            for (size_t k = 0; k < bins.size(); ++k)
                s.power[k] += 2.0 * (bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]) / kSegment;
        }
    }
    fftw_destroy_plan(plan);
    return s;
}

inline double db(double powerRatio)
{
    return 10.0 * std::log10(std::max(powerRatio, 1e-300));
}

// A line's power: its bin and the two beside it, which hold the whole of a
// steady tone's Hann main lobe.
inline double linePower(const Spectrum& s, size_t bin)
{
    return s.power[bin - 1] + s.power[bin] + s.power[bin + 1];
}

// What the long render holds at a line: the line itself, or as much as the
// spectrum around it holds on average over as many bins (a noisy output's
// single bins scatter by several dB).
inline double referencePower(const Spectrum& s, size_t bin)
{
    constexpr size_t kAround = 6;
    const size_t from = bin > kAround ? bin - kAround : 1;
    const size_t to = std::min(bin + kAround, s.power.size() - 1);
    double sum = 0.0;
    for (size_t k = from; k <= to; ++k)
        sum += s.power[k];
    return std::max(linePower(s, bin), 3.0 * sum / static_cast<double>(to - from + 1));
}

struct Measurement {
    std::vector<Line> lines;
    bool silent = false; // the output carries no power to measure against

    // The line that passes by the least (or fails by the most).
    const Line* worst() const
    {
        const Line* w = nullptr;
        for (const Line& line : lines)
            if (w == nullptr || line.margin() < w->margin())
                w = &line;
        return w;
    }
};

// The tone for the given number of seconds through the key, at both block
// lengths.
inline Measurement measure(const std::string& key, double seconds)
{
    const int n = static_cast<int>(seconds * kRate);
    keyrender::Stereo in{std::vector<float>(static_cast<size_t>(n)), {}};
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    for (int i = 0; i < n; ++i)
        in.left[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * kPi * kToneHz * i / kRate));
    in.right = in.left;
    const keyrender::Stereo shortBlocks = keyrender::render(key, kRate, in, {kShortBlock});
    const keyrender::Stereo longBlocks = keyrender::render(key, kRate, in, {kLongBlock});
    Measurement m;
    double energy = 0.0;
    for (float v : shortBlocks.left)
        energy += static_cast<double>(v) * v;
    for (float v : shortBlocks.right)
        energy += static_cast<double>(v) * v;
    m.silent = !(energy > 1e-12 * n);
    if (m.silent)
        return m;
    const Spectrum shortSpectrum = averagedSpectrum(shortBlocks);
    const Spectrum longSpectrum = averagedSpectrum(longBlocks);
    for (double hz : lineFrequencies()) {
        const auto bin = static_cast<size_t>(std::lround(hz * kSegment / kRate));
        m.lines.push_back({hz, db(linePower(shortSpectrum, bin) / shortSpectrum.total),
                           db(referencePower(longSpectrum, bin) / std::max(longSpectrum.total, 1e-300))});
    }
    return m;
}

} // namespace blockrate
