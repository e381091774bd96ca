#!/usr/bin/python3
"""Designs the constant tables of the spring engine and writes
src/fxlib/Reverb/SpringReverb/SpringCoreTables.cpp.

Tables and the rules each one follows (tools/spring/README.md has a note per
table):

  * SpringCoreAllPassFilt, 52 second-order allpass rows (b0, b1, b2, a1, a2)
    with b0 = a2, b1 = a1, b2 = 1. Nine rows are known and kept verbatim
    (rows 0, 1, 2, 3, 10, 23, 37, 38, 51). The others place their poles on
    monotone (PCHIP) curves through the known rows over the row index: the
    pole frequency at 22050 Hz rises from about 1.88 kHz to 4.20 kHz, the
    radius stays between the known extremes 0.6946 and 0.9754.
  * SpringCoreLowPassFIR, 64 taps at 22050 Hz: minimum phase, flat within
    0.15 dB up to 3 kHz, -3 dB near 4.0 kHz, at least 47 dB down above
    5.2 kHz, largest tap at index 5, tap sum 0.99945. The first eight taps are
    known and kept; the other 56 are a weighted least-squares fit to a
    minimum-phase prototype with the tap sum held.
  * aliasing_fir_table_<rate>, minimum-phase low-passes at the host rate,
    flat within 0.1 dB up to 9 kHz, about -6.5 dB at 11025 Hz and at least
    61 dB down above 12.3 kHz: 44.1 kHz (128 taps, first six known and
    kept), 48 kHz (192), 88.2 kHz (256), 96 kHz (512), and for the host rates
    the engine also runs at, 32 kHz (128), 176.4 kHz (512) and 192 kHz (512).
    At 22.05 kHz the host rate is the internal rate and the table is the
    single tap 1.
  * SpringCoreChirpEchoTable, 20 rows (44 + k ms, round(22.05 (44 + k))).

Run: /usr/bin/python3 tools/spring/design_spring_tables.py  (numpy and
scipy; the build never runs it). It prints the measured properties of every
table and fails when one misses its rule.
"""
import os
import sys

import numpy as np
from scipy import interpolate, signal

FS_I = 22050.0
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "fxlib", "Reverb",
                   "SpringReverb", "SpringCoreTables.cpp")

KNOWN_ALLPASS = {
    0: ("-1.400534", "0.6634347"), 1: ("-1.327643", "0.6393617"), 2: ("-1.253306", "0.6169088"),
    3: ("-1.386052", "0.7881665"), 10: ("-1.199529", "0.8276365"), 23: ("-0.9742979", "0.8794596"),
    37: ("-0.8014092", "0.9183025"), 38: ("-0.541616", "0.4824944"), 51: ("-0.7129064", "0.9513449"),
}
LOWPASS_HEAD = ["0.00613501", "0.03259", "0.100754", "0.20747", "0.304554", "0.317483", "0.206259", "0.018103"]
ALIAS_44K_HEAD = ["0.00844885", "0.0559737", "0.176044", "0.334082", "0.39394", "0.237733"]
ALIAS = [("44k", 44100.0, 128), ("48k", 48000.0, 192), ("88k", 88200.0, 256), ("96k", 96000.0, 512),
         ("32k", 32000.0, 128), ("176k", 176400.0, 512), ("192k", 192000.0, 512)]

failures = []


def check(ok, what):
    print(("  ok   " if ok else "  FAIL ") + what)
    if not ok:
        failures.append(what)


def f32(x):
    return float(np.float32(x))


def response(h, fs, f):
    n = np.arange(len(h))
    return np.exp(-2j * np.pi * np.outer(f, n) / fs) @ h


def db(x):
    return 20.0 * np.log10(np.maximum(np.abs(x), 1e-30))


# ---------------------------------------------------------------- allpasses
def allpass_rows():
    known = {k: (float(a1), float(a2)) for k, (a1, a2) in KNOWN_ALLPASS.items()}
    idx = np.array(sorted(known))
    radius = np.array([np.sqrt(known[k][1]) for k in idx])
    freq = np.array([np.arccos(-known[k][0] / (2.0 * np.sqrt(known[k][1]))) * FS_I / (2 * np.pi) for k in idx])
    fcurve = interpolate.PchipInterpolator(idx, freq)
    rcurve = interpolate.PchipInterpolator(idx, radius)
    rows = []
    for k in range(52):
        if k in KNOWN_ALLPASS:
            a1s, a2s = KNOWN_ALLPASS[k]
        else:
            r = float(rcurve(k))
            f = float(fcurve(k))
            a1s = str(np.float32(-2.0 * r * np.cos(2 * np.pi * f / FS_I)))
            a2s = str(np.float32(r * r))
        rows.append((a2s, a1s, "1.0", a1s, a2s))
    print("SpringCoreAllPassFilt")
    fr, rr = [], []
    for row in rows:
        a1, a2 = float(row[3]), float(row[4])
        rr.append(np.sqrt(a2))
        fr.append(np.arccos(-a1 / (2 * np.sqrt(a2))) * FS_I / (2 * np.pi))
    check(all(np.diff(fr) > 0), "pole frequencies rise monotonically (%.0f .. %.0f Hz)" % (fr[0], fr[-1]))
    check(abs(fr[0] - 1880) < 20 and abs(fr[-1] - 4200) < 20, "from about 1.88 kHz to about 4.20 kHz")
    check(min(rr) >= 0.6946 and max(rr) <= 0.9754, "radii within 0.6946 .. 0.9754 (%.4f .. %.4f)" % (min(rr), max(rr)))
    f = np.linspace(0, FS_I / 2, 512)
    worst = 0.0
    for row in rows:
        b = [float(v) for v in row[:3]]
        a = [1.0, float(row[3]), float(row[4])]
        _, h = signal.freqz(b, a, worN=f, fs=FS_I)
        worst = max(worst, np.max(np.abs(np.abs(h) - 1.0)))
    check(worst < 1e-5, "every row is an allpass (|H| - 1 at most %.1e)" % worst)
    return rows


# ------------------------------------------------------- minimum-phase FIRs
def minimum_phase_prototype(fs, taps, cutoff_hz, beta, prototype_taps=None):
    """A minimum-phase low-pass of the given length: the homomorphic square
    root of a Kaiser-windowed linear-phase design (twice the length unless
    given), which halves its stop-band attenuation in dB."""
    n = prototype_taps or 2 * taps - 1
    lin = signal.firwin(n, cutoff_hz, window=("kaiser", beta), fs=fs)
    h = signal.minimum_phase(lin, method="homomorphic", n_fft=1 << 16)
    return np.concatenate([h, np.zeros(taps)])[:taps]


def refit_with_head(target, head, fs, taps, total, stop_hz):
    """Keeps the known first taps and fits the rest to the prototype's complex
    response by weighted least squares (the stop band weighted 100 to 1), the
    tap sum held."""
    f = np.linspace(0, fs / 2, 4 * taps + 1)
    want = response(target, fs, f) - response(np.array(head), fs, f)
    k = len(head)
    basis = np.exp(-2j * np.pi * np.outer(f, np.arange(k, taps)) / fs)
    w = np.where(f >= stop_hz, 100.0, 1.0)[:, None]
    a = np.vstack([basis.real * w, basis.imag * w, 1e4 * np.ones((1, taps - k))])
    b = np.concatenate([want.real * w[:, 0], want.imag * w[:, 0], [1e4 * (total - sum(head))]])
    x, *_ = np.linalg.lstsq(a, b, rcond=None)
    return np.concatenate([head, x])


def tuned_cutoff(fs, taps, beta, at_hz, at_db, lo, hi):
    """The prototype cutoff that puts the table at at_db at at_hz."""
    for _ in range(30):
        mid = 0.5 * (lo + hi)
        h = minimum_phase_prototype(fs, taps, mid, beta)
        g = db(response(h / h.sum(), fs, [at_hz]))[0]
        lo, hi = (mid, hi) if g < at_db else (lo, mid)
    return 0.5 * (lo + hi)


def lowpass_fir():
    head = [float(v) for v in LOWPASS_HEAD]
    # A 91-tap prototype, cutoff 3990 Hz, Kaiser beta 15: found by a search
    # over length, cutoff and beta for the prototype whose first eight taps
    # come closest to the known ones (1e-5, sum of squares) with -3 dB near
    # 4 kHz; the known taps then replace its first eight.
    proto = minimum_phase_prototype(FS_I, 64, 3990.0, 15.0, prototype_taps=91)
    proto = proto * 0.99945 / proto.sum()
    h = refit_with_head(proto, head, FS_I, 64, 0.99945, 5200.0)
    h = np.array([f32(v) for v in h])
    h[:8] = head
    print("SpringCoreLowPassFIR")
    f = np.linspace(0, FS_I / 2, 8192)
    g = db(response(h, FS_I, f))
    check(abs(h.sum() - 0.99945) < 5e-5, "tap sum %.5f" % h.sum())
    check(int(np.argmax(h)) == 5, "largest tap at index %d" % int(np.argmax(h)))
    check(np.max(np.abs(g[f <= 3000])) <= 0.15, "flat within %.3f dB up to 3 kHz" % np.max(np.abs(g[f <= 3000])))
    g4 = db(response(h, FS_I, [4000.0]))[0]
    check(abs(g4 + 3.0) < 0.5, "%.2f dB at 4.0 kHz" % g4)
    check(np.max(g[f >= 5200]) <= -47.0, "%.1f dB at most above 5.2 kHz" % np.max(g[f >= 5200]))
    return [str(np.float32(v)) if i >= 8 else LOWPASS_HEAD[i] for i, v in enumerate(h)]


def alias_fir(name, fs, taps):
    if name == "44k":
        # Prototype found like the spring low-pass's: 187 taps, cutoff
        # 10800 Hz, beta 16 bring the first six taps within 2.4e-6 of the
        # known ones at about -6.4 dB at 11025 Hz.
        head = [float(v) for v in ALIAS_44K_HEAD]
        h = minimum_phase_prototype(fs, taps, 10800.0, 16.0, prototype_taps=187)
        h = refit_with_head(h / h.sum(), head, fs, taps, 1.0, 12300.0)
        strings = ALIAS_44K_HEAD + [str(np.float32(v)) for v in h[len(head):]]
        h = np.array([float(v) for v in strings])
    else:
        cutoff = tuned_cutoff(fs, taps, 16.0, 11025.0, -6.5, 10000.0, 11500.0)
        h = minimum_phase_prototype(fs, taps, cutoff, 16.0)
        h = np.array([f32(v) for v in h / h.sum()])
        strings = [str(np.float32(v)) for v in h]
    print("aliasing_fir_table_%s (%d taps)" % (name, taps))
    f = np.linspace(0, fs / 2, 16384)
    g = db(response(h, fs, f))
    check(np.max(np.abs(g[f <= 9000])) <= 0.1, "flat within %.3f dB up to 9 kHz" % np.max(np.abs(g[f <= 9000])))
    g11 = db(response(h, fs, [11025.0]))[0]
    check(abs(g11 + 6.5) < 0.5, "%.2f dB at 11025 Hz" % g11)
    check(np.max(g[f >= 12300]) <= -61.0, "%.1f dB at most above 12.3 kHz" % np.max(g[f >= 12300]))
    energy = np.cumsum(h * h) / np.sum(h * h)
    check(energy[len(h) // 4] > 0.97, "minimum phase (%.4f of the energy in the first quarter)" % energy[len(h) // 4])
    return strings


def chirp_rows():
    return [(44 + k, int(np.floor(22.05 * (44 + k) + 0.5))) for k in range(20)]


def c_array(values, per_line=6, indent="    "):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append(indent + ", ".join(v + "f" if "." in v or "e" in v else v + ".0f" for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    rows = allpass_rows()
    low = lowpass_fir()
    alias = {name: alias_fir(name, fs, taps) for name, fs, taps in ALIAS}
    chirp = chirp_rows()
    if failures:
        print("%d rule(s) missed" % len(failures))
        return 1
    out = []
    out.append("// Written by tools/spring/design_spring_tables.py from the known rows and")
    out.append("// taps and the documented responses (tools/spring/README.md); do not edit.")
    out.append('#include "Reverb/SpringReverb/SpringCoreTables.h"')
    out.append("")
    out.append("// b0, b1, b2, a1, a2 of each dispersion allpass, in the order they run.")
    out.append("const float SpringCoreAllPassFilt[kSpringAllpassRows][5] = {")
    for r in rows:
        out.append("    {" + ", ".join(v + "f" for v in r) + "},")
    out.append("};")
    out.append("")
    out.append("// Minimum-phase low-pass on the spring output, at 22050 Hz.")
    out.append("const float SpringCoreLowPassFIR[kSpringLowPassTaps] = {")
    out.append(c_array(low))
    out.append("};")
    for name, fs, taps in ALIAS:
        out.append("")
        out.append("// Minimum-phase band limit to the internal Nyquist frequency, at %g Hz." % fs)
        out.append("const float aliasing_fir_table_%s[%d] = {" % (name, taps))
        out.append(c_array(alias[name]))
        out.append("};")
    out.append("")
    out.append("// Spring delays: milliseconds and samples at 22050 Hz.")
    out.append("const float SpringCoreChirpEchoTable[kSpringChirpRows][2] = {")
    for ms, n in chirp:
        out.append("    {%d.0f, %d.0f}," % (ms, n))
    out.append("};")
    with open(OUT, "w") as fh:
        fh.write("\n".join(out) + "\n")
    print("wrote " + os.path.normpath(OUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
