#!/usr/bin/python3
"""Designs aliasing_filt_table, the 512-tap anti-alias low-pass the input
detector runs at the host rate before it resamples to 5512.5 Hz, and writes
src/fxlib/GuitarModeling/GuitarModelingInputDetectTables.cpp.

Known of the table: its first four taps (0.0001958, 0.00056895, 0.00131959,
0.00263264) and its largest tap (0.10088 at index 17); these are kept
verbatim. The rest is designed to the documented response at 44.1 kHz:

  * tap sum 0.9996 (gain at 0 Hz);
  * flat within 0.05 dB from 0 Hz to 2.6 kHz;
  * -8.7 dB at 2756 Hz;
  * at least 58 dB down from 3 kHz to 22.05 kHz;
  * minimum phase: the energy at the start.

Method: a Kaiser-windowed sinc (512 taps, beta 4.25, cut-off 2736 Hz) is
turned into minimum phase by the real cepstrum (same magnitude); its first
taps then lie within a few per cent of the known ones. The known taps, the
tap sum and the complex gain at 2756 Hz (the design's phase, -8.7 dB) are
then imposed as linear equality constraints on a weighted least-squares fit
to the design's complex response over the pass band and to zero over the
stop band, the weights re-balanced a few times toward equal ripple
(Lawson). The fit keeps the minimum-phase design's phase in the pass band;
the fixed taps push a few stop-band zeros just outside the unit circle (the
tool prints how many), while the energy stays at the start.

Run: /usr/bin/python3 tools/guitarmodeling/design_aliasing_filt_table.py
(numpy and scipy; the build never runs it). It prints the measured
properties and writes the source file. Deterministic: no random numbers.
"""
import os
import sys

import numpy as np
from scipy import signal

FS = 44100.0
TAPS = 512
HEAD = ["0.0001958", "0.00056895", "0.00131959", "0.00263264"]
PEAK_INDEX = 17
PEAK = "0.10088"
TAP_SUM = 0.9996
EDGE_DB = -8.7
EDGE_HZ = 2756.0
PASS_HZ = 2600.0
STOP_HZ = 3000.0

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "fxlib", "GuitarModeling",
                   "GuitarModelingInputDetectTables.cpp")


def minimum_phase(h, nfft=1 << 17):
    """Minimum-phase filter with the magnitude of h (real cepstrum, folded)."""
    magnitude = np.abs(np.fft.rfft(h, nfft))
    cepstrum = np.fft.irfft(np.log(np.maximum(magnitude, 1e-12)), nfft)
    fold = np.zeros(nfft)
    fold[0] = 1.0
    fold[1:nfft // 2] = 2.0
    fold[nfft // 2] = 1.0
    return np.fft.irfft(np.exp(np.fft.rfft(cepstrum * fold)), nfft)[:TAPS]


def constrained_fit(reference, rounds):
    """Least-squares fit to reference's pass band and to zero in the stop
    band, under the equality constraints; weights re-balanced per round."""
    n = np.arange(TAPS)
    pass_hz = np.linspace(0.0, PASS_HZ, 600)
    stop_hz = np.linspace(STOP_HZ, FS / 2, 3000)
    freqs = np.concatenate([pass_hz, stop_hz])
    basis = np.exp(-2j * np.pi * np.outer(freqs, n) / FS)
    target = np.concatenate([basis[:len(pass_hz)] @ reference, np.zeros(len(stop_hz))])
    weight = np.ones(len(freqs))
    weight[len(pass_hz):] = 3.0

    edge = np.exp(-2j * np.pi * EDGE_HZ * n / FS)
    edge_ref = edge @ reference
    edge_target = edge_ref / abs(edge_ref) * 10.0 ** (EDGE_DB / 20.0)
    constraints = np.zeros((8, TAPS))
    values = np.zeros(8)
    for i, text in enumerate(HEAD):
        constraints[i, i] = 1.0
        values[i] = float(text)
    constraints[4, PEAK_INDEX] = 1.0
    values[4] = float(PEAK)
    constraints[5, :] = 1.0
    values[5] = TAP_SUM
    constraints[6] = edge.real
    values[6] = edge_target.real
    constraints[7] = edge.imag
    values[7] = edge_target.imag

    regularisation = 1e-6
    h = reference
    for _ in range(rounds):
        root = np.sqrt(weight)[:, None]
        a = np.vstack([(basis * root).real, (basis * root).imag])
        b = np.concatenate([(target * root[:, 0]).real, (target * root[:, 0]).imag])
        q = a.T @ a + regularisation * np.eye(TAPS)
        rhs = a.T @ b + regularisation * reference
        kkt = np.block([[2.0 * q, constraints.T], [constraints, np.zeros((8, 8))]])
        h = np.linalg.solve(kkt, np.concatenate([2.0 * rhs, values]))[:TAPS]
        error = np.abs(basis @ h - target)
        weight = weight * np.sqrt(error / error.mean())
        weight /= weight.mean()
    return h


def zeros_outside(h):
    """Zeros of the transfer function outside the unit circle, by the winding
    number of H around the circle (H = z^-(N-1) P(z))."""
    spectrum = np.fft.fft(h, 1 << 21)
    phase = np.unwrap(np.angle(np.append(spectrum, spectrum[0])))
    return -int(round((phase[-1] - phase[0]) / (2 * np.pi)))


def measure(h):
    freqs = np.array([0.0, EDGE_HZ])
    _, at = signal.freqz(h, worN=freqs, fs=FS)
    _, passband = signal.freqz(h, worN=np.linspace(0.0, PASS_HZ, 2000), fs=FS)
    _, stopband = signal.freqz(h, worN=np.linspace(STOP_HZ, FS / 2, 20000), fs=FS)
    energy = np.cumsum(h ** 2) / np.sum(h ** 2)
    return {
        "sum": float(np.sum(h)),
        "dc_db": float(20 * np.log10(abs(at[0]))),
        "edge_db": float(20 * np.log10(abs(at[1]))),
        "pass_dev_db": float(np.max(np.abs(20 * np.log10(np.abs(passband))))),
        "stop_db": float(np.max(20 * np.log10(np.abs(stopband)))),
        "argmax": int(np.argmax(np.abs(h))),
        "energy_first_64": float(energy[63]),
        "zeros_outside": zeros_outside(h),
    }


def design():
    window_design = signal.firwin(TAPS, 2736.0, window=("kaiser", 4.25), fs=FS)
    return constrained_fit(minimum_phase(window_design), 40)


def write(h):
    texts = []
    for i, value in enumerate(h):
        if i < len(HEAD):
            texts.append(HEAD[i] + "f")
        elif i == PEAK_INDEX:
            texts.append(PEAK + "f")
        else:
            texts.append("%.9gf" % np.float32(value))
    lines = []
    for start in range(0, TAPS, 6):
        lines.append("    " + ", ".join(texts[start:start + 6]) + ",")
    source = (
        "// Generated by tools/guitarmodeling/design_aliasing_filt_table.py: a 512-tap\n"
        "// minimum-phase low-pass for 44.1 kHz input (gain 0.9996 at 0 Hz, flat within\n"
        "// 0.05 dB to 2.6 kHz, -8.7 dB at 2756 Hz, 58 dB or more down from 3 kHz), its\n"
        "// first four taps and its largest (index 17) fixed. Do not edit; re-run the tool.\n"
        "#include \"GuitarModeling/GuitarModelingInputDetectTables.h\"\n"
        "\n"
        "const std::array<float, 512> aliasing_filt_table = {\n"
        + "\n".join(lines) + "\n"
        "};\n")
    with open(OUT, "w", encoding="ascii", newline="\n") as f:
        f.write(source)


def main():
    h = design()
    m = measure(h.astype(np.float32).astype(np.float64))
    for key, value in m.items():
        print("%-16s %s" % (key, value))
    ok = (abs(m["sum"] - TAP_SUM) < 1e-5 and m["pass_dev_db"] <= 0.05 and abs(m["edge_db"] - EDGE_DB) < 0.01
          and m["stop_db"] <= -58.0 and m["argmax"] == PEAK_INDEX)
    if not ok:
        print("design misses the response", file=sys.stderr)
        return 1
    write(h)
    print("wrote", os.path.normpath(OUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
