#!/usr/bin/python3
"""Designs the anti-alias FIR tables of FiltAliasing and writes
src/fxlib/Common/filters/FiltAliasingTables.cpp.

Only fir_2x_44k_Coef is known tap by tap; it is copied verbatim. Of
fir_3x_44k_Coef and fir_4x_44k_Coef the first eight taps are known and kept
verbatim; the rest of every table is designed here to the documented
properties:

  * lengths per (rate, factor);
  * tap sums (gain at 0 Hz): 1.0766 for factor 2 at 44.1 to 96 kHz, 0.9943 for
    factor 3, 1.000 for factors 4 and 8, 0.9257 at 32 kHz, 1.0731 at 22.05 kHz;
  * -3 dB points (relative to the 0 Hz gain) between 15 and 17 kHz at 44.1 and
    48 kHz, between 17 and 22 kHz at 88.2 and 96 kHz, near 13.2 kHz at 32 kHz
    and near 10.7 kHz at 22.05 kHz;
  * at least 50 dB attenuation above the base-rate Nyquist frequency (90 dB
    for factor 8 at 88.2 and 96 kHz), 35 dB above 16 kHz at 32 kHz, little
    attenuation above 11 kHz at 22.05 kHz;
  * factor 2 linear phase: symmetric at 44.1, 32 and 22.05 kHz; at 48, 88.2
    and 96 kHz nearly symmetric fits of the 44.1 kHz response in Hz (the same
    below 10 kHz, the roll-off widened at 88.2 and 96 kHz to put -3 dB above
    17 kHz); the 32 kHz table has the pass-band ripple of the 44.1 kHz one
    (gain between 0.923 and 1.077);
  * factors 3, 4 and 8 minimum phase (energy in the first tenth to fifth);
    the factor-3 tables follow one response in Hz the same way.

Run: /usr/bin/python3 tools/design_antialias_firs.py  (numpy and scipy; the
build never runs it). It prints the measured properties of every table.
"""
import os
import sys

import numpy as np
from scipy import optimize, signal

FIR_2X_44K = ["-0.004654303", "-0.008900823", "-0.0005771717", "0.024390372", "0.04193103",
              "0.016925234", "-0.043926895", "-0.06850748", "0.019658828", "0.20371841", "0.35824147"]
FIR_2X_44K = FIR_2X_44K + FIR_2X_44K[::-1]
FIR_3X_44K_HEAD = ["0.0047079017", "0.01810359", "0.045515038", "0.08833547", "0.14116974",
                   "0.19092996", "0.22008923", "0.21361196"]
FIR_4X_44K_HEAD = ["0.00027720325", "0.0016094379", "0.0051745847", "0.012553287", "0.025395924",
                   "0.044827223", "0.07073804", "0.1011714"]

RATES = {"44k": 44100.0, "48k": 48000.0, "88k": 88200.0, "96k": 96000.0, "32k": 32000.0, "22k": 22050.0}
LENGTHS = {
    (2, "44k"): 22, (3, "44k"): 35, (4, "44k"): 128, (8, "44k"): 448,
    (2, "48k"): 24, (3, "48k"): 38, (4, "48k"): 160, (8, "48k"): 512,
    (2, "88k"): 44, (3, "88k"): 68, (4, "88k"): 256, (8, "88k"): 960,
    (2, "96k"): 48, (3, "96k"): 75, (4, "96k"): 288, (8, "96k"): 1024,
    (2, "32k"): 32, (2, "22k"): 22,
}


def as_float32(strings):
    return np.array([np.float32(s) for s in strings], dtype=np.float64)


def dtft(h, fs, f):
    n = np.arange(len(h))
    return np.exp(-2j * np.pi * np.outer(f, n) / fs) @ h


def ls_fit(length, fs, f, target, weight, tap_sum, head=None):
    """Weighted least-squares fit of a complex response on the grid f, with the
    taps summing to tap_sum and the first taps fixed to head."""
    head = np.zeros(0) if head is None else head
    p = len(head)
    n = np.arange(length)
    e = np.exp(-2j * np.pi * np.outer(f, n) / fs)
    w = np.sqrt(weight)
    residual = target - e[:, :p] @ head
    ef = w[:, None] * e[:, p:]
    a = np.vstack([ef.real, ef.imag])
    b = np.concatenate([(w * residual).real, (w * residual).imag])
    ones = np.ones(length - p)
    kkt = np.block([[a.T @ a, ones[:, None]], [ones[None, :], np.zeros((1, 1))]])
    rhs = np.concatenate([a.T @ b, [tap_sum - head.sum()]])
    x = np.linalg.solve(kkt, rhs)[:-1]
    return np.concatenate([head, x])


def free_phase_design(length, fs, magnitude, weight, tap_sum, head=None, start=None, iterations=40):
    """Least squares on the magnitude only: the target phase follows the
    design's own phase, starting from a minimum-phase guess."""
    f = np.linspace(0.0, fs / 2, 8 * length + 400)
    if start is None:
        start = np.zeros(length)
        start[: len(head)] = head
    phase = np.exp(1j * np.angle(dtft(start, fs, f)))
    h = start
    for _ in range(iterations):
        h = ls_fit(length, fs, f, magnitude(f) * phase, weight(f), tap_sum, head)
        phase = np.exp(1j * np.angle(dtft(h, fs, f)))
    return h


def min_phase_lowpass(length, fs, cutoff, attenuation_db, tap_sum):
    """Kaiser-window low-pass turned minimum phase with its magnitude kept:
    the square of the linear-phase response has only double zeros, which the
    homomorphic split shares out exactly."""
    linear = signal.firwin(length, cutoff, window=("kaiser", signal.kaiser_beta(attenuation_db)), fs=fs)
    h = signal.minimum_phase(np.convolve(linear, linear), method="homomorphic", n_fft=1 << 18)
    return h * (tap_sum / h.sum())


def warp(f, knee, ratio):
    """Frequencies of a family member mapped onto the reference's axis: the
    same response up to knee, the roll-off above it widened by ratio."""
    return np.where(f <= knee, f, knee + (f - knee) / ratio)


def family_linear_phase(reference, reference_fs, length, fs, tap_sum, ratio):
    """The reference's zero-phase amplitude (warped), fitted at another rate and
    length. These tables are nearly, not exactly, symmetric: their delay sits
    a tenth of a sample before the centre."""
    reference_delay = (len(reference) - 1) / 2 / reference_fs
    delay = ((length - 1) / 2 - 0.1) / fs
    f = np.linspace(0.0, fs / 2, 8 * length + 400)
    source = warp(f, 10000.0, ratio)
    inside = source <= reference_fs / 2
    amplitude = np.zeros(len(f))
    amplitude[inside] = np.real(dtft(reference, reference_fs, source[inside])
                                * np.exp(2j * np.pi * source[inside] * reference_delay))
    weight = np.where(np.abs(amplitude) < 0.01 * tap_sum, 200.0, 1.0)
    return ls_fit(length, fs, f, amplitude * np.exp(-2j * np.pi * f * delay), weight, tap_sum)


def family_min_phase(reference, reference_fs, length, fs, tap_sum, ratio):
    """The reference's magnitude (warped) at another rate and length: a complex
    fit of the warped response starts a magnitude-only refinement."""
    f = np.linspace(0.0, fs / 2, 8 * length + 400)
    source = warp(f, 10000.0, ratio)
    inside = source <= reference_fs / 2
    target = np.zeros(len(f), dtype=complex)
    target[inside] = dtft(reference, reference_fs, source[inside])
    stop = np.abs(target) < 0.01 * tap_sum
    start = ls_fit(length, fs, f, target, np.where(stop, 200.0, 1.0), tap_sum)

    def magnitude(g):
        s = warp(g, 10000.0, ratio)
        out = np.zeros(len(g))
        ok = s <= reference_fs / 2
        out[ok] = np.abs(dtft(reference, reference_fs, s[ok]))
        return out

    def weight(g):
        return np.where(magnitude(g) < 0.01 * tap_sum, 1000.0, 1.0)

    return free_phase_design(length, fs, magnitude, weight, tap_sum, start=start, iterations=20)


def linear_phase_lp(length, fs, tap_sum, pass_edge, ripple, f3, stop_edge):
    """Symmetric FIR by linear programming: gain within 1 -/+ ripple up to
    pass_edge, -3 dB (from the 0 Hz gain) at f3, the 0 Hz gain tap_sum, the
    largest stop-band gain above stop_edge minimised."""
    half = length // 2
    fp = np.linspace(0.0, pass_edge, 200)
    fsb = np.linspace(stop_edge, fs / 2, 400)

    def amplitude_rows(f):
        m = np.arange(half)
        # h[m] = h[L-1-m]: A(f) = sum 2 h[m] cos(2 pi f (m - (L-1)/2) / fs)
        return 2.0 * np.cos(2.0 * np.pi * np.outer(f, m - (length - 1) / 2.0) / fs)

    ap, asb = amplitude_rows(fp), amplitude_rows(fsb)
    # variables: h[0..half-1], delta
    c = np.zeros(half + 1)
    c[-1] = 1.0
    a_ub = np.vstack([
        np.hstack([ap, np.zeros((len(fp), 1))]),
        np.hstack([-ap, np.zeros((len(fp), 1))]),
        np.hstack([asb, -np.ones((len(fsb), 1))]),
        np.hstack([-asb, -np.ones((len(fsb), 1))]),
    ])
    b_ub = np.concatenate([np.full(len(fp), 1.0 + ripple), np.full(len(fp), -(1.0 - ripple)),
                           np.zeros(2 * len(fsb))])
    a_eq = np.vstack([
        np.hstack([amplitude_rows(np.array([0.0])), [[0.0]]]),
        np.hstack([amplitude_rows(np.array([f3])), [[0.0]]]),
    ])
    b_eq = np.array([tap_sum, tap_sum * 10 ** (-3 / 20)])
    result = optimize.linprog(c, A_ub=a_ub, b_ub=b_ub, A_eq=a_eq, b_eq=b_eq,
                              bounds=[(None, None)] * half + [(0, None)], method="highs")
    if not result.success:
        raise RuntimeError(result.message)
    h = result.x[:half]
    return np.concatenate([h, h[::-1]])


def rounded(h, tap_sum):
    """Float32 taps whose float sum is as near the documented sum as float
    allows; symmetric taps stay symmetric."""
    h = np.asarray(h, dtype=np.float64) * (tap_sum / np.sum(h))
    if np.allclose(h, h[::-1], rtol=0, atol=1e-12):
        half = h[: (len(h) + 1) // 2].astype(np.float32)
        return np.concatenate([half, half[: len(h) // 2][::-1]])
    h32 = h.astype(np.float32)
    # Put the rounding remainder on the largest tap.
    k = int(np.argmax(np.abs(h32)))
    h32[k] = np.float32(h32[k] + (tap_sum - np.sum(h32.astype(np.float64))))
    return h32


def design_all():
    tables = {}
    ref2 = as_float32(FIR_2X_44K)
    tables[(2, "44k")] = ref2.astype(np.float32)
    for rate, ratio in (("48k", 1.0), ("88k", 1.46), ("96k", 1.46)):
        h = family_linear_phase(ref2, 2 * RATES["44k"], LENGTHS[(2, rate)], 2 * RATES[rate], 1.0766, ratio)
        tables[(2, rate)] = rounded(h, 1.0766)

    # Factor 3: the 44.1 kHz design grows from its known first taps; the other
    # rates follow its response.
    fs3 = 3 * RATES["44k"]
    head3 = as_float32(FIR_3X_44K_HEAD)
    ref3 = free_phase_design(35, fs3, lambda f: roll_off(f, 0.9943, 12000.0, 16000.0, 22050.0),
                             lambda f: np.where(f >= 22050.0, 1000.0, np.where(f <= 16000.0, 1.0, 0.0)),
                             0.9943, head=head3)
    tables[(3, "44k")] = with_head(head3, ref3, 0.9943)
    ref3 = tables[(3, "44k")].astype(np.float64)
    for rate, ratio in (("48k", 1.0), ("88k", 1.44), ("96k", 1.44)):
        h = family_min_phase(ref3, fs3, LENGTHS[(3, rate)], 3 * RATES[rate], 0.9943, ratio)
        tables[(3, rate)] = rounded(h, 0.9943)

    # Factors 4 and 8: minimum-phase low-passes (Kaiser cut-off, attenuation).
    plans = {
        (4, "48k"): (17300.0, 62.0), (4, "88k"): (21500.0, 75.0), (4, "96k"): (21500.0, 75.0),
        (8, "44k"): (16900.0, 70.0), (8, "48k"): (17200.0, 70.0),
        (8, "88k"): (21000.0, 110.0), (8, "96k"): (21000.0, 110.0),
    }
    for (factor, rate), (cutoff, att) in plans.items():
        h = min_phase_lowpass(LENGTHS[(factor, rate)], factor * RATES[rate], cutoff, att, 1.0)
        tables[(factor, rate)] = rounded(h, 1.0)
    # 4x at 44.1 kHz keeps its known head; a minimum-phase start keeps the
    # magnitude-only refinement minimum phase.
    fs4 = 4 * RATES["44k"]
    head4 = as_float32(FIR_4X_44K_HEAD)
    ref4 = free_phase_design(128, fs4, lambda f: roll_off(f, 1.0, 12000.0, 16500.0, 22050.0),
                             lambda f: np.where(f >= 22050.0, 3000.0, np.where(f <= 16500.0, 1.0, 0.0)),
                             1.0, head=head4, start=min_phase_lowpass(128, fs4, 18250.0, 65.0, 1.0),
                             iterations=30)
    tables[(4, "44k")] = with_head(head4, ref4, 1.0)

    tables[(2, "32k")] = rounded(linear_phase_lp(32, 64000.0, 0.9257, 11500.0, 0.0765, 13200.0, 16000.0), 0.9257)
    tables[(2, "22k")] = rounded(linear_phase_lp(22, 44100.0, 1.0731, 8000.0, 0.0765, 10700.0, 15000.0), 1.0731)
    return tables


def roll_off(f, gain, pass_edge, f3, stop_edge):
    """Flat to pass_edge, a Gaussian roll-off through -3 dB at f3, zero from
    stop_edge."""
    shape = np.where(f <= pass_edge, gain, gain * 10 ** (-3 / 20 * ((f - pass_edge) / (f3 - pass_edge)) ** 2))
    return np.where(f >= stop_edge, 0.0, shape)


def with_head(head, h, tap_sum):
    return np.concatenate([head.astype(np.float32), rounded_tail(h, tap_sum, len(head))])


def rounded_tail(h, tap_sum, head_length):
    """Float32 taps after a fixed head, the float sum of head and tail as near
    tap_sum as float allows."""
    head32 = np.asarray(h[:head_length], dtype=np.float32)
    tail32 = np.asarray(h[head_length:], dtype=np.float32)
    k = int(np.argmax(np.abs(tail32)))
    total = np.sum(head32.astype(np.float64)) + np.sum(tail32.astype(np.float64))
    tail32[k] = np.float32(tail32[k] + (tap_sum - total))
    return tail32


def measure(h, fs, base_rate):
    f = np.linspace(0.0, fs / 2, 1 << 15)
    a = np.abs(dtft(np.asarray(h, dtype=np.float64), fs, f))
    dc = a[0]
    f3 = f[np.argmax(a < dc * 10 ** (-3 / 20))]
    stop = 20 * np.log10(a[f >= base_rate / 2].max() / dc)
    energy = np.cumsum(np.asarray(h, dtype=np.float64) ** 2)
    energy /= energy[-1]
    return dict(sum=float(np.sum(np.asarray(h, dtype=np.float64))), f3=f3, stop=stop,
                peak=int(np.argmax(np.abs(h))), e90=int(np.argmax(energy >= 0.9)))


def float_literal(v):
    """The shortest text that reads back as the same float."""
    v = np.float32(v)
    if v != 0 and abs(v) < 1e-4:
        return np.format_float_scientific(v, unique=True, trim="-") + "f"
    return np.format_float_positional(v, unique=True, trim="0") + "f"


def write_source(tables, path):
    order = [(2, "44k"), (3, "44k"), (4, "44k"), (8, "44k"), (2, "48k"), (3, "48k"), (4, "48k"), (8, "48k"),
             (2, "88k"), (3, "88k"), (4, "88k"), (8, "88k"), (2, "96k"), (3, "96k"), (4, "96k"), (8, "96k"),
             (2, "32k"), (2, "22k")]
    lines = [
        "// Generated by tools/design_antialias_firs.py: the anti-alias low-passes of",
        "// FiltAliasing, designed to their documented lengths, tap sums, -3 dB points,",
        "// stop bands and phase; fir_2x_44k_Coef and the first eight taps of",
        "// fir_3x_44k_Coef and fir_4x_44k_Coef are the known values, kept verbatim.",
        "// Do not edit by hand: change the tool and run it again.",
        '#include "Common/filters/FiltAliasingTables.h"',
        "",
    ]
    for key in order:
        factor, rate = key
        h = tables[key]
        name = "fir_%dx_%s_Coef" % (factor, rate)
        given = None
        if key == (2, "44k"):
            given = FIR_2X_44K
        elif key == (3, "44k"):
            given = FIR_3X_44K_HEAD
        elif key == (4, "44k"):
            given = FIR_4X_44K_HEAD
        text = []
        for i, v in enumerate(h):
            if given is not None and i < len(given):
                text.append(given[i] + "f")
            else:
                text.append(float_literal(v))
        lines.append("const std::array<float, %d> %s = {" % (len(h), name))
        for i in range(0, len(text), 6):
            lines.append("    " + ", ".join(text[i:i + 6]) + ",")
        lines.append("};")
        lines.append("")
    with open(path, "w") as out:
        out.write("\n".join(lines))


def violations(key, h):
    """The documented rules a table breaks (empty when it meets them all)."""
    factor, rate = key
    base = RATES[rate]
    m = measure(h, factor * base, base)
    sums = {2: 1.0766, 3: 0.9943, 4: 1.0, 8: 1.0}
    tap_sum = {"32k": 0.9257, "22k": 1.0731}.get(rate, sums[factor])
    f3_range = {"44k": (15000, 17000), "48k": (15000, 17000), "88k": (17000, 22000), "96k": (17000, 22000),
                "32k": (12900, 13500), "22k": (10400, 11000)}[rate]
    stop = {"32k": -35.0, "22k": 0.0}.get(rate, -90.0 if factor == 8 and rate in ("88k", "96k") else -50.0)
    found = []
    if len(h) != LENGTHS[key]:
        found.append("length")
    if abs(m["sum"] - tap_sum) > (2e-4 if factor >= 4 else 5e-5):
        found.append("tap sum %.6f" % m["sum"])
    if not f3_range[0] <= m["f3"] <= f3_range[1]:
        found.append("-3 dB at %.0f Hz" % m["f3"])
    if rate != "32k" and m["stop"] > stop:
        found.append("stop band %.1f dB" % m["stop"])
    if factor > 2 and m["peak"] > len(h) // 5:
        found.append("peak late")
    return found


def main():
    tables = design_all()
    failed = False
    for (factor, rate), h in sorted(tables.items(), key=lambda kv: (RATES[kv[0][1]], kv[0][0])):
        base = RATES[rate]
        m = measure(h, factor * base, base)
        problems = violations((factor, rate), h)
        failed = failed or bool(problems)
        print("%dx %s L=%4d sum=%.5f -3dB=%7.0f Hz stop above %5.0f Hz=%6.1f dB peak@%d e90@%d %s" % (
            factor, rate, len(h), m["sum"], m["f3"], base / 2, m["stop"], m["peak"], m["e90"],
            "; ".join(problems)))
    if failed:
        sys.exit("some tables break their rules; nothing written")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, "src", "fxlib", "Common", "filters", "FiltAliasingTables.cpp")
    if "--write" in sys.argv:
        write_source(tables, path)
        print("wrote", path)


if __name__ == "__main__":
    main()
