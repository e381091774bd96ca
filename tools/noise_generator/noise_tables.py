#!/usr/bin/python3
"""Generates the noise generator's eleven sample tables.

The worn-recording noise plays three crackle shapes and two sets of looped
background noise. No recordings come with the design, only what each table
must be: its length, the rate it is played at, its peak and, for the
crackles, the first three samples. This tool makes sounds that fit:

- crackle_table1 (80 samples), crackle_table2 (22) and crackle_table3 (58),
  played at 44.1 kHz: the click of a scratch on a record. A fast-rising,
  exponentially decaying burst of noise, high-passed so it has no DC, with
  a ring of the stylus resonance in it (A rings low and long, B is a short
  tick, C rings higher). Each is scaled so its largest magnitude is exactly
  1.0, and then starts with the three given samples (0.0235, -0.0262,
  -0.0031 for A; 0.0106, -0.046, -0.0716 for B; -0.032, 0.0065, -0.037 for
  C), which lie well below the peak.
- low_table1 .. low_table4 (2022, 1990, 1992, 2040 samples at 2756 Hz): the
  rumble of the turntable and the groove, pink noise between about 25 and
  300 Hz with a bump near 40 Hz, peaks 0.006, 0.007, 0.008, 0.009.
- high_table1 .. high_table4 (8192 samples at 22050 Hz): surface hiss, noise
  rising toward 3 to 6 kHz and falling above, peak 0.003 each.

The background loops are made in the frequency domain with random phases
over exactly their own length, so each one is periodic: the end joins the
start without a click when the reader wraps. Every value is rounded to five
significant digits; the peak sample is written as the exact peak. All the
randomness comes from a generator seeded by the table's name, so a run
always gives the same tables.

Run: /usr/bin/python3 tools/noise_generator/noise_tables.py
writes src/fxlib/Modulation/fxNoiseGeneratorTables.cpp.
"""
import os
import zlib

import numpy as np

CRACKLES = [
    # name, length, starts, attack (samples), decay (samples), ring Hz, high-pass Hz
    ("crackle_table1", 80, [0.0235, -0.0262, -0.0031], 6.0, 18.0, 2200.0, 400.0),
    ("crackle_table2", 22, [0.0106, -0.046, -0.0716], 3.0, 4.0, 5000.0, 800.0),
    ("crackle_table3", 58, [-0.032, 0.0065, -0.037], 5.0, 12.0, 3500.0, 600.0),
]
LOWS = [("low_table1", 2022, 0.006), ("low_table2", 1990, 0.007), ("low_table3", 1992, 0.008),
        ("low_table4", 2040, 0.009)]
HIGHS = [("high_table%d" % k, 8192, 0.003) for k in range(1, 5)]

CRACKLE_RATE = 44100.0
LOW_RATE = 2756.0
HIGH_RATE = 22050.0


def rng(name):
    return np.random.default_rng(zlib.crc32(name.encode()))


def five_digits(x):
    return float("%.5g" % x)


def literal(x):
    """A float literal of the value as rounded: always with a point or an exponent."""
    text = "%.5g" % x
    if "." not in text and "e" not in text:
        text += ".0"
    return text + "f"


def with_peak(values, peak):
    """Scales to the peak, rounds, and writes the largest sample as the exact peak."""
    v = np.asarray(values, dtype=np.float64)
    k = int(np.argmax(np.abs(v)))
    v = v * (peak / abs(v[k]))
    out = [five_digits(x) for x in v]
    out = [max(-peak, min(peak, x)) for x in out]
    out[k] = peak if v[k] > 0 else -peak
    return out


def crackle(name, length, starts, attack, decay, ring_hz, highpass_hz):
    r = rng(name)
    t = np.arange(length, dtype=np.float64)
    envelope = (1.0 - np.exp(-t / attack)) * np.exp(-t / decay)
    burst = r.standard_normal(length) * envelope
    ring = np.sin(2.0 * np.pi * ring_hz * t / CRACKLE_RATE + r.uniform(0, 2 * np.pi)) * envelope
    x = 0.6 * burst + 0.8 * ring
    # One-pole high-pass: no DC in a click.
    p = np.exp(-2.0 * np.pi * highpass_hz / CRACKLE_RATE)
    y = np.zeros(length)
    prev_x = prev_y = 0.0
    for i in range(length):
        prev_y = p * (prev_y + x[i] - prev_x)
        prev_x = x[i]
        y[i] = prev_y
    out = with_peak(y, 1.0)
    out[:3] = starts
    assert max(abs(v) for v in out) == 1.0
    return out


def periodic_noise(name, length, rate, gain_of_hz):
    r = rng(name)
    bins = length // 2 + 1
    f = np.arange(bins) * rate / length
    magnitude = gain_of_hz(f)
    magnitude[0] = 0.0
    phase = r.uniform(0.0, 2.0 * np.pi, bins)
    spectrum = magnitude * np.exp(1j * phase) * (0.5 + r.rayleigh(1.0, bins) * 0.5)
    if length % 2 == 0:
        spectrum[-1] = spectrum[-1].real
    return np.fft.irfft(spectrum, length)


def rumble(f):
    f = np.maximum(f, 1.0)
    pink = 1.0 / np.sqrt(f)
    highpass = (f / 25.0) ** 3 / np.sqrt(1.0 + (f / 25.0) ** 6)
    bump = 1.0 + 2.0 / (1.0 + ((f - 40.0) / 12.0) ** 2)
    lowpass = 1.0 / np.sqrt(1.0 + (f / 300.0) ** 4)
    return pink * highpass * bump * lowpass


def hiss(f):
    f = np.maximum(f, 1.0)
    rise = (f / 3000.0) / np.sqrt(1.0 + (f / 3000.0) ** 2)
    fall = 1.0 / np.sqrt(1.0 + (f / 6000.0) ** 4)
    return rise * fall


def table_source(name, values):
    lines = []
    for i in range(0, len(values), 8):
        lines.append("    " + " ".join(literal(v) + "," for v in values[i:i + 8]))
    return "const std::array<float, %d> %s = {\n%s\n};\n" % (len(values), name, "\n".join(lines))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    parts = []
    for name, length, starts, attack, decay, ring_hz, hp in CRACKLES:
        parts.append(table_source(name, crackle(name, length, starts, attack, decay, ring_hz, hp)))
    for name, length, peak in LOWS:
        parts.append(table_source(name, with_peak(periodic_noise(name, length, LOW_RATE, rumble), peak)))
    for name, length, peak in HIGHS:
        parts.append(table_source(name, with_peak(periodic_noise(name, length, HIGH_RATE, hiss), peak)))
    header = (
        "// Generated by tools/noise_generator/noise_tables.py (modelled crackles and\n"
        "// periodic background-noise loops, every table seeded by its name); do not\n"
        "// edit by hand. Crackles are played at 44.1 kHz, the low loops at 2756 Hz,\n"
        "// the high loops at 22050 Hz.\n"
        "#include \"Modulation/fxNoiseGeneratorTables.h\"\n\n")
    path = os.path.join(root, "src", "fxlib", "Modulation", "fxNoiseGeneratorTables.cpp")
    with open(path, "w") as out:
        out.write(header + "\n".join(parts))


if __name__ == "__main__":
    main()
